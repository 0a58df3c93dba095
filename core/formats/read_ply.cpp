// The PLY reader: "ascii", "binary_little_endian" and "binary_big_endian"
// 1.0.  The header declares the elements in file order, each with a count
// and its properties (scalars, or lists of a count and that many items);
// the body holds every element's records in that order.
//
// The vertex element's x, y and z (of any scalar type) and, when all three
// are there, nx, ny and nz (the corner normals of every face) are used, and
// the face element's list "vertex_indices" (or "vertex_index") of any
// integer count and index types.  Every other element and property is
// skipped by its declared type.  A face of corners c1 ... cn gives the
// n - 2 triangles (c1, c2, c3), (c1, c3, c4), ..., (c1, cn-1, cn), and a
// face of fewer than three corners none.  A vertex is a position: the
// triangles' corners are merged into shared nodes by the node registry, as
// the other readers' corners are, so that the vertices a modelling program
// repeats along a seam (once per side's texture coordinates or normals) are
// one node; each corner keeps its own vertex's normal.  A triangle with a
// corner whose position is not finite is left out (and counted in a
// message); such a vertex that no face uses is no error.
//
// The header's counts are checked against the bytes the file holds before
// any room is reserved for them.  A header without a known format, without
// a vertex element of x, y and z or a face element with its list, or with
// an unknown type, a file that ends before its records, a count or an index
// beyond the range of int and an index that names no vertex stop the run
// with a message.  Header lines of other words are passed over like
// comments.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "byte_order.h"
#include "formats.h"
#include "mesh.h"
#include "node_batch.h"
#include "program.h"
#include "text.h"
#include "threads.h"

namespace {

enum ply_type { PLY_INT8, PLY_UINT8, PLY_INT16, PLY_UINT16, PLY_INT32, PLY_UINT32, PLY_FLOAT32, PLY_FLOAT64 };

struct type_name {
  const char* name;
  ply_type type;
};

// Each type by its name and its alias.
const type_name TYPE_NAMES[] = {
    {"char", PLY_INT8},     {"int8", PLY_INT8},       {"uchar", PLY_UINT8},    {"uint8", PLY_UINT8},
    {"short", PLY_INT16},   {"int16", PLY_INT16},     {"ushort", PLY_UINT16},  {"uint16", PLY_UINT16},
    {"int", PLY_INT32},     {"int32", PLY_INT32},     {"uint", PLY_UINT32},    {"uint32", PLY_UINT32},
    {"float", PLY_FLOAT32}, {"float32", PLY_FLOAT32}, {"double", PLY_FLOAT64}, {"float64", PLY_FLOAT64},
};

int type_bytes(ply_type t) {
  switch (t) {
    case PLY_INT8:
    case PLY_UINT8:
      return 1;
    case PLY_INT16:
    case PLY_UINT16:
      return 2;
    case PLY_INT32:
    case PLY_UINT32:
    case PLY_FLOAT32:
      return 4;
    case PLY_FLOAT64:
      return 8;
  }
  return 0;
}

bool is_integer_type(ply_type t) { return t != PLY_FLOAT32 && t != PLY_FLOAT64; }

// What a property is to the reader.
enum role { ROLE_OTHER, ROLE_X, ROLE_Y, ROLE_Z, ROLE_NX, ROLE_NY, ROLE_NZ, ROLE_CORNERS };

struct ply_property {
  bool list;
  ply_type count_type;  // lists only
  ply_type type;        // the value, or each item of a list
  role use;
};

enum element_kind { ELEMENT_OTHER, ELEMENT_VERTEX, ELEMENT_FACE };

struct ply_element {
  element_kind kind;
  long long count;
  std::vector<ply_property> properties;
};

enum ply_format { FORMAT_NONE, FORMAT_ASCII, FORMAT_LITTLE, FORMAT_BIG };

struct ply_header {
  ply_format format = FORMAT_NONE;
  std::vector<ply_element> elements;
  unsigned long long bytes = 0;  // the header's own bytes
};

// The file being read and what its header declared.
struct ply_reader {
  const char* name;
  text_file file;
  ply_header header;
  int line = 0;  // header line being read, from 1
};

// Stops the run for a file that is not what its header says (unless
// reading it failed, which is what happened then).
[[noreturn]] __attribute__((format(printf, 2, 3))) void ply_error(const ply_reader* r, const char* format, ...) {
  if (r->file.failed) read_error_exit(r->name);
  va_list args;
  va_start(args, format);
  print_input_error("read_ply", format, args);
  va_end(args);
  end_program(STATUS_ERROR);
}

// The same for a line of the header, which the message names.
[[noreturn]] __attribute__((format(printf, 2, 3))) void header_error(const ply_reader* r, const char* format, ...) {
  const std::string with_line = "header line " + std::to_string(r->line) + ": " + format;
  va_list args;
  va_start(args, format);
  print_input_error("read_ply", with_line.c_str(), args);
  va_end(args);
  end_program(STATUS_ERROR);
}

[[noreturn]] void short_file_error(const ply_reader* r) {
  ply_error(r, "the file ends before the elements its header counts");
}

// ------------------------------------------------------------------ header

// Reads one header line (without its line feed) into words; returns false
// at the end of the file.
bool read_header_line(ply_reader* r, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool any = false;
  for (;;) {
    int c = read_char(&r->file);
    if (c == END_OF_FILE) break;
    any = true;
    r->header.bytes++;
    if (c == '\n') break;
    if (is_space(c)) {
      if (!word.empty()) words->push_back(word);
      word.clear();
    } else {
      word.push_back(char(c));
    }
  }
  if (!word.empty()) words->push_back(word);
  r->line++;
  return any;
}

bool find_type(const std::string& name, ply_type* type) {
  for (const type_name& t : TYPE_NAMES) {
    if (name == t.name) {
      *type = t.type;
      return true;
    }
  }
  return false;
}

// An element count: decimal digits, at most INT_MAX.
enum count_reading { COUNT_READ, COUNT_NONE, COUNT_OUT_OF_RANGE };
count_reading parse_count(const std::string& text, long long* count) {
  if (text.empty()) return COUNT_NONE;
  long long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return COUNT_NONE;
    if (v <= INT_MAX) v = v * 10 + (c - '0');
  }
  if (v > INT_MAX) return COUNT_OUT_OF_RANGE;
  *count = v;
  return COUNT_READ;
}

