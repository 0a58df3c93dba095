// Binary glTF 2.0 output (.glb): the mesh as one scene of one node holding
// one mesh of one indexed triangle primitive, for game engines, web viewers
// and Blender.
//
// The file is a 12-byte header, a JSON chunk (padded with blanks) and a
// binary chunk (padded with zeros) holding float32 positions, float32 unit
// normals (only when every triangle carries normals) and the corner indices
// (uint16 when every vertex number fits, else uint32), each on a 4-byte
// boundary.  Vertices are those of the shared-vertex table: one per node, or
// per node and corner normal.  Numbers are little-endian whatever the host.
//
// The suite has +z up, glTF +y: the data keep the suite's coordinates and
// the node turns them by -90 degrees about x, so the mesh stands upright in
// viewers while the positions and their bounds stay those of the mesh.
//
// With several threads the vertex table is built block by block, and the
// positions, their bounds and the binary chunk share by share.
//
// What float32 cannot hold is not written: a triangle with a corner that is
// not a number or beyond float range is left out (and counted).  A corner
// normal that cannot be made unit (zero, infinite or not a number) is
// replaced by its triangle's own unit normal, or by +z for a triangle
// without one (zero area), so that every NORMAL is of unit length.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats.h"
#include "glb_chain.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "threads.h"
#include "triangle_blocks.h"

#ifndef TARVO_VERSION
#define TARVO_VERSION ""
#endif

namespace {

// Bytes of the file made at once: the file is written piece by piece.
constexpr size_t GLB_PIECE = size_t(1) << 17;

constexpr uint32_t GLB_MAGIC = 0x46546C67;       // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;      // "JSON"
constexpr uint32_t CHUNK_BIN = 0x004E4942;       // "BIN\0"
constexpr int COMPONENT_FLOAT = 5126;
constexpr int COMPONENT_UINT16 = 5123;
constexpr int COMPONENT_UINT32 = 5125;
constexpr int TARGET_ARRAY_BUFFER = 34962;
constexpr int TARGET_ELEMENT_ARRAY_BUFFER = 34963;

bool finite_float(double v) {
  float f = float(v);
  return std::isfinite(f);
}

bool corners_fit(const tri* t) {
  for (int k = 0; k < 3; k++) {
    const vec& l = t->nodes[k]->loc;
    if (!finite_float(l.x) || !finite_float(l.y) || !finite_float(l.z)) return false;
  }
  return true;
}

bool normal_usable(const vec& n) {
  double l = length(n);
  return l > 0 && std::isfinite(l);
}

// The triangles of the list that go into the file, their shared vertices
// and the vertices' float32 positions.  The list itself is used as it is
// when all its corners fit float32 and all its normals can be made unit;
// otherwise its triangles are copied (the nodes are shared), leaving out
// those whose corners do not fit, with the normals that cannot be made unit
// replaced.
struct clean_mesh {
  tri* list = nullptr;
  triangle_blocks blocks;  // of list, when the threads share it
  bool shared = false;
  int triangles = 0;
  int left_out = 0;
  bool with_normals = false;  // every triangle kept carries normals
  vertex_table table;
  std::vector<float> positions;  // three per vertex
  std::vector<tri> copies;
  std::vector<vec> normals;
};

// Copies the triangles that go into the file, mending their normals.
void copy_clean(tri* list, clean_mesh* m) {
  m->triangles = 0;
  m->left_out = 0;
  bool all_normals = true;
  for (tri* t = list; t; t = t->next) {
    if (!corners_fit(t)) {
      m->left_out++;
      continue;
    }
    m->triangles++;
    if (!t->has_normals) all_normals = false;
  }
  m->with_normals = all_normals && m->triangles > 0;
  m->copies.resize(size_t(m->triangles));
  if (m->with_normals) m->normals.resize(3 * size_t(m->triangles));
  size_t i = 0;
  for (tri* t = list; t; t = t->next) {
    if (!corners_fit(t)) continue;
    tri& c = m->copies[i];
    c = *t;
    c.next = i + 1 < m->copies.size() ? &m->copies[i + 1] : nullptr;
    if (m->with_normals) {
      vec* n = &m->normals[3 * i];
      for (int k = 0; k < 3; k++) {
        n[k] = t->normal[k];
        if (normal_usable(n[k])) continue;
        vec own = find_tri_normal(t);
        n[k] = normal_usable(own) ? own : vec{0, 0, 1};
      }
      c.normal = n;
    }
    i++;
  }
  m->list = m->copies.empty() ? nullptr : &m->copies[0];
}

// Vertices per share of the per-vertex work handed to a thread.
constexpr size_t VERTEX_SHARE = 16384;

// Cuts m->list into blocks when the threads are to share it.
void cut_clean_list(clean_mesh* m) {
  m->shared = false;
  if (thread_count() == 1) return;
  cut_into_blocks(m->list, TRIANGLE_BLOCK, &m->blocks);
  m->shared = worth_sharing(m->blocks);
}

// Builds the vertex table of m->list and the float32 positions; returns
// false when a position does not fit float32 or a normal cannot be made
// unit.
bool build_vertices(clean_mesh* m) {
  build_vertex_table_in(m->list, m->shared ? &m->blocks : nullptr, m->with_normals, &m->table);
  const vertex_table& table = m->table;
  const size_t vertices = table.nodes.size();
  m->positions.resize(3 * vertices);
  std::vector<char> fit((vertices + VERTEX_SHARE - 1) / VERTEX_SHARE, 1);
  parallel_for(vertices, VERTEX_SHARE, [&](size_t begin, size_t end) {
    bool ok = true;
    for (size_t v = begin; v < end; v++) {
      float* f = &m->positions[3 * v];
      const vec& l = table.nodes[v]->loc;
      f[0] = float(l.x);
      f[1] = float(l.y);
      f[2] = float(l.z);
      ok = ok && std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]);
      if (m->with_normals) ok = ok && normal_usable(table.normals[v]);
    }
    fit[begin / VERTEX_SHARE] = ok;
  });
  for (char ok : fit) {
    if (!ok) return false;
  }
  return true;
}

