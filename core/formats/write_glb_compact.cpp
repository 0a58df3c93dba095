// Compact binary glTF output (.glb, output key "glbc"): the triangles and
// vertices of the plain binary glTF writer (write_glb.cpp, whose source
// prepares them), made small for engines and the web.
//
// - Positions are quantized on the bounding box of the float32 positions:
//   one step for all three axes, (largest extent) / 65535, rounded up to a
//   float32; each coordinate becomes the unsigned 16-bit number of steps
//   from the box's low corner, the nearest one, so that a position comes
//   back within half a step.  The node's scale (the step) and translation
//   (the low corner) give the positions back, so viewers need nothing but
//   KHR_mesh_quantization; each vertex takes 8 bytes (the fourth number 0).
// - Unit normals become normalized signed 8-bit numbers (component * 127,
//   nearest), on 4 bytes per vertex: within 0.4 % of each component.
// - Triangles are put in the order meshoptimizer's vertex cache optimiser
//   gives, run on runs of 65536 triangles of the list (at once with several
//   threads; a GPU's cache holds a few dozen vertices, so the runs lose
//   next to nothing), vertices in the order of their first use in it (its
//   vertex fetch optimiser).
// - The three buffers (positions, normals, corners) are compressed with
//   meshoptimizer's vertex and index codecs (EXT_meshopt_compression).  The
//   compressed bytes are the binary chunk; the buffer views they decode to
//   lie in a second buffer, without data, that the extension marks as its
//   fallback.  Both extensions are required to read the file.
//
// The node turns the suite's +z up to glTF's +y as the plain file's does.
// A list without triangles gives the plain writer's file, which names no
// extension.  The buffers are compressed at once with several threads;
// each is one run of its codec, so the bytes do not depend on their number.
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "byte_order.h"
#include "formats.h"
#include "glb_pieces.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "threads.h"