role vertex_role(const std::string& name) {
  if (name == "x") return ROLE_X;
  if (name == "y") return ROLE_Y;
  if (name == "z") return ROLE_Z;
  if (name == "nx") return ROLE_NX;
  if (name == "ny") return ROLE_NY;
  if (name == "nz") return ROLE_NZ;
  return ROLE_OTHER;
}

void read_header(ply_reader* r) {
  std::vector<std::string> w;
  if (!read_header_line(r, &w) || w.size() != 1 || w[0] != "ply") {
    ply_error(r, "the file does not begin with the line \"ply\"");
  }
  ply_header& h = r->header;
  int vertex = -1, face = -1;  // their places among the elements
  for (;;) {
    if (!read_header_line(r, &w)) ply_error(r, "the file ends inside the header");
    if (w.empty() || w[0] == "comment" || w[0] == "obj_info") continue;
    if (w[0] == "end_header") break;
    if (w[0] == "format") {
      const char* unknown = "unknown format (ascii, binary_little_endian or binary_big_endian 1.0 are read)";
      if (w.size() != 3 || w[2] != "1.0") header_error(r, "%s", unknown);
      if (w[1] == "ascii") {
        h.format = FORMAT_ASCII;
      } else if (w[1] == "binary_little_endian") {
        h.format = FORMAT_LITTLE;
      } else if (w[1] == "binary_big_endian") {
        h.format = FORMAT_BIG;
      } else {
        header_error(r, "%s", unknown);
      }
    } else if (w[0] == "element") {
      ply_element e{ELEMENT_OTHER, 0, {}};
      count_reading c = w.size() == 3 ? parse_count(w[2], &e.count) : COUNT_NONE;
      if (c == COUNT_OUT_OF_RANGE) header_error(r, "an element count is out of range (at most 2147483647)");
      if (c != COUNT_READ) header_error(r, "an element needs a name and a count");
      int place = int(h.elements.size());
      if (w[1] == "vertex") {
        if (vertex >= 0) header_error(r, "a second vertex element");
        e.kind = ELEMENT_VERTEX;
        vertex = place;
      } else if (w[1] == "face") {
        if (face >= 0) header_error(r, "a second face element");
        e.kind = ELEMENT_FACE;
        face = place;
      }
      h.elements.push_back(e);
    } else if (w[0] == "property") {
      if (h.elements.empty()) header_error(r, "a property before any element");
      ply_element& e = h.elements.back();
      ply_property p{false, PLY_UINT8, PLY_UINT8, ROLE_OTHER};
      if (w.size() == 5 && w[1] == "list") {
        p.list = true;
        if (!find_type(w[2], &p.count_type) || !find_type(w[3], &p.type)) header_error(r, "unknown property type");
        if (!is_integer_type(p.count_type)) header_error(r, "a list count type that is not an integer type");
        if (e.kind == ELEMENT_FACE && (w[4] == "vertex_indices" || w[4] == "vertex_index")) {
          if (!is_integer_type(p.type)) header_error(r, "a vertex index type that is not an integer type");
          bool have = false;
          for (const ply_property& q : e.properties) have = have || q.use == ROLE_CORNERS;
          if (!have) p.use = ROLE_CORNERS;
        }
      } else if (w.size() == 3 && w[1] != "list") {
        if (!find_type(w[1], &p.type)) header_error(r, "unknown property type");
        if (e.kind == ELEMENT_VERTEX) p.use = vertex_role(w[2]);
      } else {
        header_error(r, "a property needs a type and a name (or \"list\", two types and a name)");
      }
      e.properties.push_back(p);
    }
    // Any other line is passed over, as a comment: some writers put text
    // there without the "comment" word.
  }
  if (h.format == FORMAT_NONE) ply_error(r, "the header has no format line");
  if (vertex < 0) ply_error(r, "the header declares no vertex element");
  if (face < 0) ply_error(r, "the header declares no face element");
  if (face < vertex) ply_error(r, "the face element comes before the vertex element");
  bool xyz[3] = {false, false, false};
  for (const ply_property& p : h.elements[size_t(vertex)].properties) {
    if (p.use >= ROLE_X && p.use <= ROLE_Z) xyz[p.use - ROLE_X] = true;
  }
  if (!xyz[0] || !xyz[1] || !xyz[2]) ply_error(r, "the vertex element has no x, y or z");
  bool corners = false;
  for (const ply_property& p : h.elements[size_t(face)].properties) corners = corners || p.use == ROLE_CORNERS;
  if (!corners) ply_error(r, "the face element has no vertex_indices list");
}