// The number of triangles of the list and whether every one carries
// normals.
void count_list(clean_mesh* m) {
  m->triangles = 0;
  bool all_normals = true;
  if (m->shared) {
    std::vector<char> lacking(m->blocks.blocks(), 0);
    for_each_block(m->blocks, [&](size_t b, size_t begin, size_t end) {
      const tri* t = m->blocks.starts[b];
      for (size_t place = begin; place < end && !lacking[b]; place++, t = t->next) {
        if (!t->has_normals) lacking[b] = 1;
      }
    });
    m->triangles = int(m->blocks.count);
    for (char c : lacking) all_normals = all_normals && !c;
  } else {
    for (tri* t = m->list; t; t = t->next) {
      m->triangles++;
      if (!t->has_normals) all_normals = false;
    }
  }
  m->with_normals = all_normals && m->triangles > 0;
}

void clean_list(tri* list, clean_mesh* m) {
  m->list = list;
  cut_clean_list(m);
  count_list(m);
  if (build_vertices(m)) return;
  copy_clean(list, m);
  cut_clean_list(m);
  build_vertices(m);
}

}  // namespace

void append_number(std::string* s, double v) {
  char text[32];
  // The shortest text that reads back as exactly this double: a float32
  // widened to double is printed as its exact value, so the bounds in the
  // JSON equal the stored positions bit for bit.
  char* end = std::to_chars(text, text + sizeof text, v).ptr;
  s->append(text, end);
}

void append_int(std::string* s, uint64_t v) {
  char text[24];
  char* end = std::to_chars(text, text + sizeof text, v).ptr;
  s->append(text, end);
}

