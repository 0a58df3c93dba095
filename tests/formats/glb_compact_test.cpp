// The compact binary glTF, decoded here with meshoptimizer's own decoders
// and the node's dequantization, holds the plain file's triangles: the same
// number, each with its corners in the same turning order, every position
// within half a quantization step of the plain file's float32 one and
// every normal within half a step of 1/127 of its unit normal.  The file
// names the extensions it needs and keeps its compressed bytes in the
// binary chunk, the views they decode to in a fallback buffer without data.
#include <gtest/gtest.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "inout.h"

namespace {

using json = nlohmann::json;

uint32_t u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A .glb's JSON and binary chunk.
struct glb_file {
  json doc;
  std::vector<unsigned char> bin;
};

glb_file split(const std::vector<unsigned char>& bytes) {
  glb_file f;
  EXPECT_GE(bytes.size(), 20u);
  EXPECT_EQ(u32(&bytes[8]), bytes.size());
  size_t json_size = u32(&bytes[12]);
  f.doc = json::parse(bytes.begin() + 20, bytes.begin() + 20 + long(json_size));
  size_t at = 20 + json_size;
  if (at < bytes.size()) {
    size_t bin_size = u32(&bytes[at]);
    EXPECT_EQ(u32(&bytes[at + 4]), 0x004E4942u);
    EXPECT_EQ(at + 8 + bin_size, bytes.size());
    f.bin.assign(bytes.begin() + long(at + 8), bytes.end());
  }
  return f;
}

// The triangles of a file: each corner's position (in the suite's axes,
// before the node's turn) and normal.
struct corner {
  std::array<double, 3> p;
  std::array<double, 3> n;
};
using triangle = std::array<corner, 3>;

// The plain file's accessor `i` as doubles.
std::vector<double> plain_values(const glb_file& f, int i) {
  const json& a = f.doc["accessors"][i];
  const json& v = f.doc["bufferViews"][a["bufferView"].get<int>()];
  size_t width = a["type"] == "VEC3" ? 3 : 1, count = a["count"].get<size_t>() * width;
  const unsigned char* p = f.bin.data() + v["byteOffset"].get<size_t>();
  std::vector<double> out(count);
  for (size_t k = 0; k < count; k++) {
    switch (a["componentType"].get<int>()) {
      case 5126: {
        float x;
        std::memcpy(&x, p + 4 * k, 4);
        out[k] = x;
        break;
      }
      case 5125: out[k] = u32(p + 4 * k); break;
      default: out[k] = p[2 * k] | p[2 * k + 1] << 8;
    }
  }
  return out;
}

std::vector<triangle> plain_triangles(const glb_file& f) {
  const json& prim = f.doc["meshes"][0]["primitives"][0];
  std::vector<double> pos = plain_values(f, prim["attributes"]["POSITION"]);
  std::vector<double> nor;
  if (prim["attributes"].contains("NORMAL")) nor = plain_values(f, prim["attributes"]["NORMAL"]);
  std::vector<double> idx = plain_values(f, prim["indices"]);
  std::vector<triangle> out(idx.size() / 3);
  for (size_t c = 0; c < idx.size(); c++) {
    size_t v = size_t(idx[c]);
    corner& k = out[c / 3][c % 3];
    for (int j = 0; j < 3; j++) {
      k.p[size_t(j)] = pos[3 * v + size_t(j)];
      k.n[size_t(j)] = nor.empty() ? 0 : nor[3 * v + size_t(j)];
    }
  }
  return out;
}

// The compact file decoded: its views decompressed, its integers read and
// dequantized by the node's translation and scale (undoing the node's turn
// of the translation, so that positions are in the suite's axes).
struct compact_decoded {
  std::vector<triangle> triangles;
  double step = 0;
};

compact_decoded decode_compact(const glb_file& f) {
  compact_decoded out;
  const json& d = f.doc;
  std::vector<std::string> required = d["extensionsRequired"];
  EXPECT_NE(std::find(required.begin(), required.end(), "EXT_meshopt_compression"), required.end());
  EXPECT_NE(std::find(required.begin(), required.end(), "KHR_mesh_quantization"), required.end());
  EXPECT_EQ(d["extensionsUsed"].size(), 2u);
  const json& fallback = d["buffers"][1];
  EXPECT_TRUE(fallback["extensions"]["EXT_meshopt_compression"]["fallback"].get<bool>());
  EXPECT_FALSE(fallback.contains("uri"));
  EXPECT_LE(d["buffers"][0]["byteLength"].get<size_t>(), f.bin.size());
  // Every view decoded into its place in the fallback buffer.
  std::vector<unsigned char> data(fallback["byteLength"].get<size_t>(), 0);
  for (const json& v : d["bufferViews"]) {
    EXPECT_EQ(v["buffer"], 1);
    const json& m = v["extensions"]["EXT_meshopt_compression"];
    EXPECT_EQ(m["buffer"], 0);
    size_t at = m["byteOffset"], length = m["byteLength"], count = m["count"], stride = m["byteStride"];
    EXPECT_EQ(at % 4, 0u);
    EXPECT_LE(at + length, f.bin.size());
    EXPECT_EQ(count * stride, v["byteLength"].get<size_t>());
    EXPECT_LE(v["byteOffset"].get<size_t>() + count * stride, data.size());
    unsigned char* to = data.data() + v["byteOffset"].get<size_t>();
    int r = m["mode"] == "TRIANGLES" ? meshopt_decodeIndexBuffer(to, count, stride, &f.bin[at], length)
                                     : meshopt_decodeVertexBuffer(to, count, stride, &f.bin[at], length);
    EXPECT_EQ(r, 0) << m;
  }
  const json& node = d["nodes"][0];
  const json& t = node["translation"];
  out.step = node["scale"][0];
  EXPECT_EQ(node["scale"][1], node["scale"][0]);
  EXPECT_EQ(node["scale"][2], node["scale"][0]);
  const double lo[3] = {t[0], -t[2].get<double>(), t[1]};
  const json& prim = d["meshes"][0]["primitives"][0];
  auto view_of = [&](int accessor, size_t* stride) {
    const json& a = d["accessors"][accessor];
    const json& v = d["bufferViews"][a["bufferView"].get<int>()];
    *stride = v.contains("byteStride") ? v["byteStride"].get<size_t>() : 0;
    return data.data() + v["byteOffset"].get<size_t>();
  };
  const json& pa = d["accessors"][prim["attributes"]["POSITION"].get<int>()];
  EXPECT_EQ(pa["componentType"], 5123);
  size_t ps, ns = 0, is;
  const unsigned char* pos = view_of(prim["attributes"]["POSITION"], &ps);
  const unsigned char* nor = nullptr;
  if (prim["attributes"].contains("NORMAL")) {
    const json& na = d["accessors"][prim["attributes"]["NORMAL"].get<int>()];
    EXPECT_EQ(na["componentType"], 5120);
    EXPECT_TRUE(na["normalized"].get<bool>());
    nor = view_of(prim["attributes"]["NORMAL"], &ns);
  }
  const json& ia = d["accessors"][prim["indices"].get<int>()];
  const unsigned char* idx = view_of(prim["indices"], &is);
  const bool wide = ia["componentType"] == 5125;
  const size_t vertices = pa["count"];
  std::vector<int> qlo(3, 65536), qhi(3, -1);
  out.triangles.resize(ia["count"].get<size_t>() / 3);
  for (size_t c = 0; c < 3 * out.triangles.size(); c++) {
    size_t v = wide ? u32(idx + 4 * c) : size_t(idx[2 * c] | idx[2 * c + 1] << 8);
    EXPECT_LT(v, vertices);
    corner& k = out.triangles[c / 3][c % 3];
    for (int j = 0; j < 3; j++) {
      int q = pos[ps * v + 2 * size_t(j)] | pos[ps * v + 2 * size_t(j) + 1] << 8;
      qlo[size_t(j)] = std::min(qlo[size_t(j)], q);
      qhi[size_t(j)] = std::max(qhi[size_t(j)], q);
      k.p[size_t(j)] = lo[j] + q * out.step;
      k.n[size_t(j)] = nor ? std::max(-1.0, static_cast<signed char>(nor[ns * v + size_t(j)]) / 127.0) : 0;
    }
  }
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(pa["min"][j], qlo[size_t(j)]);
    EXPECT_EQ(pa["max"][j], qhi[size_t(j)]);
  }
  return out;
}

