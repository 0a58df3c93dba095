// The Wavefront OBJ reader: a prescan that counts the vertex lines and
// measures their x extent for the node bins, then a building pass that keeps
// the vertex and normal lines and turns every face into a triangle.
//
// A line's first character decides: "v" and white space is a vertex, "vn" a
// normal, "f" a face, anything else is skipped.  A face of n corners is the
// fan of n - 2 triangles around its first corner; a negative reference
// counts back from the last vertex (or normal) read.  A triangle's corner
// takes the normal its reference names after a second slash ("7//3") when
// all three references name one; otherwise, while a "vn" line has come
// since the previous triangle, the normal numbered like its vertex.
//
// Both passes read the file in windows whose blocks are parsed on the
// pool's threads (text_blocks.h).  The building pass then goes through each
// window's lines in order (the numbers of the vertices and normals read so
// far decide what a face names, and the first bad reference stops the run
// at its place), and registers the window's corners at once (node_batch.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "node_batch.h"
#include "obj_lines.h"
#include "program.h"
#include "text.h"
#include "threads.h"

namespace {

// Stops the run for a face that names no vertex read so far (unless the
// file could not be read to its end, which is what happened then).
[[noreturn]] void bad_reference_exit(const text_file* f, const char* name, const char* what) {
  if (f->failed) read_error_exit(name);
  std::fprintf(stderr, "ERROR (read_obj): node index in file is %s\nQuitting.", what);
  end_program(STATUS_ERROR);
}

// Windows of a megabyte: the faces of a window and their corners take
// about seven times as much memory.
constexpr size_t WINDOW_BYTES = size_t(512) << 10;

void open_or_exit(text_file* f, const char* name) {
  set_text_file_buffer(f, WINDOW_BYTES);
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

// ------------------------------------------------------------- prescan

// The vertex lines' x values (the first few of a block one by one, the rest
// as an extent), and the normal and face lines counted.
struct prescan_records {
  struct mark_type {
    size_t vertices, normals, faces;
  };
  size_t vertices = 0, normals = 0, faces = 0;
  double first[TEXT_SYNC_POINTS];
  double min_x = 9.999e9, max_x = -9.999e9;
  void clear() {
    vertices = normals = faces = 0;
    min_x = 9.999e9;
    max_x = -9.999e9;
  }
  mark_type mark() const { return mark_type{vertices, normals, faces}; }
  void add_vertex(double x) {
    if (vertices < TEXT_SYNC_POINTS) {
      first[vertices] = x;
    } else {
      if (x > max_x) max_x = x;
      if (min_x > x) min_x = x;
    }
    vertices++;
  }
};

size_t parse_prescan_line(const text_window& w, size_t p, prescan_records& out) {
  int c = w.data[p];
  if (c != 'v') {
    size_t q = skip_rest_of_line_at(w, p);
    if (c == 'f' && q != RECORD_CUT) out.faces++;
    return q;
  }
  if (p + 1 == w.size) return w.last ? w.size : RECORD_CUT;  // "v" at the end: the pass is over
  int c2 = w.data[p + 1];
  if (is_space(c2)) {
    double v[3];
    size_t q = scan_vertex_line_at(w, p + 2, v);
    if (q != RECORD_CUT) out.add_vertex(v[0]);
    return q;
  }
  size_t q = skip_line_at(w, p + 2);
  if (c2 == 'n' && q != RECORD_CUT) out.normals++;
  return q;
}

void prescan_one_line(text_file* f, prescan_records& out) {
  int c = read_char(f);
  if (c == END_OF_FILE) return;
  if (c != 'v') {
    skip_rest_of_line(f, c);
    if (c == 'f') out.faces++;
    return;
  }
  int c2 = read_char(f);
  if (c2 == END_OF_FILE) return;
  if (is_space(c2)) {
    bool in_line;
    out.add_vertex(read_vertex_line(f, &in_line).x);
  } else {
    if (c2 == 'n') out.normals++;
    skip_line(f);
  }
}

struct obj_prescan {
  double min_x = 9.999e9, max_x = -9.999e9;
  bool has_normals = false;
  size_t vertices = 0;
  size_t faces = 0;
};

void prescan_obj(const char* name, obj_prescan* scan) {
  text_file f;
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  read_text_blocks<prescan_records>(
      &f, parse_prescan_line, prescan_one_line, [&](const std::vector<text_piece<prescan_records>>& pieces) {
        for (const text_piece<prescan_records>& piece : pieces) {
          const prescan_records& r = *piece.out;
          for (size_t i = piece.from.vertices; i < r.vertices && i < size_t(TEXT_SYNC_POINTS); i++) {
            if (r.first[i] > scan->max_x) scan->max_x = r.first[i];
            if (scan->min_x > r.first[i]) scan->min_x = r.first[i];
          }
          if (r.max_x > scan->max_x) scan->max_x = r.max_x;
          if (scan->min_x > r.min_x) scan->min_x = r.min_x;
          // A dot before each vertex whose number is a multiple of 5000.
          size_t n = r.vertices - piece.from.vertices;
          size_t dots = (scan->vertices + n + 4999) / 5000 - (scan->vertices + 4999) / 5000;
          for (size_t i = 0; i < dots; i++) std::fputc('.', stderr);
          scan->vertices += n;
          if (r.normals > piece.from.normals) scan->has_normals = true;
          scan->faces += r.faces - piece.from.faces;
        }
      });
  std::fputc('\n', stderr);
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);
}

// ------------------------------------------------------- building pass

enum obj_item : uint8_t { ITEM_VERTEX, ITEM_NORMAL, ITEM_FACE };

// The vertex, normal and face lines of a block, in file order.
struct obj_records {
  struct mark_type {
    size_t items, vertices, normals, faces, refs;
  };
  std::vector<uint8_t> items;
  std::vector<vec> vertices;
  std::vector<vec> normals;
  std::vector<uint32_t> face_refs;  // each face's number of references
  std::vector<face_ref> refs;       // the references of every face, face after face
  std::vector<face_ref> scratch;
  void clear() {
    items.clear();
    vertices.clear();
    normals.clear();
    face_refs.clear();
    refs.clear();
  }
  mark_type mark() const { return mark_type{items.size(), vertices.size(), normals.size(), face_refs.size(), refs.size()}; }
  void add_face() {
    if (scratch.size() >= UINT32_MAX) throw std::bad_alloc();
    items.push_back(ITEM_FACE);
    face_refs.push_back(uint32_t(scratch.size()));
    refs.insert(refs.end(), scratch.begin(), scratch.end());
  }
};

size_t parse_building_line(const text_window& w, size_t p, obj_records& out) {
  int c = w.data[p];
  if (c == 'v') {
    if (p + 1 == w.size) return w.last ? w.size : RECORD_CUT;  // "v" at the end: the pass is over
    int c2 = w.data[p + 1];
    if (!is_space(c2) && c2 != 'n') return skip_line_at(w, p + 2);
    double v[3];
    size_t q = scan_vertex_line_at(w, p + 2, v);
    if (q == RECORD_CUT) return RECORD_CUT;
    out.items.push_back(c2 == 'n' ? ITEM_NORMAL : ITEM_VERTEX);
    (c2 == 'n' ? out.normals : out.vertices).push_back(vec{v[0], v[1], v[2]});
    return q;
  }
  if (c != 'f') return skip_rest_of_line_at(w, p);
  size_t q = scan_face_at(w, p + 1, &out.scratch);
  if (q != RECORD_CUT) out.add_face();
  return q;
}

void build_one_line(text_file* f, obj_records& out) {
  int c = read_char(f);
  if (c == END_OF_FILE) return;
  if (c == 'v') {
    int c2 = read_char(f);
    if (c2 == END_OF_FILE) return;
    if (!is_space(c2) && c2 != 'n') {
      skip_line(f);
      return;
    }
    bool in_line;
    vec v = read_vertex_line(f, &in_line);
    out.items.push_back(c2 == 'n' ? ITEM_NORMAL : ITEM_VERTEX);
    (c2 == 'n' ? out.normals : out.vertices).push_back(v);
    return;
  }
  if (c != 'f') {
    skip_rest_of_line(f, c);
    return;
  }
  out.scratch.resize(3);
  bool in_line;
  read_face_refs(f, out.scratch.data(), &in_line);
  bool line_ends = f->pos < f->len && f->buf[f->pos] == '\n';
  if (!line_ends) read_more_corners(f, &out.scratch);
  out.add_face();
  if (line_ends) {
    skip_line_feeds(f);
  } else {
    skip_line(f);
  }
}

// A triangle as the faces give it: its vertices in the order of its
// references (the order in which they are looked up) and the corner each
// goes to, and its normals' numbers by corner (0: none).
struct obj_triangle {
  uint32_t vertex[3];  // counted from 0
  uint32_t normal[3];  // counted from 1, 0 when the triangle has no normals
};
static_assert(sizeof(obj_triangle) == 6 * sizeof(uint32_t), "the triangles' vertices are every sixth numbers");

// The absolute number of a reference among `count` lines read so far: a
// negative one counts back from the last (-1 is the last); 0 stays 0.
long long absolute_number(int number, size_t count) {
  return number < 0 ? (long long)count + 1 + number : number;
}

// What one piece of a window holds, and where its lines stand in the file.
struct piece_count {
  size_t vertices = 0, normals = 0, triangles = 0;
  bool faces = false;         // it has a face
  bool normal_after = false;  // a normal line after its last face (or anywhere, without faces)
  // Before the piece: the lines and triangles of the file (triangles of
  // this window), and the has-normals flag.
  size_t vertices_before = 0, normals_before = 0, triangles_before = 0;
  bool flag_before = false;
  // The first bad reference in the piece: its triangle (counted in the
  // window), the corner, the message.
  size_t bad_triangle = SIZE_MAX;
  int bad_corner = 0;
  const char* bad = nullptr;
};

// What the building pass keeps from window to window.
struct building_pass {
  const char* name;
  text_file* file;
  bool reverse;
  node_bins* bins;
  node_batch batch;
  std::vector<vec> positions;  // every vertex line read so far
  std::vector<node*> resolved;  // each vertex's node, once it is one that stands exactly at it
  std::vector<vec> normals;
  bool has_normals;
  int tri_count = 0;
  int node_count = 0;
  tri* head = nullptr;
  // Scratch of one window.
  std::vector<obj_triangle> tris;
  int corners_of_last = 3;  // less than 3 when a bad reference stopped the window
  std::vector<piece_count> counts;
  numbered_corners corners;  // by triangle and reference
};

constexpr size_t CORNER_PIECE = 4096;

// Turns the face references of one piece into triangles at their places.
void take_faces(building_pass* b, const obj_records& r, const obj_records::mark_type& from, piece_count* c) {
  size_t vertices = c->vertices_before, normals = c->normals_before, t = c->triangles_before;
  bool flag = c->flag_before;
  size_t face = from.faces, ref = from.refs;
  for (size_t i = from.items; i < r.items.size(); i++) {
    if (r.items[i] == ITEM_VERTEX) {
      vertices++;
      continue;
    }
    if (r.items[i] == ITEM_NORMAL) {
      normals++;
      flag = true;
      continue;
    }
    // A face: its corners c1 ... cn make the triangles (c1, c2, c3),
    // (c1, c3, c4), ..., each read as a face of those three references.
    const face_ref* refs = &r.refs[ref];
    size_t n = r.face_refs[face++];
    ref += n;
    for (size_t j = 1; j + 1 < n; j++, t++) {
      const face_ref* f[3] = {&refs[0], &refs[j], &refs[j + 1]};
      obj_triangle& o = b->tris[t];
      long long vertex_number[3];
      for (int k = 0; k < 3; k++) {
        vertex_number[k] = absolute_number(f[k]->vertex, vertices);
        const char* error = nullptr;
        if (f[k]->out_of_range) {
          error = "out of range";
        } else if (f[k]->vertex == 0) {
          error = "<1";
        } else if (vertex_number[k] < 1 || (unsigned long long)vertex_number[k] > vertices) {
          error = "out of range";
        }
        if (error) {
          c->bad_triangle = t;
          c->bad_corner = k;
          c->bad = error;
          return;
        }
        o.vertex[k] = uint32_t(vertex_number[k] - 1);
      }
      // The normals, by corner; a number that names no normal read so far
      // leaves the triangle without normals.
      long long normal_number[3] = {0, 0, 0};
      bool with_normals = false;
      if (f[0]->names_normal && f[1]->names_normal && f[2]->names_normal) {
        for (int k = 0; k < 3; k++) normal_number[k] = absolute_number(f[k]->normal, normals);
        with_normals = true;
      } else if (flag) {
        for (int k = 0; k < 3; k++) normal_number[k] = vertex_number[k];
        with_normals = true;
      }
      for (int k = 0; k < 3; k++) {
        if (normal_number[k] < 1 || (unsigned long long)normal_number[k] > normals) with_normals = false;
      }
      for (int k = 0; k < 3; k++) o.normal[b->reverse ? 2 - k : k] = with_normals ? uint32_t(normal_number[k]) : 0;
      flag = false;
    }
  }
}

// Goes through one window's lines in order: vertices and normals are kept,
// every face becomes its triangles' references.  The pieces are counted,
// the counts added up in order (what a face names depends on the lines
// before it), and then each piece is taken on the pool's threads.  A
// reference that names no vertex stops the window: it returns the error,
// the last triangle then holding only the corners before that reference
// (corners_of_last); else null.  The dots of the triangles before it are
// printed.
const char* take_lines(building_pass* b, const std::vector<text_piece<obj_records>>& pieces) {
  std::vector<piece_count>& counts = b->counts;
  counts.assign(pieces.size(), piece_count());
  const bool few = pieces.size() < 4;
  parallel_for(pieces.size(), few ? pieces.size() : 1, [&](size_t from, size_t to) {
    for (size_t p = from; p < to; p++) {
      const obj_records& r = *pieces[p].out;
      const obj_records::mark_type& m = pieces[p].from;
      piece_count& c = counts[p];
      c.vertices = r.vertices.size() - m.vertices;
      c.normals = r.normals.size() - m.normals;
      for (size_t f = m.faces; f < r.face_refs.size(); f++) c.triangles += r.face_refs[f] >= 2 ? r.face_refs[f] - 2 : 0;
      for (size_t i = r.items.size(); i-- > m.items;) {
        if (r.items[i] == ITEM_FACE) {
          c.faces = true;
          break;
        }
        if (r.items[i] == ITEM_NORMAL) c.normal_after = true;
      }
    }
  });
  size_t vertices = b->positions.size(), normals = b->normals.size(), triangles = 0;
  bool flag = b->has_normals;
  for (piece_count& c : counts) {
    c.vertices_before = vertices;
    c.normals_before = normals;
    c.triangles_before = triangles;
    c.flag_before = flag;
    vertices += c.vertices;
    normals += c.normals;
    triangles += c.triangles;
    flag = c.normal_after || (flag && !c.faces);
  }
  b->has_normals = flag;
  b->tris.resize(triangles);
  b->positions.resize(vertices);
  b->resolved.resize(vertices, nullptr);
  b->normals.resize(normals);
  parallel_for(pieces.size(), few ? pieces.size() : 1, [&](size_t from, size_t to) {
    for (size_t p = from; p < to; p++) {
      const obj_records& r = *pieces[p].out;
      const obj_records::mark_type& m = pieces[p].from;
      piece_count& c = counts[p];
      std::copy(r.vertices.begin() + long(m.vertices), r.vertices.end(),
                b->positions.begin() + long(c.vertices_before));
      std::copy(r.normals.begin() + long(m.normals), r.normals.end(), b->normals.begin() + long(c.normals_before));
      take_faces(b, r, m, &c);
    }
  });
  // The first bad reference, if any, cuts the window short.
  const char* error = nullptr;
  b->corners_of_last = 3;
  for (const piece_count& c : counts) {
    if (c.bad) {
      error = c.bad;
      b->tris.resize(c.bad_triangle + 1);
      b->corners_of_last = c.bad_corner;
      triangles = c.bad_triangle;
      break;
    }
  }
  for (size_t t = 1; t <= triangles; t++) {
    if ((b->tri_count + int(t)) % 5000 == 0) std::fputc('.', stderr);
  }
  return error;
}

// Registers the corners of the window's triangles and makes the triangles
// (a last one that a bad reference stopped is made only as far as its
// corners go, and not put in the list).
void make_window_triangles(building_pass* b) {
  const size_t count = b->tris.size();
  if (count == 0) return;
  const size_t corners = 3 * (count - 1) + size_t(b->corners_of_last);
  const size_t whole = b->corners_of_last == 3 ? count : count - 1;
  // The corners whose vertex has a node already, and the others.
  numbered_corners& c = b->corners;
  c.positions = b->positions.data();
  c.resolved = b->resolved.data();
  c.vertex = b->tris[0].vertex;
  c.stride = sizeof(obj_triangle) / sizeof(uint32_t);
  c.count = corners;
  take_resolved_corners(&c, b->bins);
  register_open_corners(&c, &b->batch, b->bins, b->node_count);

  // The triangles.
  read_tri* tris = new_tris(count);
  for (size_t i = 0; i < whole; i++) {
    if (b->tris[i].normal[0]) tris[i].normal = static_cast<vec*>(arena_alloc(3 * sizeof(vec)));
  }
  const int base = b->tri_count;
  tri* before = b->head;
  parallel_for(count, CORNER_PIECE, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; i++) {
      const obj_triangle& o = b->tris[i];
      tri* t = &tris[i];
      t->index = base + int(i);
      for (size_t k = 0; k < 3 && 3 * i + k < corners; k++) {
        t->nodes[b->reverse ? 2 - k : k] = c.corner_node[3 * i + k];
      }
      if (i == whole) continue;  // cut short: in no list
      if (o.normal[0]) {
        for (int k = 0; k < 3; k++) t->normal[k] = b->normals[o.normal[k] - 1];
        t->has_normals = 1;
      }
      t->next = i == 0 ? before : &tris[i - 1];
    }
  });