void append_vec3(std::string* s, const float* v) {
  s->push_back('[');
  for (int i = 0; i < 3; i++) {
    if (i) s->push_back(',');
    append_number(s, double(v[i]));
  }
  s->push_back(']');
}

void append_view(std::string* s, uint64_t offset, uint64_t length, int target) {
  *s += "{\"buffer\":0,\"byteOffset\":";
  append_int(s, offset);
  *s += ",\"byteLength\":";
  append_int(s, length);
  *s += ",\"target\":";
  append_int(s, uint64_t(target));
  *s += '}';
}

void append_accessor(std::string* s, int view, int component, uint64_t count, const char* type) {
  *s += "{\"bufferView\":";
  append_int(s, uint64_t(view));
  *s += ",\"componentType\":";
  append_int(s, uint64_t(component));
  *s += ",\"count\":";
  append_int(s, count);
  *s += ",\"type\":\"";
  *s += type;
  *s += '"';
}

uint64_t pad4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

std::string glb_asset_json() {
  std::string json = "{\"asset\":{\"generator\":\"tarvokit";
  if (TARVO_VERSION[0]) {
    json += ' ';
    json += TARVO_VERSION;
  }
  json += "\",\"version\":\"2.0\"}";
  return json;
}

const char GLB_STONE_MATERIALS[] =
    ",\"materials\":[{\"name\":\"stone\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0.5,0.5,0.5,1],"
    "\"metallicFactor\":0,\"roughnessFactor\":0.9},\"doubleSided\":false}]";

unsigned char* put_u32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
  return p + 4;
}

namespace {

unsigned char* put_u16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  return p + 2;
}

unsigned char* put_float3(unsigned char* p, const float* v) {
  for (int i = 0; i < 3; i++) {
    uint32_t bits;
    std::memcpy(&bits, &v[i], 4);
    p = put_u32(p, bits);
  }
  return p;
}

void to_float3(const vec& v, float* f) {
  f[0] = float(v.x);
  f[1] = float(v.y);
  f[2] = float(v.z);
}

}  // namespace

namespace {

// The bounds of float32 positions.
struct alignas(64) float_bounds {
  float lo[3] = {0, 0, 0};
  float hi[3] = {0, 0, 0};
};

// Widens b by the point p (or makes it the point, for the first one).
void widen(float_bounds* b, const float* p, bool first) {
  for (int i = 0; i < 3; i++) {
    if (first || p[i] < b->lo[i]) b->lo[i] = p[i];
    if (first || p[i] > b->hi[i]) b->hi[i] = p[i];
  }
}

// What the JSON says about the binary chunk.
struct glb_plan {
  uint64_t vertices = 0;
  uint64_t triangles = 0;
  bool with_normals = false;
  uint64_t index_bytes = 4;  // 2 or 4
  uint64_t normals_at = 0;   // byte offsets in the binary chunk
  uint64_t indices_at = 0;
  uint64_t bin_bytes = 0;    // without padding
  float_bounds bounds;       // of the float32 positions
};

std::string glb_json(const glb_plan& g) {
  std::string json = glb_asset_json();
  json += ",\"scene\":0";
  if (g.triangles == 0) {
    // Nothing to show: one scene without nodes.
    json += ",\"scenes\":[{}]}";
    return json;
  }
  // -90 degrees about x as the quaternion (x, y, z, w): +z becomes +y.
  json += ",\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":\"tri_mesh\",\"mesh\":0,"
          "\"rotation\":[-0.7071067811865476,0,0,0.7071067811865476]}]";
  const int index_accessor = g.with_normals ? 2 : 1;
  json += ",\"meshes\":[{\"name\":\"tri_mesh\",\"primitives\":[{\"attributes\":{\"POSITION\":0";
  if (g.with_normals) json += ",\"NORMAL\":1";
  json += "},\"indices\":";
  append_int(&json, uint64_t(index_accessor));
  json += ",\"material\":0,\"mode\":4}]}]";
  json += GLB_STONE_MATERIALS;
  json += ",\"accessors\":[";
  append_accessor(&json, 0, COMPONENT_FLOAT, g.vertices, "VEC3");
  json += ",\"min\":";
  append_vec3(&json, g.bounds.lo);
  json += ",\"max\":";
  append_vec3(&json, g.bounds.hi);
  json += "},";
  if (g.with_normals) {
    append_accessor(&json, 1, COMPONENT_FLOAT, g.vertices, "VEC3");
    json += "},";
  }
  append_accessor(&json, index_accessor, g.index_bytes == 2 ? COMPONENT_UINT16 : COMPONENT_UINT32,
                  3 * g.triangles, "SCALAR");
  json += "}],\"bufferViews\":[";
  append_view(&json, 0, 12 * g.vertices, TARGET_ARRAY_BUFFER);
  json += ',';
  if (g.with_normals) {
    append_view(&json, g.normals_at, 12 * g.vertices, TARGET_ARRAY_BUFFER);
    json += ',';
  }
  append_view(&json, g.indices_at, g.bin_bytes - g.indices_at, TARGET_ELEMENT_ARRAY_BUFFER);
  json += "],\"buffers\":[{\"byteLength\":";
  append_int(&json, g.bin_bytes);
  json += "}]}";
  return json;
}

}  // namespace

