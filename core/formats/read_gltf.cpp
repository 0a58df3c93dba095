// The glTF 2.0 reader: binary glTF (.glb: a 12-byte header, a JSON chunk
// and a binary chunk) and JSON glTF (.gltf, its buffers in files beside it
// or in base64 data URIs).
//
// Every triangle primitive (triangles, strips and fans, taken as their
// triangles with the format's winding) of every mesh that the scene's node
// tree reaches is read, with its node's transform through the tree; a
// transform that mirrors (negative determinant) has its triangles' corners
// swapped so that they keep their orientation.  glTF has +y up, the suite
// +z: positions and normals are turned by +90 degrees about x, the exact
// inverse of what the glb writer's node does, so the suite's own files read
// back as the triangles they were written from.  Points and lines are left
// out with a message, as are triangles with a corner that is not finite.
//
// Vertices that repeat a position (along seams, where normals or texture
// coordinates change) become one node through the node registry, as the
// corners of STL facets do (node_batch.h); each corner keeps its vertex's
// normal.  The file is mapped (or, for a stream, read) into memory; the
// accessors' elements are decoded and the corners registered on the pool's
// threads.
//
// JSON comes through RapidJSON (its numbers converted by core's exact
// parser) and the accessors through code of our own, rather than through
// TinyGLTF (Debian's other choice, over nlohmann-json).  On the 1.31
// M-triangle sphere, loading the file and decoding its positions and
// indices took 30 ms against TinyGLTF's 44 ms as glb (the same 55 MB), and
// 0.23 s and 123 MB against 0.61 s and 176 MB as a .gltf with a base64 data
// URI (bench/gltf).  TinyGLTF also decodes no meshopt-compressed views,
// opens the files that ".." in a URI names outside the .gltf's folder, and
// reports bad input in its own words.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

#include "byte_order.h"
#include "gltf.h"
#include "inout.h"
#include "node_batch.h"

namespace {

constexpr uint32_t GLB_MAGIC = 0x46546C67;   // "glTF"
constexpr uint32_t CHUNK_JSON = 0x4E4F534A;  // "JSON"
constexpr uint32_t CHUNK_BIN = 0x004E4942;   // "BIN\0"
constexpr size_t MOST_TRIANGLES = 2147483647;

// The whole input in memory: a named regular file mapped (its pages are
// the page cache's, not copied), anything else read into `copy`.
struct whole_input {
  const unsigned char* data = nullptr;
  size_t size = 0;
  std::vector<unsigned char> copy;
  void* mapped = nullptr;
  whole_input() = default;
  whole_input(const whole_input&) = delete;
  whole_input& operator=(const whole_input&) = delete;
  ~whole_input() { release(); }
  void release() {
    if (mapped) munmap(mapped, size);
    mapped = nullptr;
    std::vector<unsigned char>().swap(copy);
    data = nullptr;
    size = 0;
  }
};

void read_whole_input(const char* name, whole_input* in) {
  text_file f;
  if (!open_text_file(&f, name)) cannot_open_exit(name);
  std::fprintf(stderr, "Opening file %s...", name);
  unsigned long long size = 0;
  struct stat st;
  const bool known = text_file_size(&f, &size);
#if !TARVO_FUZZ  // (the fuzzing build reads a copy, whose ends the sanitizer guards)
  if (known && size > 0 && name != STANDARD_INPUT && fstat(f.fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) == size) {
    void* p = mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, f.fd, 0);
    if (p != MAP_FAILED) {
      in->mapped = p;
      in->data = static_cast<const unsigned char*>(p);
      in->size = size_t(size);
      close_text_file(&f);
      return;
    }
  }
#else
  (void)st;
#endif
  std::vector<unsigned char>& bytes = in->copy;
  if (known) {
    bytes.resize(size_t(size));
    bytes.resize(read_bytes(&f, bytes.data(), bytes.size()));
  } else {
    constexpr size_t CHUNK = size_t(1) << 20;
    for (;;) {
      size_t old = bytes.size();
      bytes.resize(old + CHUNK);
      size_t k = read_bytes(&f, bytes.data() + old, CHUNK);
      bytes.resize(old + k);
      if (k < CHUNK) break;
    }
  }
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);
  in->data = bytes.data();
  in->size = bytes.size();
}