// The fewest bytes that the records of the header's counts take.  Binary: a
// scalar its type's size, a list at least its count; ASCII: every value at
// least one character and a separator.
unsigned long long least_body_bytes(const ply_header& h) {
  unsigned long long total = 0;
  for (const ply_element& e : h.elements) {
    unsigned long long record = 0;
    for (const ply_property& p : e.properties) {
      record += h.format == FORMAT_ASCII ? 2 : unsigned(type_bytes(p.list ? p.count_type : p.type));
    }
    unsigned long long bytes;
    if (__builtin_mul_overflow(record, (unsigned long long)e.count, &bytes) ||
        __builtin_add_overflow(total, bytes, &total)) {
      return ~0ull;
    }
  }
  return total;
}

// -------------------------------------------------------------------- body

// An integer type's value.
inline long long decode_integer(const unsigned char* p, ply_type t, bool big) {
  switch (t) {
    case PLY_INT8:
      return static_cast<int8_t>(p[0]);
    case PLY_UINT8:
      return p[0];
    case PLY_INT16:
      return static_cast<int16_t>(load_u16(p, big));
    case PLY_UINT16:
      return load_u16(p, big);
    case PLY_INT32:
      return static_cast<int32_t>(load_u32(p, big));
    default:
      return load_u32(p, big);
  }
}

inline double decode_real(const unsigned char* p, ply_type t, bool big) {
  if (t == PLY_FLOAT32) return load_f32(p, big);
  if (t == PLY_FLOAT64) return load_f64(p, big);
  return static_cast<double>(decode_integer(p, t, big));
}