bool glb_keeps(const tri* t) { return corners_fit(t); }

// A file ready to be written: the triangles, vertices and positions, the
// JSON's plan, and every byte before the positions.
struct glb_source {
  clean_mesh mesh;
  glb_plan plan;
  std::string prefix;  // header, JSON chunk, binary chunk header
  uint64_t total = 0;  // bytes of the whole file
  uint64_t bin_chunk = 0;
};

glb_source* make_glb_source(tri* list, glb_counts* counts) {
  std::unique_ptr<glb_source> source(new glb_source);
  clean_mesh& m = source->mesh;
  clean_list(list, &m);
  counts->triangles = m.triangles;
  counts->left_out = m.left_out;

  const vertex_table& table = m.table;
  glb_plan& g = source->plan;
  g.vertices = table.nodes.size();
  g.triangles = uint64_t(m.triangles);
  g.with_normals = m.with_normals;
  // The bounds of the positions, share by share, then the shares' in
  // order: the same comparisons in the same order as one walk (which
  // matters where -0 and 0 tie).
  std::vector<float_bounds> share_bounds((g.vertices + VERTEX_SHARE - 1) / VERTEX_SHARE);
  parallel_for(g.vertices, VERTEX_SHARE, [&](size_t begin, size_t end) {
    float_bounds& s = share_bounds[begin / VERTEX_SHARE];
    for (size_t v = begin; v < end; v++) widen(&s, &m.positions[3 * v], v == begin);
  });
  for (size_t i = 0; i < share_bounds.size(); i++) {
    for (int k = 0; k < 3; k++) {
      if (i == 0 || share_bounds[i].lo[k] < g.bounds.lo[k]) g.bounds.lo[k] = share_bounds[i].lo[k];
      if (i == 0 || share_bounds[i].hi[k] > g.bounds.hi[k]) g.bounds.hi[k] = share_bounds[i].hi[k];
    }
  }
  // Positions, normals, indices.  0xffff is no vertex number in uint16
  // indices (it restarts a strip).
  g.index_bytes = g.vertices < 0xffff ? 2 : 4;
  g.normals_at = 12 * g.vertices;
  g.indices_at = g.normals_at + (g.with_normals ? 12 * g.vertices : 0);
  g.bin_bytes = g.indices_at + 3 * g.triangles * g.index_bytes;
  const std::string json = glb_json(g);

  // A file without triangles has no binary chunk.
  const uint64_t json_chunk = pad4(json.size());
  source->bin_chunk = pad4(g.bin_bytes);
  source->total = 12 + 8 + json_chunk + (g.bin_bytes > 0 ? 8 + source->bin_chunk : 0);
  if (source->total > 0xffffffffu) return nullptr;  // the header's length field

  unsigned char head[20];
  unsigned char* p = head;
  p = put_u32(p, GLB_MAGIC);
  p = put_u32(p, 2);
  p = put_u32(p, uint32_t(source->total));
  p = put_u32(p, uint32_t(json_chunk));
  put_u32(p, CHUNK_JSON);
  source->prefix.assign(reinterpret_cast<const char*>(head), sizeof head);
  source->prefix += json;
  source->prefix.append(size_t(json_chunk - json.size()), ' ');
  if (g.bin_bytes > 0) {
    p = put_u32(head, uint32_t(source->bin_chunk));
    put_u32(p, CHUNK_BIN);
    source->prefix.append(reinterpret_cast<const char*>(head), 8);
  }
  return source.release();
}