// The JSON text and the binary chunk of a glb.
struct glb_parts {
  const char* json = nullptr;
  size_t json_size = 0;
  const unsigned char* bin = nullptr;
  size_t bin_size = 0;
  bool has_bin = false;
};

glb_parts split_glb(const whole_input& file) {
  const size_t size = file.size;
  const unsigned char* d = file.data;
  if (size < 12) gltf_error("the file is shorter than the 12-byte glb header");
  if (load_u32(d, false) != GLB_MAGIC) gltf_error("the file does not begin with the glb magic \"glTF\"");
  uint32_t version = load_u32(d + 4, false);
  if (version != 2) gltf_error("glb version %u is not read (only version 2)", version);
  uint32_t length = load_u32(d + 8, false);
  if (length > size) gltf_error("the file ends before the %u bytes its header gives (it holds %zu)", length, size);
  if (length < size) gltf_error("the file holds %zu bytes, more than the %u its header gives", size, length);
  glb_parts parts;
  size_t at = 12;
  for (int chunk = 0; at < size; chunk++) {
    if (size - at < 8) gltf_error("chunk %d ends before its 8-byte header", chunk);
    uint32_t n = load_u32(d + at, false), type = load_u32(d + at + 4, false);
    if (n > size - at - 8) gltf_error("chunk %d reaches beyond the end of the file", chunk);
    const unsigned char* data = d + at + 8;
    if (chunk == 0) {
      if (type != CHUNK_JSON) gltf_error("the first chunk is not the JSON chunk");
      parts.json = reinterpret_cast<const char*>(data);
      parts.json_size = n;
    } else if (type == CHUNK_JSON) {
      gltf_error("chunk %d is a second JSON chunk", chunk);
    } else if (type == CHUNK_BIN) {
      if (chunk != 1) gltf_error("the binary chunk is chunk %d, not the second one", chunk);
      parts.bin = data;
      parts.bin_size = n;
      parts.has_bin = true;
    }  // chunks of other types are passed over
    at += 8 + size_t(n);
  }
  if (!parts.json) gltf_error("the file holds no JSON chunk");
  // The chunk is padded with blanks (some writers pad with NULs).
  while (parts.json_size > 0 && parts.json[parts.json_size - 1] == '\0') parts.json_size--;
  return parts;
}

// glTF's +y up turned to +z up: (x, y, z) becomes (x, -z, y).
gltf_matrix y_up_to_z_up() {
  gltf_matrix t;
  const double rows[3][4] = {{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}};
  std::memcpy(t.m, rows, sizeof rows);
  return t;
}

// How a transform's linear part acts on normals: a matrix that only
// permutes and negates axes turns them as it is (exactly); any other the
// cofactor matrix turns, signed by the determinant, and the result is made
// unit again.
struct normal_turn {
  double m[3][3];
  bool exact;
  double det;
};

normal_turn normal_turn_of(const gltf_matrix& a) {
  normal_turn n;
  const double(*l)[4] = a.m;
  n.det = l[0][0] * (l[1][1] * l[2][2] - l[1][2] * l[2][1]) - l[0][1] * (l[1][0] * l[2][2] - l[1][2] * l[2][0]) +
          l[0][2] * (l[1][0] * l[2][1] - l[1][1] * l[2][0]);
  n.exact = true;
  for (int i = 0; i < 3; i++) {
    int ones = 0, zeros = 0;
    for (int j = 0; j < 3; j++) {
      if (l[i][j] == 0) zeros++;
      if (l[i][j] == 1 || l[i][j] == -1) ones++;
    }
    if (ones != 1 || zeros != 2) n.exact = false;
  }
  if (n.exact) {
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) n.m[i][j] = l[i][j];
    }
    return n;
  }
  const double s = n.det < 0 ? -1.0 : 1.0;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      n.m[i][j] = s * (l[i1][j1] * l[i2][j2] - l[i1][j2] * l[i2][j1]);
    }
  }
  return n;
}

// Everything read, in file order: the vertices of every primitive that is
// read (positions turned to +z up), and three vertex numbers per triangle.
struct gltf_mesh_data {
  std::vector<vec> positions;
  std::vector<vec> normals;        // per vertex (zero where none)
  std::vector<uint32_t> corners;   // three per triangle
  std::vector<uint8_t> with_normals;  // per triangle
  bool any_normals = false;
  size_t left_points_lines = 0;
  size_t left_no_position = 0;
};