// Reads the body's values, as text or as bytes.
struct body_reader {
  ply_reader* r;
  bool ascii;
  bool big;
  std::vector<unsigned char> scratch;
};

// The next n bytes: in the read buffer when they lie there, else gathered.
const unsigned char* take_gathered(body_reader* b, size_t n) {
  if (b->scratch.size() < n) b->scratch.resize(n);
  if (read_bytes(&b->r->file, b->scratch.data(), n) < n) short_file_error(b->r);
  return b->scratch.data();
}

inline const unsigned char* take(body_reader* b, size_t n) {
  text_file* f = &b->r->file;
  if (f->len - f->pos < n) return take_gathered(b, n);
  const unsigned char* p = f->buf + f->pos;
  f->pos += n;
  return p;
}

void skip_bytes(body_reader* b, unsigned long long n) {
  constexpr size_t CHUNK = size_t(1) << 16;
  while (n > 0) {
    size_t k = n < CHUNK ? size_t(n) : CHUNK;
    take(b, k);
    n -= k;
  }
}

void next_token(body_reader* b, const char** text, size_t* length) {
  if (!read_token(&b->r->file, text, length)) short_file_error(b->r);
}

// The next token's leading integer, for a count or an index: false when it
// lies beyond the range of int.
bool next_int_in_range(body_reader* b, int* value) {
  const char* text;
  size_t length;
  next_token(b, &text, &length);
  return parse_int_in_range(text, length, value);
}

double read_real(body_reader* b, ply_type t) {
  if (!b->ascii) return decode_real(take(b, size_t(type_bytes(t))), t, b->big);
  const char* text;
  size_t length;
  next_token(b, &text, &length);
  return is_integer_type(t) ? parse_int(text, length) : parse_double(text, length);
}

void skip_value(body_reader* b, ply_type t) {
  if (!b->ascii) {
    take(b, size_t(type_bytes(t)));
    return;
  }
  const char* text;
  size_t length;
  next_token(b, &text, &length);
}

constexpr size_t RECORD_PIECE = 4096;      // records a thread decodes at once
constexpr size_t WINDOW_RECORDS = 1 << 16;  // records decoded together (a copy in memory holds all)

bool has_lists(const ply_element& e) {
  for (const ply_property& p : e.properties) {
    if (p.list) return true;
  }
  return false;
}

size_t record_bytes(const ply_element& e) {
  size_t n = 0;
  for (const ply_property& p : e.properties) n += size_t(type_bytes(p.type));
  return n;
}

// A list count: a negative one, or one beyond the range of int, stops the
// run.
long long read_list_count(body_reader* b, const ply_property& p) {
  long long n;
  if (b->ascii) {
    int v;
    if (!next_int_in_range(b, &v)) ply_error(b->r, "a list whose count is out of range");
    n = v;
  } else {
    n = decode_integer(take(b, size_t(type_bytes(p.count_type))), p.count_type, b->big);
    if (n > INT_MAX) ply_error(b->r, "a list whose count is out of range");
  }
  if (n < 0) ply_error(b->r, "a list with a negative count");
  return n;
}

void skip_property(body_reader* b, const ply_property& p) {
  if (!p.list) {
    skip_value(b, p.type);
    return;
  }
  long long n = read_list_count(b, p);
  if (!b->ascii) {
    skip_bytes(b, (unsigned long long)n * unsigned(type_bytes(p.type)));
    return;
  }
  for (long long i = 0; i < n; i++) skip_value(b, p.type);
}

void skip_element(body_reader* b, const ply_element& e) {
  if (e.properties.empty()) return;
  if (!b->ascii && !has_lists(e)) {
    skip_bytes(b, (unsigned long long)e.count * record_bytes(e));
    return;
  }
  for (long long i = 0; i < e.count; i++) {
    for (const ply_property& p : e.properties) skip_property(b, p);
  }
}