void free_glb_source(glb_source* source) { delete source; }

uint64_t glb_source_size(const glb_source* source) { return source->total; }

glb_mesh glb_source_mesh(const glb_source* source) {
  const clean_mesh& m = source->mesh;
  glb_mesh out;
  out.vertices = m.table.nodes.size();
  out.triangles = size_t(m.triangles);
  out.positions = m.positions.data();
  out.normals = m.with_normals ? m.table.normals.data() : nullptr;
  out.corners = m.table.corners.data();
  for (int k = 0; k < 3; k++) {
    out.lo[k] = source->plan.bounds.lo[k];
    out.hi[k] = source->plan.bounds.hi[k];
  }
  return out;
}

namespace {

// Copies the part of records [0, count) of `size` bytes each, starting at
// `start` in the file, that falls in [at, at + n) to out (which stands for
// the file from `at` on); put(i, p) writes record i at p.
template <class Put>
void copy_records(uint64_t start, uint64_t size, uint64_t count, uint64_t at, size_t n, unsigned char* out,
                  const Put& put) {
  const uint64_t end = start + size * count;
  const uint64_t from = at > start ? at : start;
  const uint64_t to = at + n < end ? at + n : end;
  if (from >= to) return;
  unsigned char record[16];
  for (uint64_t i = (from - start) / size; i * size + start < to; i++) {
    const uint64_t r = start + i * size;  // where record i begins
    if (r >= from && r + size <= to) {
      put(size_t(i), out + (r - at));
      continue;
    }
    // A record cut by the range's ends.
    put(size_t(i), record);
    const uint64_t a = r > from ? r : from;
    const uint64_t b = r + size < to ? r + size : to;
    std::memcpy(out + (a - at), record + (a - r), size_t(b - a));
  }
}

}  // namespace

void glb_source_bytes(const glb_source* source, uint64_t at, size_t n, unsigned char* out) {
  const glb_plan& g = source->plan;
  const clean_mesh& m = source->mesh;
  const uint64_t data = source->prefix.size();  // where the positions begin
  if (at < data) {
    size_t k = size_t(data - at) < n ? size_t(data - at) : n;
    std::memcpy(out, source->prefix.data() + at, k);
  }
  if (g.bin_bytes == 0) return;
  copy_records(data, 12, g.vertices, at, n, out, [&](size_t v, unsigned char* p) { put_float3(p, &m.positions[3 * v]); });
  if (g.with_normals) {
    copy_records(data + g.normals_at, 12, g.vertices, at, n, out, [&](size_t v, unsigned char* p) {
      float f[3];
      to_float3(norm(m.table.normals[v]), f);
      put_float3(p, f);
    });
  }
  const uint32_t* corners = m.table.corners.data();
  if (g.index_bytes == 2) {
    copy_records(data + g.indices_at, 2, 3 * g.triangles, at, n, out,
                 [&](size_t c, unsigned char* p) { put_u16(p, corners[c]); });
  } else {
    copy_records(data + g.indices_at, 4, 3 * g.triangles, at, n, out,
                 [&](size_t c, unsigned char* p) { put_u32(p, corners[c]); });
  }
  // The binary chunk's padding is zeros.
  const uint64_t pad = data + g.bin_bytes;
  const uint64_t from = at > pad ? at : pad;
  const uint64_t to = at + n < source->total ? at + n : source->total;
  if (from < to) std::memset(out + (from - at), 0, size_t(to - from));
}