#if TARVO_CONN
  // Each corner attached in the order of its references.
  for (size_t i = 0; i < corners; i++) {
    int corner = b->reverse ? 2 - int(i % 3) : int(i % 3);
    add_conn_tri(tris[i / 3].nodes[corner], &tris[i / 3], corner);
  }
#endif
  if (whole > 0) b->head = &tris[whole - 1];
  b->tri_count += int(whole);
}

}  // namespace

tri* read_obj(const char* name, int reverse) {
  obj_prescan scan;
  prescan_obj(name, &scan);

  node_bins bins;
  init_node_bins(&bins, scan.min_x, scan.max_x, scan.vertices);
  arena_reserve(scan.faces * sizeof(read_tri) + scan.vertices * sizeof(node));

  text_file f;
  open_or_exit(&f, name);
  std::fprintf(stderr, "Opening file %s...", name);
  building_pass b;
  b.name = name;
  b.file = &f;
  b.reverse = reverse != 0;
  b.bins = &bins;
  b.has_normals = scan.has_normals;
  b.positions.reserve(scan.vertices);
  b.resolved.reserve(scan.vertices);
  if (scan.has_normals) b.normals.reserve(scan.vertices);
  read_text_blocks<obj_records>(&f, parse_building_line, build_one_line,
                                [&](const std::vector<text_piece<obj_records>>& pieces) {
                                  const char* error = take_lines(&b, pieces);
                                  make_window_triangles(&b);
                                  if (error) bad_reference_exit(&f, name, error);
                                });
  free_node_bins(&bins);
  finish_reading(&f, name, b.tri_count);
  return b.head;
}