// The mesh as it is built.  The vertices' positions (and normals) are kept
// as read; triangles are taken in file order and their corners registered
// with the node registry a batch at a time (make_pending_triangles).
struct ply_mesh {
  std::vector<vec> positions;  // vertex i's position
  std::vector<vec> normals;    // vertex i's normal, when the vertices have them
  bool with_normals = false;
  double min_x = 9e9, max_x = -9e9;  // the x extent of the finite positions
  node_bins bins;
  bool have_bins = false;
  node_batch batch;
  std::vector<node*> resolved;  // each vertex's node, once it is one that stands exactly at it
  std::vector<uint32_t> pending;  // the corners' vertices of triangles taken but not yet made
  int tri_count = 0;              // triangles taken (made or pending)
  int made = 0;                   // triangles made
  int left_out = 0;               // triangles with a corner whose position is not finite
  int node_count = 0;
  tri* head = nullptr;
  numbered_corners corners;  // the pending triangles' corners
};

// Every position's x counts for the node bins' extent, except positions
// that are not finite (their triangles are left out).
void measure(const vec& p, double* lo, double* hi) {
  if (!finite3(p)) return;
  if (p.x > *hi) *hi = p.x;
  if (*lo > p.x) *lo = p.x;
}

// Records of one size: as many as the read buffer holds decoded at once on
// the pool's threads, their extents measured piece by piece and then in
// order (the extent one measurement in file order gives).
void read_fixed_vertices(body_reader* b, const ply_element& e, ply_mesh* m, size_t bytes) {
  text_file* f = &b->r->file;
  long long done = 0;
  std::vector<double> piece_min, piece_max;
  while (done < e.count) {
    if ((f->len - f->pos) / bytes == 0 && !f->at_end) fill_text_file(f);
    size_t n = (f->len - f->pos) / bytes;
    const unsigned char* data = f->buf + f->pos;
    if (n == 0) {
      data = take(b, bytes);  // one record the buffer cannot hold, gathered
      n = 1;
    } else {
      if ((long long)n > e.count - done) n = size_t(e.count - done);
      if (n > WINDOW_RECORDS) n = WINDOW_RECORDS;
      f->pos += n * bytes;
    }
    m->positions.resize(size_t(done) + n);
    if (m->with_normals) m->normals.resize(size_t(done) + n);
    const size_t pieces = (n + RECORD_PIECE - 1) / RECORD_PIECE;
    piece_min.assign(pieces, 9e9);
    piece_max.assign(pieces, -9e9);
    parallel_for(pieces, 1, [&](size_t from, size_t to) {
      for (size_t piece = from; piece < to; piece++) {
        size_t end = (piece + 1) * RECORD_PIECE < n ? (piece + 1) * RECORD_PIECE : n;
        for (size_t k = piece * RECORD_PIECE; k < end; k++) {
          double v[ROLE_CORNERS + 1] = {};
          const unsigned char* p = data + k * bytes;
          for (const ply_property& q : e.properties) {
            if (q.use != ROLE_OTHER) v[q.use] = decode_real(p, q.type, b->big);
            p += type_bytes(q.type);
          }
          vec at{v[ROLE_X], v[ROLE_Y], v[ROLE_Z]};
          m->positions[size_t(done) + k] = at;
          measure(at, &piece_min[piece], &piece_max[piece]);
          if (m->with_normals) m->normals[size_t(done) + k] = vec{v[ROLE_NX], v[ROLE_NY], v[ROLE_NZ]};
        }
      }
    });
    for (size_t piece = 0; piece < pieces; piece++) {
      if (piece_max[piece] > m->max_x) m->max_x = piece_max[piece];
      if (m->min_x > piece_min[piece]) m->min_x = piece_min[piece];
    }
    done += (long long)n;
  }
}