// Turns the corners to the least of their three turns (by position, then
// normal), keeping their turning order: triangles then compare whatever the
// vertex order and the codec's turn of each triangle.
triangle turned(const triangle& t, const std::vector<std::array<long, 6>>& keys) {
  size_t first = 0;
  for (size_t k = 1; k < 3; k++) {
    for (size_t j = 0; j < 3; j++) {
      if (keys[(k + j) % 3] == keys[(first + j) % 3]) continue;
      if (keys[(k + j) % 3] < keys[(first + j) % 3]) first = k;
      break;
    }
  }
  return {t[first], t[(first + 1) % 3], t[(first + 2) % 3]};
}

// The grid point nearest a corner, on the compact file's quantization:
// the key that matches a plain triangle to its compact one.
std::array<long, 6> grid_key(const corner& c, const double lo[3], double step) {
  std::array<long, 6> key;
  for (int j = 0; j < 3; j++) {
    key[size_t(j)] = std::lround((c.p[size_t(j)] - lo[j]) / step);
    key[size_t(j) + 3] = std::lround(c.n[size_t(j)] * 127);
  }
  return key;
}

struct case_mesh {
  std::vector<node> nodes;
  std::vector<tri> tris;
  std::vector<vec> normals;
};

enum normals_kind { NONE, UNIT, ODD };