namespace {

constexpr double POSITION_LEVELS = 65535;  // steps across the largest extent
constexpr double NORMAL_LEVELS = 127;
constexpr uint32_t GLB_MAGIC = 0x46546C67;   // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;  // "JSON"
constexpr uint32_t CHUNK_BIN = 0x004E4942;   // "BIN\0"
// Vertices per share of the per-vertex work handed to a thread.
constexpr size_t VERTEX_SHARE = 16384;
// Triangles per run of the vertex cache optimiser: the runs are fixed, so
// the order does not depend on the number of threads.
constexpr size_t CACHE_RUN = size_t(1) << 16;

// The mesh as the file holds it, before compression.
struct compact_mesh {
  size_t vertices = 0;
  size_t triangles = 0;
  bool with_normals = false;
  std::vector<uint16_t> positions;  // four per vertex
  std::vector<int8_t> normals;      // four per vertex (with_normals only)
  std::vector<uint32_t> corners;    // three per triangle
  float step = 1;                   // of the positions
  float lo[3] = {0, 0, 0};          // the positions' low corner
  uint16_t qlo[3] = {0, 0, 0}, qhi[3] = {0, 0, 0};  // bounds of the quantized positions
};

// The step of the positions: the largest extent of the box over
// POSITION_LEVELS, as a float32 no smaller than that (so that no position
// passes the top level) and no smaller than float32's least normal number.
float position_step(const glb_mesh& m) {
  double extent = 0;
  for (int k = 0; k < 3; k++) {
    double e = double(m.hi[k]) - double(m.lo[k]);
    if (e > extent) extent = e;
  }
  if (extent == 0) return 1;
  float step = float(extent / POSITION_LEVELS);
  if (double(step) * POSITION_LEVELS < extent) step = std::nextafter(step, FLT_MAX);
  return step < FLT_MIN ? FLT_MIN : step;
}

uint16_t quantize_position(float p, float lo, float step) {
  double q = std::floor((double(p) - double(lo)) / double(step) + 0.5);
  if (q < 0) q = 0;
  if (q > POSITION_LEVELS) q = POSITION_LEVELS;
  return uint16_t(q);
}

int8_t quantize_normal(double c) {
  double q = std::round(c * NORMAL_LEVELS);
  if (q < -NORMAL_LEVELS) q = -NORMAL_LEVELS;
  if (q > NORMAL_LEVELS) q = NORMAL_LEVELS;
  return int8_t(q);
}

// Quantizes the vertices of m (in their order in m), share by share.
void quantize(const glb_mesh& m, compact_mesh* c) {
  c->vertices = m.vertices;
  c->triangles = m.triangles;
  c->with_normals = m.normals != nullptr;
  c->step = position_step(m);
  for (int k = 0; k < 3; k++) c->lo[k] = m.lo[k];
  c->positions.assign(4 * m.vertices, 0);
  if (c->with_normals) c->normals.assign(4 * m.vertices, 0);
  parallel_for(m.vertices, VERTEX_SHARE, [&](size_t begin, size_t end) {
    for (size_t v = begin; v < end; v++) {
      for (int k = 0; k < 3; k++)
        c->positions[4 * v + k] = quantize_position(m.positions[3 * v + k], c->lo[k], c->step);
      if (!c->with_normals) continue;
      vec n = norm(m.normals[v]);
      c->normals[4 * v] = quantize_normal(n.x);
      c->normals[4 * v + 1] = quantize_normal(n.y);
      c->normals[4 * v + 2] = quantize_normal(n.z);
    }
  });
}

// The corners of m in the vertex cache optimiser's order of triangles, run
// by run; each run numbers its own vertices (in the order of their numbers)
// for the optimiser.
void order_for_cache(const glb_mesh& m, std::vector<uint32_t>* out) {
  out->resize(3 * m.triangles);
  parallel_for(m.triangles, CACHE_RUN, [&](size_t begin, size_t end) {
    const uint32_t* in = m.corners + 3 * begin;
    const size_t n = 3 * (end - begin);
    std::vector<uint32_t> used(in, in + n);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::vector<uint32_t> local(n), ordered(n);
    for (size_t i = 0; i < n; i++)
      local[i] = uint32_t(std::lower_bound(used.begin(), used.end(), in[i]) - used.begin());
    meshopt_optimizeVertexCache(ordered.data(), local.data(), n, used.size());
    for (size_t i = 0; i < n; i++) (*out)[3 * begin + i] = used[ordered[i]];
  });
}

// Puts the triangles in the vertex cache optimiser's order and the
// vertices in order of first use, then takes the quantized positions'
// bounds.
void reorder(const glb_mesh& m, compact_mesh* c) {
  const size_t indices = 3 * m.triangles;
  std::vector<uint32_t> cached;
  order_for_cache(m, &cached);
  std::vector<uint32_t> remap(m.vertices);
  meshopt_optimizeVertexFetchRemap(remap.data(), cached.data(), indices, m.vertices);
  c->corners.resize(indices);
  meshopt_remapIndexBuffer(c->corners.data(), cached.data(), indices, remap.data());
  std::vector<uint16_t> positions(c->positions.size());
  meshopt_remapVertexBuffer(positions.data(), c->positions.data(), m.vertices, 8, remap.data());
  c->positions.swap(positions);
  if (c->with_normals) {
    std::vector<int8_t> normals(c->normals.size());
    meshopt_remapVertexBuffer(normals.data(), c->normals.data(), m.vertices, 4, remap.data());
    c->normals.swap(normals);
  }
  for (size_t v = 0; v < m.vertices; v++) {
    for (int k = 0; k < 3; k++) {
      uint16_t q = c->positions[4 * v + k];
      if (v == 0 || q < c->qlo[k]) c->qlo[k] = q;
      if (v == 0 || q > c->qhi[k]) c->qhi[k] = q;
    }
  }
}

// One buffer view: where its data lies in the fallback buffer and where its
// compressed bytes lie in the binary chunk.
struct packed_view {
  uint64_t offset = 0, length = 0;  // in the fallback buffer
  uint64_t stride = 0;              // of the elements (vertex or index)
  uint64_t count = 0;
  bool indices = false;
  std::vector<unsigned char> bytes;  // compressed
  uint64_t at = 0;                   // in the binary chunk
};

void compress(const compact_mesh& c, std::vector<packed_view>* views) {
  views->clear();
  packed_view positions;
  positions.stride = 8;
  positions.count = c.vertices;
  views->push_back(positions);
  if (c.with_normals) {
    packed_view normals;
    normals.stride = 4;
    normals.count = c.vertices;
    views->push_back(normals);
  }
  packed_view corners;
  corners.stride = c.vertices < 0xffff ? 2 : 4;  // 0xffff restarts a strip
  corners.count = 3 * c.triangles;
  corners.indices = true;
  views->push_back(corners);
  uint64_t offset = 0, at = 0;
  for (packed_view& v : *views) {
    v.offset = offset;
    v.length = v.stride * v.count;
    offset = (offset + v.length + 3) & ~uint64_t(3);
  }
  // The first bitstream of each codec that every decoder reads: vertex
  // format 0, index format 1.
  meshopt_encodeVertexVersion(0);
  meshopt_encodeIndexVersion(1);
  parallel_for(views->size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      packed_view& v = (*views)[i];
      if (v.indices) {
        v.bytes.resize(meshopt_encodeIndexBufferBound(size_t(v.count), c.vertices));
        v.bytes.resize(meshopt_encodeIndexBuffer(v.bytes.data(), v.bytes.size(), c.corners.data(), size_t(v.count)));
      } else {
        const void* data = i == 0 ? static_cast<const void*>(c.positions.data()) : c.normals.data();
        v.bytes.resize(meshopt_encodeVertexBufferBound(c.vertices, size_t(v.stride)));
        v.bytes.resize(meshopt_encodeVertexBuffer(v.bytes.data(), v.bytes.size(), data, c.vertices, size_t(v.stride)));
      }
    }
  });
  for (packed_view& v : *views) {
    v.at = at;
    at = (at + v.bytes.size() + 3) & ~uint64_t(3);
  }
}

