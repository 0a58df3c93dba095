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
#include <cmath>
#include <cstdio>
#include <vector>

#include "obj_lines.h"

namespace {

// Stops the run for a face that names no vertex read so far (unless the
// file could not be read to its end, which is what happened then).
[[noreturn]] void bad_reference_exit(const text_file* f, const char* name, const char* what) {
  if (f->failed) read_error_exit(name);
  std::fprintf(stderr, "ERROR (read_obj): node index in file is %s\nQuitting.", what);
  end_program(STATUS_ERROR);
}

void open_or_exit(text_file* f, const char* name) {
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

// What the prescan learnt: the vertex positions in file order, and for each
// whether its three numbers lay on its own line.
struct obj_prescan {
  vec mn, mx;
  bool has_normals = false;
  std::vector<vec> positions;
  std::vector<bool> in_line;
};

void prescan_obj(const char* name, obj_prescan* scan) {
  text_file f;
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  scan->mn = vec{9.999e9, 9.999e9, 9.999e9};
  scan->mx = vec{-9.999e9, -9.999e9, -9.999e9};
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c != 'v') {
      skip_rest_of_line(&f, c);
      continue;
    }
    int c2 = read_char(&f);
    if (c2 == END_OF_FILE) break;
    if (is_space(c2)) {
      bool in_line;
      vec p = read_vertex_line(&f, &in_line);
      update_minmax(p, scan->mn, scan->mx);
      if (scan->positions.size() % 5000 == 0) std::fputc('.', stderr);
      scan->positions.push_back(p);
      scan->in_line.push_back(in_line);
    } else {
      if (c2 == 'n') scan->has_normals = true;
      skip_line(&f);
    }
  }
  std::fputc('\n', stderr);
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);
}

// The vertex and normal lines the building pass has read, and for each
// vertex the node it resolved to when that node stands exactly at the
// vertex's position.  Such a node is what every later lookup of the position
// returns: a newer node in the same bin within tolerance of the position
// would have been within tolerance of this node as well, and so would never
// have been created.  (A position with a coordinate that is not finite is
// within tolerance of nothing, itself included: each lookup makes a node.)
struct obj_store {
  std::vector<vec> positions;  // the first `vertices` entries are read
  size_t vertices = 0;
  std::vector<node*> resolved;
  std::vector<vec> normals;
};

node* vertex_node(obj_store& s, int vertex, tri* t, int corner, int& node_count, node_bins* bins) {
  size_t k = size_t(vertex - 1);
  node* n = s.resolved[k];
  if (n) {
#if TARVO_FUZZ
    check_node_lookup(bins, s.positions[k], n);
#endif
#if TARVO_CONN
    add_conn_tri(n, t, corner);
#endif
    return n;
  }
  const vec& p = s.positions[k];
  n = add_to_nodes_list(t, node_count, corner, p, bins);
  bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  if (finite && n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z) s.resolved[k] = n;
  return n;
}

// The absolute number of a reference among `count` lines read so far: a
// negative one counts back from the last (-1 is the last); 0 stays 0.
long long absolute_number(int number, size_t count) {
  return number < 0 ? (long long)count + 1 + number : number;
}

// Sets the corner normals of t from the normal numbers (absolute), each
// given for the reference that went to corner `corner_of[i]`; a number that
// names no normal read so far leaves the triangle without normals.
void set_face_normals(tri* t, const obj_store& s, const long long number[3], const int corner_of[3]) {
  for (int i = 0; i < 3; i++) {
    if (number[i] < 1 || (unsigned long long)number[i] > s.normals.size()) return;
  }
  vec* nv = tri_normals(t);
  for (int i = 0; i < 3; i++) nv[corner_of[i]] = s.normals[size_t(number[i] - 1)];
  t->has_normals = 1;
}

}  // namespace

tri* read_obj(const char* name, int reverse) {
  obj_prescan scan;
  prescan_obj(name, &scan);

  // The prescan's positions are kept: while the building pass meets the
  // same lines as the prescan did, its k-th vertex line is the prescan's.
  // The passes differ only where a face or normal line is short and takes
  // tokens from the lines after it; from there on every vertex is read again.
  size_t prescanned = scan.positions.size();
  obj_store store;
  store.positions.swap(scan.positions);
  store.resolved.assign(prescanned, nullptr);
  if (scan.has_normals) store.normals.reserve(prescanned);
  bool in_step = true;
  bool has_normals = scan.has_normals;
  node_bins bins;
  init_node_bins(&bins, scan.mn.x, scan.mx.x, prescanned);

  text_file f;
  open_or_exit(&f, name);
  std::fprintf(stderr, "Opening file %s...", name);
  int tri_count = 0;
  int node_count = 0;
  tri* head = nullptr;
  std::vector<face_ref> refs;  // the corners of the current face
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == 'v') {
      int c2 = read_char(&f);
      if (c2 == END_OF_FILE) break;
      bool in_line;
      if (is_space(c2)) {
        size_t k = store.vertices++;
        if (in_step && k < prescanned && scan.in_line[k]) {
          skip_line(&f);
        } else {
          vec p = read_vertex_line(&f, &in_line);
          if (k < prescanned) {
            store.positions[k] = p;
          } else {
            store.positions.push_back(p);
            store.resolved.push_back(nullptr);
          }
        }
      } else if (c2 == 'n') {
        has_normals = true;
        store.normals.push_back(read_vertex_line(&f, &in_line));
        if (!in_line) in_step = false;
      } else {
        skip_line(&f);
      }
      continue;
    }
    if (c != 'f') {
      skip_rest_of_line(&f, c);
      continue;
    }

    // A face: its corners c1 ... cn make the triangles (c1, c2, c3),
    // (c1, c3, c4), ..., each read as a face of those three references.
    refs.resize(3);
    bool in_line;
    read_face_refs(&f, refs.data(), &in_line);
    if (!in_line) in_step = false;
    // Most faces are triangles whose line ends right after the third reference.
    bool line_ends = f.pos < f.len && f.buf[f.pos] == '\n';
    if (!line_ends) read_more_corners(&f, &refs);
    for (size_t j = 1; j + 1 < refs.size(); j++) {
      const face_ref* ref[3] = {&refs[0], &refs[j], &refs[j + 1]};
      tri* t = new_tri();
      t->index = tri_count;
      int corner_of[3];
      long long vertex[3];
      for (int i = 0; i < 3; i++) {
        if (ref[i]->vertex == 0) bad_reference_exit(&f, name, "<1");
        vertex[i] = absolute_number(ref[i]->vertex, store.vertices);
        if (vertex[i] < 1 || (unsigned long long)vertex[i] > store.vertices) {
          bad_reference_exit(&f, name, "out of range");
        }
        corner_of[i] = reverse ? 2 - i : i;
        t->nodes[corner_of[i]] = vertex_node(store, int(vertex[i]), t, corner_of[i], node_count, &bins);
      }
      if (ref[0]->names_normal && ref[1]->names_normal && ref[2]->names_normal) {
        long long number[3];
        for (int i = 0; i < 3; i++) number[i] = absolute_number(ref[i]->normal, store.normals.size());
        set_face_normals(t, store, number, corner_of);
      } else if (has_normals) {
        set_face_normals(t, store, vertex, corner_of);
      }
      has_normals = false;
      tri_count++;
      t->next = head;
      head = t;
      if (tri_count % 5000 == 0) std::fputc('.', stderr);
    }
    if (line_ends) {
      skip_line_feeds(&f);
    } else {
      skip_line(&f);
    }
  }
  free_node_bins(&bins);
  finish_reading(&f, name, tri_count);
  return head;
}