// Triangles on random nodes in the box [-scale, scale]^2 x [0, height].
void make_mesh(int triangles, int nodes, double scale, double height, normals_kind normals, case_mesh* m) {
  std::mt19937 rng(unsigned(triangles * 7 + nodes));
  std::uniform_real_distribution<double> u(-1, 1);
  m->nodes.assign(size_t(nodes), node{});
  for (node& n : m->nodes) n.loc = vec{scale * u(rng), scale * u(rng), height * (u(rng) + 1) / 2};
  m->tris.assign(size_t(triangles), tri{});
  m->normals.resize(3 * size_t(triangles));
  std::uniform_int_distribution<int> pick(0, nodes - 1);
  for (int i = 0; i < triangles; i++) {
    tri& t = m->tris[size_t(i)];
    for (int k = 0; k < 3; k++) t.nodes[k] = &m->nodes[size_t(i % 97 == 0 && k == 2 ? 0 : pick(rng))];
    if (i % 97 == 0) t.nodes[1] = t.nodes[2];  // a corner twice
    t.next = i + 1 < triangles ? &m->tris[size_t(i) + 1] : nullptr;
    if (normals == NONE) continue;
    t.has_normals = true;
    t.normal = &m->normals[3 * size_t(i)];
    for (int k = 0; k < 3; k++) {
      vec n{u(rng), u(rng), u(rng) + 2};
      if (normals == ODD && k == 1 && i % 5 == 0) n = vec{0, 0, 0};  // made the triangle's own
      t.normal[k] = normals == UNIT ? norm(n) : n;
    }
  }
}

}  // namespace