void read_vertices(body_reader* b, const ply_element& e, ply_mesh* m, bool reserve) {
  bool roles[ROLE_CORNERS + 1] = {};
  for (const ply_property& p : e.properties) {
    if (!p.list) roles[p.use] = true;
  }
  m->with_normals = roles[ROLE_NX] && roles[ROLE_NY] && roles[ROLE_NZ];
  if (reserve) {
    m->positions.reserve(size_t(e.count));
    if (m->with_normals) m->normals.reserve(size_t(e.count));
  }
  bool fixed = !b->ascii && !has_lists(e);
  size_t bytes = fixed ? record_bytes(e) : 0;
  if (fixed && bytes > 0) {
    read_fixed_vertices(b, e, m, bytes);
    return;
  }
  for (long long i = 0; i < e.count; i++) {
    double v[ROLE_CORNERS + 1] = {};
    if (fixed) {
      const unsigned char* p = take(b, bytes);
      for (const ply_property& q : e.properties) {
        if (q.use != ROLE_OTHER) v[q.use] = decode_real(p, q.type, b->big);
        p += type_bytes(q.type);
      }
    } else {
      for (const ply_property& q : e.properties) {
        if (q.list || q.use == ROLE_OTHER) {
          skip_property(b, q);
        } else {
          v[q.use] = read_real(b, q.type);
        }
      }
    }
    vec at{v[ROLE_X], v[ROLE_Y], v[ROLE_Z]};
    m->positions.push_back(at);
    measure(at, &m->min_x, &m->max_x);
    if (m->with_normals) m->normals.push_back(vec{v[ROLE_NX], v[ROLE_NY], v[ROLE_NZ]});
  }
}

// Triangles taken before they are made: about this many at once.
constexpr size_t PENDING_TRIANGLES = size_t(1) << 17;

// Makes the pending triangles.  Their corners are registered as
// add_to_nodes_list, called corner after corner, triangle after triangle,
// would register them, the order in which the STL, RAW and OBJ readers
// register theirs (a vertex is a corner's position, as an OBJ vertex line
// is: the registry merges what lies within its tolerance, and a vertex that
// no triangle uses is no node).  A corner whose vertex has a node that
// stands exactly at it takes that node without a lookup.  Each corner keeps
// its own vertex's normal.
void make_pending_triangles(ply_mesh* m) {
  const size_t count = m->pending.size() / 3;
  if (count == 0) return;
  numbered_corners& c = m->corners;
  c.positions = m->positions.data();
  c.resolved = m->resolved.data();
  c.vertex = m->pending.data();
  c.count = m->pending.size();
  // The triangles' pages touched on the threads, before any node is taken
  // (so that the room reserved is the triangles' own).  Only triangles that
  // were read count: a header's counts could promise far more than the
  // file's bytes make.
  arena_reserve(count * sizeof(read_tri));
  read_tri* tris = new_tris(count);
  if (m->with_normals) {
    for (size_t t = 0; t < count; t++) tris[t].normal = static_cast<vec*>(arena_alloc(3 * sizeof(vec)));
  }
  take_resolved_corners(&c, &m->bins);
  register_open_corners(&c, &m->batch, &m->bins, m->node_count);
  const int base = m->made;
  tri* before = m->head;
  parallel_for(count, RECORD_PIECE, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      tri* t = &tris[i];
      t->index = base + int(i);
      for (int k = 0; k < 3; k++) t->nodes[k] = c.corner_node[3 * i + size_t(k)];
      if (m->with_normals) {
        for (int k = 0; k < 3; k++) t->normal[k] = m->normals[m->pending[3 * i + size_t(k)]];
        t->has_normals = 1;
      }
      t->next = i == 0 ? before : &tris[i - 1];
    }
  });
#if TARVO_CONN
  attach_corners(tris, count);
#endif
  m->head = &tris[count - 1];
  m->made += int(count);
  m->pending.clear();
}

// Can a triangle use vertex v?  Not when its position is not finite.
inline bool usable(const ply_mesh* m, long long v) { return finite3(m->positions[size_t(v)]); }

// Takes the triangle (a, b, c) of vertex numbers that name vertices.
void add_triangle(ply_mesh* m, long long a, long long b, long long c) {
  if (!usable(m, a) || !usable(m, b) || !usable(m, c)) {
    m->left_out++;
    return;
  }
  m->pending.push_back(uint32_t(a));
  m->pending.push_back(uint32_t(b));
  m->pending.push_back(uint32_t(c));
  m->tri_count++;
  if (m->tri_count % 5000 == 0) std::fputc('.', stderr);
  if (m->pending.size() >= 3 * PENDING_TRIANGLES) make_pending_triangles(m);
}