constexpr size_t SHARE = 1 << 15;

// A unit normal stored as float32 is a unit vector rounded: its stored
// length is 1 only to float precision, and made unit again it may round to
// a neighbouring float.  So a normal read from float32 is taken as a unit
// vector that rounds to the stored values, where one is found: each
// component moved towards zero by the same share of its half unit in the
// last place, the share that makes the length 1.  Written as float32
// again, unit, it gives the stored values back.
vec unit_in_float(const vec& f) {
  auto same = [&](const vec& d) {
    vec u = norm(d);
    return float(u.x) == float(f.x) && float(u.y) == float(f.y) && float(u.z) == float(f.z);
  };
  if (same(f)) return f;
  auto half_ulp = [](double x) {
    int e = 0;
    std::frexp(x, &e);
    return x == 0 ? 0.0 : std::ldexp(1.0, e - 25);
  };
  const double h[3] = {half_ulp(f.x), half_ulp(f.y), half_ulp(f.z)};
  const double c[3] = {f.x, f.y, f.z};
  double weight = 0;
  for (int i = 0; i < 3; i++) weight += std::fabs(c[i]) * h[i];
  if (!(weight > 0)) return f;
  const double t = (lengthsq(f) - 1) / (2 * weight);
  if (!(std::fabs(t) < 1)) return f;
  double u[3];
  for (int i = 0; i < 3; i++) u[i] = c[i] - t * std::copysign(h[i], c[i]);
  const vec v{u[0], u[1], u[2]};
  return same(v) ? v : f;
}