void write_glb_source(const glb_source* source) {
  const uint64_t total = source->total;
  const size_t pieces = size_t((total + GLB_PIECE - 1) / GLB_PIECE);
  auto piece_bytes = [&](size_t b) { return size_t(total - b * GLB_PIECE < GLB_PIECE ? total - b * GLB_PIECE : GLB_PIECE); };
  if (thread_count() == 1 || pieces < 2) {
    for (size_t b = 0; b < pieces; b++) {
      char* p = out_reserve(GLB_PIECE);
      glb_source_bytes(source, b * GLB_PIECE, piece_bytes(b), reinterpret_cast<unsigned char*>(p));
      out_commit(p + piece_bytes(b));
    }
    return;
  }
  write_in_order(
      pieces,
      [&](size_t b, text_block* text) {
        char* p = reserve_text(text, GLB_PIECE);
        glb_source_bytes(source, b * GLB_PIECE, piece_bytes(b), reinterpret_cast<unsigned char*>(p));
        commit_text(text, p + piece_bytes(b));
      },
      [](size_t) {});
}

bool build_glb(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts) {
  std::unique_ptr<glb_source, void (*)(glb_source*)> source(make_glb_source(list, counts), free_glb_source);
  if (!source) return false;
  bytes->resize(size_t(source->total));
  const size_t pieces = size_t((source->total + GLB_PIECE - 1) / GLB_PIECE);
  parallel_for(pieces, 1, [&](size_t b, size_t) {
    size_t n = size_t(source->total - b * GLB_PIECE < GLB_PIECE ? source->total - b * GLB_PIECE : GLB_PIECE);
    glb_source_bytes(source.get(), b * GLB_PIECE, n, bytes->data() + b * GLB_PIECE);
  });
  return true;
}

glb_source* make_glb_source_or_quit(tri* list, glb_counts* counts) {
  glb_source* source = make_glb_source(list, counts);
  if (!source) {
    std::fprintf(stderr, "\nMesh too large for binary glTF: the file would pass 4 GiB\n");
    end_program(STATUS_ERROR);
  }
  return source;
}

void report_glb_counts(const glb_counts& counts) {
  for (int i = 1; i <= counts.triangles / 5000; i++) std::fputc('.', stderr);
  std::fprintf(stderr, "\n");
  if (counts.left_out > 0)
    std::fprintf(stderr, "Left out %d triangles whose corners are not finite in float32\n", counts.left_out);
}

int write_glb(tri* list) {
  refuse_binary_to_terminal("Binary glTF output");
  std::fprintf(stderr, "Writing triangles to stdout");
  glb_counts counts;
  std::unique_ptr<glb_source, void (*)(glb_source*)> source(make_glb_source_or_quit(list, &counts), free_glb_source);
  write_glb_source(source.get());
  report_glb_counts(counts);
  std::fprintf(stderr, "Wrote binary glTF information, %d triangles\n", counts.triangles);
  return counts.triangles;
}

glb_layout glb_source_layout(const glb_source* source) {
  const glb_plan& g = source->plan;
  glb_layout l;
  l.vertices = g.vertices;
  l.triangles = g.triangles;
  l.with_normals = g.with_normals;
  l.index_bytes = g.index_bytes;
  l.normals_at = g.normals_at;
  l.indices_at = g.indices_at;
  l.bin_bytes = g.bin_bytes;
  l.bin_at = source->prefix.size();
  for (int k = 0; k < 3; k++) {
    l.lo[k] = g.bounds.lo[k];
    l.hi[k] = g.bounds.hi[k];
  }
  return l;
}