// A vertex index: one that names no vertex (in ASCII also one beyond the
// range of int) stops the run.
long long read_vertex_index(body_reader* b, const ply_property& p, const unsigned char* bytes, long long vertices) {
  long long v;
  if (bytes) {
    v = decode_integer(bytes, p.type, b->big);
  } else {
    int number;
    if (!next_int_in_range(b, &number)) ply_error(b->r, "node index in file is out of range");
    v = number;
  }
  if (v < 0 || v >= vertices) ply_error(b->r, "node index in file is out of range");
  return v;
}

// One face's list: the fan of its corners.
void read_face(body_reader* b, const ply_property& p, ply_mesh* m) {
  long long n = read_list_count(b, p);
  long long vertices = (long long)m->positions.size();
  long long first = 0, previous = 0;
  constexpr long long BATCH = 64;
  int size = type_bytes(p.type);
  for (long long i = 0; i < n;) {
    long long k = n - i < BATCH ? n - i : BATCH;
    const unsigned char* bytes = b->ascii ? nullptr : take(b, size_t(k * size));
    for (long long j = 0; j < k; j++, i++) {
      long long v = read_vertex_index(b, p, bytes ? bytes + j * size : nullptr, vertices);
      if (i == 0) {
        first = v;
      } else if (i >= 2) {
        add_triangle(m, first, previous, v);
      }
      previous = v;
    }
  }
}

// Binary faces whose one property is the corner list: the records that the
// read buffer holds whole are found one after the other (by their counts),
// then their corners are checked, and the triangles they take counted and
// written to the pending ones, on the pool's threads.  A record the buffer
// cannot hold, cut short by the end of the file, with a count out of range
// or with a corner that names no vertex, is read by read_face.
void read_list_faces(body_reader* b, const ply_element& e, ply_mesh* m) {
  const ply_property& p = e.properties[0];
  text_file* f = &b->r->file;
  const size_t count_bytes = size_t(type_bytes(p.count_type)), index_bytes = size_t(type_bytes(p.type));
  const long long vertices = (long long)m->positions.size();
  std::vector<size_t> at;          // each record's place in the window
  std::vector<long long> corners;  // each record's count
  std::vector<size_t> kept;        // triangles each record gives, then those before it
  std::vector<uint8_t> bad;        // a corner of the record names no vertex
  long long done = 0;
  bool filled = false;
  while (done < e.count) {
    if (!f->at_end && f->len - f->pos < f->capacity / 2) fill_text_file(f);
    const unsigned char* data = f->buf + f->pos;
    const size_t bytes = f->len - f->pos;
    at.clear();
    corners.clear();
    size_t q = 0;
    bool stopped = false;  // by a count that read_face stops the run for
    while (done + (long long)at.size() < e.count && at.size() < WINDOW_RECORDS && bytes - q >= count_bytes) {
      long long n = decode_integer(data + q, p.count_type, b->big);
      if (n < 0 || n > INT_MAX) {
        stopped = true;
        break;
      }
      if ((unsigned long long)n > (bytes - q - count_bytes) / index_bytes) break;
      at.push_back(q);
      corners.push_back(n);
      q += count_bytes + size_t(n) * index_bytes;
    }
    if (at.empty()) {
      if (!stopped && !f->at_end && !filled) {
        fill_text_file(f);
        filled = true;
        continue;
      }
      read_face(b, p, m);  // stops the run for a count out of range
      done++;
      filled = false;
      continue;
    }
    filled = false;
    const size_t faces = at.size();
    kept.assign(faces + 1, 0);
    bad.assign(faces, 0);
    parallel_for(faces, RECORD_PIECE, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; k++) {
        const unsigned char* list = data + at[k] + count_bytes;
        long long v0 = 0, previous = 0;
        size_t tris = 0;
        for (long long i = 0; i < corners[k]; i++) {
          long long v = decode_integer(list + size_t(i) * index_bytes, p.type, b->big);
          if (v < 0 || v >= vertices) {
            bad[k] = 1;
            break;
          }
          if (i == 0) {
            v0 = v;
          } else if (i >= 2 && usable(m, v0) && usable(m, previous) && usable(m, v)) {
            tris++;
          }
          previous = v;
        }
        kept[k + 1] = tris;
      }
    });
    // The records before the first bad one are taken here.
    size_t whole = faces;
    for (size_t k = 0; k < faces; k++) {
      if (bad[k]) {
        whole = k;
        break;
      }
    }
    size_t fan = 0;  // triangles of the records taken
    for (size_t k = 0; k < whole; k++) {
      kept[k + 1] += kept[k];
      fan += size_t(corners[k] > 2 ? corners[k] - 2 : 0);
    }
    const size_t taken = kept[whole];
    const size_t first = m->pending.size();
    m->pending.resize(first + 3 * taken);
    parallel_for(whole, RECORD_PIECE, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; k++) {
        const unsigned char* list = data + at[k] + count_bytes;
        uint32_t* out = m->pending.data() + first + 3 * kept[k];
        long long v0 = 0, previous = 0;
        for (long long i = 0; i < corners[k]; i++) {
          long long v = decode_integer(list + size_t(i) * index_bytes, p.type, b->big);
          if (i == 0) {
            v0 = v;
          } else if (i >= 2 && usable(m, v0) && usable(m, previous) && usable(m, v)) {
            *out++ = uint32_t(v0);
            *out++ = uint32_t(previous);
            *out++ = uint32_t(v);
          }
          previous = v;
        }
      }
    });
    for (size_t t = 1; t <= taken; t++) {
      if ((m->tri_count + int(t)) % 5000 == 0) std::fputc('.', stderr);
    }
    m->tri_count += int(taken);
    m->left_out += int(fan - taken);
    f->pos += whole < faces ? at[whole] : q;
    done += (long long)whole;
    if (m->pending.size() >= 3 * PENDING_TRIANGLES) make_pending_triangles(m);
    if (whole < faces) {
      read_face(b, p, m);  // stops the run at the corner that names no vertex
      done++;
    }
  }
}