bool finite(const vec& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

void take_primitive(gltf_loader* l, const gltf_primitive& p, const gltf_matrix& world, gltf_mesh_data* m) {
  if (p.mode < 4) {
    m->left_points_lines++;
    return;
  }
  if (!p.has_position) {
    m->left_no_position++;
    return;
  }
  gltf_asset& a = *l->asset;
  const size_t vertices = size_t(a.accessors[p.position].count);
  const size_t first = m->positions.size();
  if (first + vertices > MOST_TRIANGLES) gltf_error("the meshes hold more vertices than a mesh may have");
  const gltf_matrix turn = gltf_multiply(y_up_to_z_up(), world);
  m->positions.resize(first + vertices);
  vec* pos = m->positions.data() + first;
  for_each_gltf_vec3(l, p.position, [&](size_t begin, size_t end, const double* v) {
    for (size_t i = begin; i < end; i++) pos[i] = gltf_transform_point(turn, v + 3 * (i - begin));
  });
  const normal_turn nt = normal_turn_of(turn);
  if (p.has_normal) {
    if (a.accessors[p.normal].count != vertices) gltf_error("a primitive's NORMAL and POSITION counts differ");
    m->any_normals = true;
  }
  if (m->any_normals) m->normals.resize(first + vertices, vec{0, 0, 0});
  if (p.has_normal) {
    const bool stored_float = a.accessors[p.normal].component_type == GLTF_FLOAT;
    vec* nrm = m->normals.data() + first;
    for_each_gltf_vec3(l, p.normal, [&](size_t begin, size_t end, const double* v) {
      for (size_t i = begin; i < end; i++) {
        vec n = gltf_transform_vector(nt.m, v + 3 * (i - begin));
        if (nt.exact && stored_float) {
          n = unit_in_float(n);
        } else {
          double len = length(n);
          if (len > 0 && std::isfinite(len)) n = vec{n.x / len, n.y / len, n.z / len};
        }
        nrm[i] = n;
      }
    });
  }
  // The corners: the indices (of triangles: decoded in their place), or the
  // vertices in order.
  const bool mirror = nt.det < 0;
  const int mode = p.mode;
  const size_t count = p.has_indices ? size_t(a.accessors[p.indices].count) : vertices;
  const size_t tris = mode == 4 ? count / 3 : count >= 3 ? count - 2 : 0;
  const size_t before = m->corners.size() / 3;
  if (before + tris > MOST_TRIANGLES) gltf_error("the meshes hold more triangles than a mesh may have");
  std::vector<uint32_t> index;
  uint32_t* in = nullptr;
  if (p.has_indices) {
    if (mode == 4) {
      m->corners.resize(3 * before + count);
      in = m->corners.data() + 3 * before;
    } else {
      index.resize(count);
      in = index.data();
    }
    read_gltf_indices(l, p.indices, in);
    std::vector<char> bad((count + SHARE - 1) / SHARE, 0);
    parallel_for(count, SHARE, [&](size_t from, size_t to) {
      for (size_t i = from; i < to; i++) {
        if (in[i] >= vertices) bad[from / SHARE] = 1;
      }
    });
    for (char b : bad) {
      if (b) gltf_error("accessor %zu holds an index beyond its primitive's %zu vertices", p.indices, vertices);
    }
  }
  m->corners.resize(3 * (before + tris));
  m->with_normals.resize(before + tris, p.has_normal ? 1 : 0);
  uint32_t* c = m->corners.data() + 3 * before;
  auto corner = [&](size_t i) { return uint32_t(first + (in ? in[i] : i)); };
  parallel_for(tris, SHARE, [&](size_t from, size_t to) {
    for (size_t t = from; t < to; t++) {
      uint32_t k[3];
      if (mode == 4) {  // (in place: each triangle reads only its own corners)
        k[0] = corner(3 * t), k[1] = corner(3 * t + 1), k[2] = corner(3 * t + 2);
      } else if (mode == 5) {  // strip: every other triangle turned back
        k[0] = corner(t), k[1] = corner(t + 1 + t % 2), k[2] = corner(t + 2 - t % 2);
      } else {  // fan
        k[0] = corner(t + 1), k[1] = corner(t + 2), k[2] = corner(0);
      }
      c[3 * t] = k[0];
      c[3 * t + 1] = k[mirror ? 2 : 1];
      c[3 * t + 2] = k[mirror ? 1 : 2];
    }
  });
}

// Leaves out the triangles with a corner that is not finite; returns how
// many.
size_t drop_unfinished(gltf_mesh_data* m) {
  const size_t tris = m->corners.size() / 3;
  std::vector<char> bad(m->positions.size());
  bool any = false;
  for (size_t v = 0; v < bad.size(); v++) {
    bad[v] = !finite(m->positions[v]);
    any = any || bad[v];
  }
  if (!any) return 0;
  size_t kept = 0;
  for (size_t t = 0; t < tris; t++) {
    const uint32_t* c = &m->corners[3 * t];
    if (bad[c[0]] || bad[c[1]] || bad[c[2]]) continue;
    std::memmove(&m->corners[3 * kept], c, 3 * sizeof(uint32_t));
    m->with_normals[kept] = m->with_normals[t];
    kept++;
  }
  m->corners.resize(3 * kept);
  m->with_normals.resize(kept);
  return tris - kept;
}

// The registration of the corners and the triangles, a window of
// triangles at a time (as the OBJ reader does it).
struct building {
  node_bins bins;
  node_batch batch;
  std::vector<node*> resolved;
  numbered_corners numbered;
  int node_count = 0;
  int tri_count = 0;
  tri* head = nullptr;
};

constexpr size_t WINDOW_TRIANGLES = size_t(1) << 16;
constexpr size_t CORNER_PIECE = 4096;

void make_window(building* b, const gltf_mesh_data& m, size_t first, size_t count) {
  const size_t corners = 3 * count;
  const uint32_t* vertex = &m.corners[3 * first];
  numbered_corners& c = b->numbered;
  c.positions = m.positions.data();
  c.resolved = b->resolved.data();
  c.vertex = vertex;
  c.stride = 3;
  c.count = corners;
  take_resolved_corners(&c, &b->bins);
  register_open_corners(&c, &b->batch, &b->bins, b->node_count);
  node* const* corner_node = c.corner_node.data();

  read_tri* tris = new_tris(count);
  size_t with = 0;
  for (size_t i = 0; i < count; i++) with += m.with_normals[first + i];
  if (with > 0) {
    vec* room = static_cast<vec*>(arena_alloc(3 * sizeof(vec) * with));
    for (size_t i = 0; i < count; i++) {
      if (!m.with_normals[first + i]) continue;
      tris[i].normal = room;
      room += 3;
    }
  }
  const int base = b->tri_count;
  tri* before = b->head;
  parallel_for(count, CORNER_PIECE, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      tri* t = &tris[i];
      t->index = base + int(i);
      for (int k = 0; k < 3; k++) t->nodes[k] = corner_node[3 * i + size_t(k)];
      if (m.with_normals[first + i]) {
        for (int k = 0; k < 3; k++) t->normal[k] = m.normals[vertex[3 * i + size_t(k)]];
        t->has_normals = 1;
      }
      t->next = i == 0 ? before : &tris[i - 1];
    }
  });