void append_ints(std::string* s, const uint16_t* v) {
  s->push_back('[');
  for (int k = 0; k < 3; k++) {
    if (k) s->push_back(',');
    append_int(s, v[k]);
  }
  s->push_back(']');
}

std::string compact_json(const compact_mesh& c, const std::vector<packed_view>& views) {
  std::string json = glb_asset_json();
  json += ",\"extensionsUsed\":[\"KHR_mesh_quantization\",\"EXT_meshopt_compression\"]"
          ",\"extensionsRequired\":[\"KHR_mesh_quantization\",\"EXT_meshopt_compression\"]";
  // The node: -90 degrees about x (+z becomes +y) after the scale by the
  // step, then the low corner, turned the same way, as translation.
  json += ",\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"tri_mesh\",\"mesh\":0,\"translation\":[";
  append_number(&json, double(c.lo[0]));
  json += ',';
  append_number(&json, double(c.lo[2]));
  json += ',';
  append_number(&json, 0.0 - double(c.lo[1]));
  json += "],\"rotation\":[-0.7071067811865476,0,0,0.7071067811865476],\"scale\":[";
  for (int k = 0; k < 3; k++) {
    if (k) json += ',';
    append_number(&json, double(c.step));
  }
  json += "]}]";
  json += ",\"meshes\":[{\"name\":\"tri_mesh\",\"primitives\":[{\"attributes\":{\"POSITION\":0";
  if (c.with_normals) json += ",\"NORMAL\":1";
  json += "},\"indices\":";
  append_int(&json, c.with_normals ? 2 : 1);
  json += ",\"material\":0,\"mode\":4}]}]";
  json += GLB_STONE_MATERIALS;
  json += ",\"accessors\":[{\"bufferView\":0,\"componentType\":5123,\"count\":";
  append_int(&json, c.vertices);
  json += ",\"type\":\"VEC3\",\"min\":";
  append_ints(&json, c.qlo);
  json += ",\"max\":";
  append_ints(&json, c.qhi);
  json += '}';
  if (c.with_normals) {
    json += ",{\"bufferView\":1,\"componentType\":5120,\"normalized\":true,\"count\":";
    append_int(&json, c.vertices);
    json += ",\"type\":\"VEC3\"}";
  }
  json += ",{\"bufferView\":";
  append_int(&json, views.size() - 1);
  json += ",\"componentType\":";
  append_int(&json, views.back().stride == 2 ? 5123 : 5125);
  json += ",\"count\":";
  append_int(&json, 3 * c.triangles);
  json += ",\"type\":\"SCALAR\"}]";
  json += ",\"bufferViews\":[";
  for (size_t i = 0; i < views.size(); i++) {
    const packed_view& v = views[i];
    if (i) json += ',';
    json += "{\"buffer\":1,\"byteOffset\":";
    append_int(&json, v.offset);
    json += ",\"byteLength\":";
    append_int(&json, v.length);
    if (!v.indices) {
      json += ",\"byteStride\":";
      append_int(&json, v.stride);
    }
    json += ",\"target\":";
    append_int(&json, v.indices ? 34963 : 34962);
    json += ",\"extensions\":{\"EXT_meshopt_compression\":{\"buffer\":0,\"byteOffset\":";
    append_int(&json, v.at);
    json += ",\"byteLength\":";
    append_int(&json, v.bytes.size());
    json += ",\"byteStride\":";
    append_int(&json, v.stride);
    json += v.indices ? ",\"mode\":\"TRIANGLES\"" : ",\"mode\":\"ATTRIBUTES\"";
    json += ",\"count\":";
    append_int(&json, v.count);
    json += "}}}";
  }
  json += "],\"buffers\":[{\"byteLength\":";
  append_int(&json, views.back().at + views.back().bytes.size());
  json += "},{\"byteLength\":";
  append_int(&json, views.back().offset + views.back().length);
  json += ",\"extensions\":{\"EXT_meshopt_compression\":{\"fallback\":true}}}]}";
  return json;
}

}  // namespace