void read_faces(body_reader* b, const ply_element& e, ply_mesh* m) {
  // The node bins over the x extent of the vertices; a closed mesh has
  // about as many nodes as vertices, or fewer.
  init_node_bins(&m->bins, m->min_x, m->max_x, m->positions.size());
  m->have_bins = true;
  m->resolved.assign(m->positions.size(), nullptr);
  if (!b->ascii && e.properties.size() == 1 && e.properties[0].use == ROLE_CORNERS) {
    read_list_faces(b, e, m);
  } else {
    for (long long i = 0; i < e.count; i++) {
      for (const ply_property& p : e.properties) {
        if (p.use == ROLE_CORNERS) {
          read_face(b, p, m);
        } else {
          skip_property(b, p);
        }
      }
    }
  }
  make_pending_triangles(m);
}

}  // namespace

tri* read_ply(const char* name) {
  ply_reader r;
  r.name = name;
  if (!open_text_file(&r.file, name)) cannot_open_exit(name);
  std::fprintf(stderr, "Opening file %s...", name);
  read_header(&r);
  const ply_header& h = r.header;

  // Room is reserved for the counts only when the file is known to hold
  // at least the bytes they need.
  unsigned long long size;
  bool reserve = false;
  if (text_file_size(&r.file, &size)) {
    unsigned long long body = size > h.bytes ? size - h.bytes : 0;
    unsigned long long least = least_body_bytes(h);
    // (an ASCII file needs no separator after its last value)
    if (h.format == FORMAT_ASCII && least > 0) least--;
    if (least > body) ply_error(&r, "the file is too short for the element counts of its header");
    reserve = true;
  }

  body_reader b{&r, h.format == FORMAT_ASCII, h.format == FORMAT_BIG, {}};
  ply_mesh m;
  for (const ply_element& e : h.elements) {
    if (e.kind == ELEMENT_VERTEX) {
      read_vertices(&b, e, &m, reserve);
    } else if (e.kind == ELEMENT_FACE) {
      read_faces(&b, e, &m);
    } else {
      skip_element(&b, e);
    }
  }
  if (m.have_bins) free_node_bins(&m.bins);
  finish_reading(&r.file, name, m.tri_count);
  report_left_out(m.left_out);
  return m.head;
}