#if TARVO_CONN
  attach_corners(tris, count);
#endif
  b->head = &tris[count - 1];
  for (size_t t = 1; t <= count; t++) {
    if ((b->tri_count + int(t)) % 5000 == 0) std::fputc('.', stderr);
  }
  b->tri_count += int(count);
}

// The x extent of the corners, as measuring them one by one in file order
// gives it (each piece in order, the pieces then in order).
void measure_x(const gltf_mesh_data& m, double* min_x, double* max_x) {
  const size_t corners = m.corners.size();
  const size_t pieces = (corners + SHARE - 1) / SHARE;
  std::vector<double> lo(pieces, 9e9), hi(pieces, -9e9);
  parallel_for(pieces, 1, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      double l = 9e9, h = -9e9;
      size_t end = std::min(corners, (k + 1) * SHARE);
      for (size_t i = k * SHARE; i < end; i++) {
        double x = m.positions[m.corners[i]].x;
        if (x > h) h = x;
        if (l > x) l = x;
      }
      lo[k] = l;
      hi[k] = h;
    }
  });
  for (size_t k = 0; k < pieces; k++) {
    if (hi[k] > *max_x) *max_x = hi[k];
    if (*min_x > lo[k]) *min_x = lo[k];
  }
}

}  // namespace

void gltf_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_input_error("read_gltf", format, args);
  va_end(args);
  end_program(STATUS_ERROR);
}

tri* read_gltf(const char* name, gltf_form form) {
  whole_input file;
  read_whole_input(name, &file);

  gltf_asset asset;
  gltf_loader loader;
  loader.asset = &asset;
  if (name == STANDARD_INPUT) {
    loader.place.has_folder = false;
  } else {
    const char* slash = std::strrchr(name, '/');
    if (slash) loader.place.folder.assign(name, size_t(slash - name) + 1);
  }
  if (form == GLTF_BINARY) {
    glb_parts parts = split_glb(file);
    parse_gltf_json(parts.json, parts.json_size, &asset);
    loader.chunk = parts.bin;
    loader.chunk_size = parts.bin_size;
    loader.has_chunk = parts.has_bin;
  } else {
    parse_gltf_json(reinterpret_cast<const char*>(file.data), file.size, &asset);
  }

  std::vector<gltf_instance> instances;
  gltf_scene_instances(asset, &instances);
  gltf_mesh_data m;
  for (const gltf_instance& in : instances) {
    for (const gltf_primitive& p : asset.meshes[in.mesh].primitives) take_primitive(&loader, p, in.world, &m);
  }
  // The buffers are no longer needed.
  file.release();
  asset = gltf_asset();
  const size_t left_out = drop_unfinished(&m);

  building b;
  const size_t tris = m.corners.size() / 3;
  double min_x = 9e9, max_x = -9e9;  // the box update_minmax would build
  measure_x(m, &min_x, &max_x);
  init_node_bins(&b.bins, min_x, max_x, m.positions.size());
  arena_reserve(tris * sizeof(read_tri) + m.positions.size() * sizeof(node));
  b.resolved.assign(m.positions.size(), nullptr);
  for (size_t first = 0; first < tris; first += WINDOW_TRIANGLES)
    make_window(&b, m, first, std::min(WINDOW_TRIANGLES, tris - first));
  free_node_bins(&b.bins);

  std::fprintf(stderr, "%d tris\n", b.tri_count);
  if (left_out > 0) std::fprintf(stderr, "Left out %zu triangles whose corners are not finite\n", left_out);
  if (m.left_points_lines > 0)
    std::fprintf(stderr, "Left out %zu primitives of points or lines\n", m.left_points_lines);
  if (m.left_no_position > 0)
    std::fprintf(stderr, "Left out %zu primitives without positions\n", m.left_no_position);
  return b.head;
}