bool glb_compact_bytes(const glb_source* source, std::vector<unsigned char>* bytes) {
  const glb_mesh m = glb_source_mesh(source);
  if (m.triangles == 0) {
    // Nothing to compress: the plain file, which names no extension.
    bytes->resize(size_t(glb_source_size(source)));
    glb_source_bytes(source, 0, bytes->size(), bytes->data());
    return true;
  }
  compact_mesh c;
  quantize(m, &c);
  reorder(m, &c);
  std::vector<packed_view> views;
  compress(c, &views);
  const std::string json = compact_json(c, views);
  const uint64_t bin = views.back().at + views.back().bytes.size();
  const uint64_t total = 12 + 8 + pad4(json.size()) + 8 + pad4(bin);
  if (total > 0xffffffffu) return false;  // the header's length field
  bytes->assign(size_t(total), 0);
  unsigned char* p = bytes->data();
  p = store_u32_le(p, GLB_MAGIC);
  p = store_u32_le(p, 2);
  p = store_u32_le(p, uint32_t(total));
  p = store_u32_le(p, uint32_t(pad4(json.size())));
  p = store_u32_le(p, CHUNK_JSON);
  std::memcpy(p, json.data(), json.size());
  std::memset(p + json.size(), ' ', size_t(pad4(json.size()) - json.size()));
  p += pad4(json.size());
  p = store_u32_le(p, uint32_t(pad4(bin)));
  p = store_u32_le(p, CHUNK_BIN);
  for (const packed_view& v : views) std::memcpy(p + v.at, v.bytes.data(), v.bytes.size());
  return true;
}

bool build_glb_compact(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts) {
  std::unique_ptr<glb_source, void (*)(glb_source*)> source(make_glb_source(list, counts), free_glb_source);
  return source && glb_compact_bytes(source.get(), bytes);
}

void build_glb_compact_or_quit(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts) {
  std::unique_ptr<glb_source, void (*)(glb_source*)> source(make_glb_source_or_quit(list, counts), free_glb_source);
  if (!glb_compact_bytes(source.get(), bytes)) {
    std::fprintf(stderr, "\nMesh too large for binary glTF: the file would pass 4 GiB\n");
    end_program(STATUS_ERROR);
  }
}

int write_glb_compact(tri* list) {
  refuse_binary_to_terminal("Binary glTF output");
  std::fprintf(stderr, "Writing triangles to stdout");
  glb_counts counts;
  std::vector<unsigned char> bytes;
  build_glb_compact_or_quit(list, &bytes, &counts);
  out_write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  report_glb_counts(counts);
  std::fprintf(stderr, "Wrote compact binary glTF information, %d triangles\n", counts.triangles);
  return counts.triangles;
}