TEST(GlbCompact, DecodesToThePlainTriangles) {
  struct mesh_case {
    const char* name;
    int triangles, nodes;
    double scale, height;
    normals_kind normals;
  };
  const mesh_case cases[] = {
      {"one triangle", 1, 3, 1, 1, UNIT},
      {"unit normals", 3000, 1600, 2.5, 1, UNIT},
      {"normals to mend", 2000, 1000, 1e3, 1e-3, ODD},
      {"flat, no normals", 500, 300, 1, 0, NONE},
      {"every corner at one point", 10, 3, 0, 0, UNIT},
      {"4-byte indices", 45000, 70000, 1e-20, 3e-21, NONE},
      {"4-byte indices with normals", 40000, 40000, 7, 3, ODD},
  };
  for (const mesh_case& c : cases) {
    SCOPED_TRACE(c.name);
    case_mesh m;
    make_mesh(c.triangles, c.nodes, c.scale, c.height, c.normals, &m);
    std::vector<unsigned char> plain_bytes, compact_bytes;
    glb_counts plain_counts, compact_counts;
    ASSERT_TRUE(build_glb(&m.tris[0], &plain_bytes, &plain_counts));
    ASSERT_TRUE(build_glb_compact(&m.tris[0], &compact_bytes, &compact_counts));
    EXPECT_EQ(compact_counts.triangles, plain_counts.triangles);
    if (c.triangles > 1000) {
      EXPECT_LT(compact_bytes.size(), plain_bytes.size());
    }
    glb_file plain = split(plain_bytes), compact = split(compact_bytes);
    std::vector<triangle> want = plain_triangles(plain);
    compact_decoded got = decode_compact(compact);
    ASSERT_EQ(got.triangles.size(), want.size());
    EXPECT_EQ(compact.doc["accessors"][0]["count"], plain.doc["accessors"][0]["count"]);
    EXPECT_GT(got.step, 0);

    // The step: the largest extent of the plain file's bounds over 65535.
    const json& bounds = plain.doc["accessors"][0];
    double extent = 0;
    for (int j = 0; j < 3; j++)
      extent = std::max(extent, bounds["max"][j].get<double>() - bounds["min"][j].get<double>());
    if (extent > 0) {
      EXPECT_GE(got.step * 65535, extent);
      EXPECT_LE(got.step * 65535, extent * (1 + 1e-6));
    }
    const json& t = compact.doc["nodes"][0]["translation"];
    const double lo[3] = {t[0], -t[2].get<double>(), t[1]};
    auto sorted = [&](const std::vector<triangle>& tris) {
      std::vector<std::pair<std::array<std::array<long, 6>, 3>, triangle>> out;
      for (const triangle& tr : tris) {
        std::vector<std::array<long, 6>> keys;
        for (const corner& k : tr) keys.push_back(grid_key(k, lo, got.step));
        triangle r = turned(tr, keys);
        out.push_back({{grid_key(r[0], lo, got.step), grid_key(r[1], lo, got.step), grid_key(r[2], lo, got.step)}, r});
      }
      std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      return out;
    };
    auto a = sorted(want), b = sorted(got.triangles);
    int far = 0, bent = 0, unmatched = 0;
    for (size_t i = 0; i < a.size(); i++) {
      if (a[i].first != b[i].first) unmatched++;
      for (int k = 0; k < 3; k++) {
        for (int j = 0; j < 3; j++) {
          // Half a step, and the rounding of the sum in double.
          if (std::fabs(a[i].second[k].p[j] - b[i].second[k].p[j]) > got.step * (0.5 + 1e-9) + 1e-15 * std::fabs(lo[j]))
            far++;
          if (std::fabs(a[i].second[k].n[j] - b[i].second[k].n[j]) > 0.5 / 127 + 1e-6) bent++;
        }
      }
    }
    EXPECT_EQ(unmatched, 0);
    EXPECT_EQ(far, 0);
    EXPECT_EQ(bent, 0);
  }
}

TEST(GlbCompact, EmptyListGivesThePlainFile) {
  std::vector<unsigned char> plain, compact;
  glb_counts counts;
  ASSERT_TRUE(build_glb(nullptr, &plain, &counts));
  ASSERT_TRUE(build_glb_compact(nullptr, &compact, &counts));
  EXPECT_EQ(compact, plain);
  EXPECT_EQ(split(compact).doc.dump().find("extensions"), std::string::npos);
}

TEST(GlbCompact, ChosenByItsFourCharacterKey) {
  // Keys are kept to their first four characters: "glbc..." is the compact
  // file, every other key beginning with "glb" the plain one.
  case_mesh m;
  make_mesh(50, 40, 1, 1, UNIT, &m);
  char a0[] = "test";
  char* argv[] = {a0};
  struct key_case {
    const char* key;
    bool compact;
  };
  for (const key_case& c : {key_case{"glb", false}, key_case{"glbx", false}, key_case{"glb1", false},
                            key_case{"glbc", true}}) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write_output(&m.tris[0], c.key, 1, argv);
    out_flush();
    std::string bytes = testing::internal::GetCapturedStdout();
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(bytes.substr(0, 4), "glTF") << c.key;
    EXPECT_EQ(bytes.find("EXT_meshopt_compression") != std::string::npos, c.compact) << c.key;
    EXPECT_EQ(messages.find("Wrote compact binary glTF information, 50 triangles\n") != std::string::npos,
              c.compact)
        << c.key;
  }
}
