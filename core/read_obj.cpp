// The Wavefront OBJ reader: a prescan that counts the vertex lines and
// measures their x extent for the node bins, then a building pass that keeps
// the vertex and normal lines and turns every face into a triangle.
//
// A line's first character decides: "v" and white space is a vertex, "vn" a
// normal, "f" a face (its first three references), anything else is skipped.
// A face corner takes the normal its reference names after a second slash
// ("7//3") when all three references name one; otherwise, while a "vn" line
// has come since the previous face, the normal numbered like its vertex.
#include <cstdio>
#include <cstring>
#include <vector>

#include "inout.h"

namespace {

// Skips the rest of a line whose first character was c.  A line whose first
// character is a line feed is already over: only the line feeds after it go.
void skip_rest_of_line(text_file* f, int c) {
  if (c == '\n') {
    skip_line_feeds(f);
  } else {
    skip_line(f);
  }
}

// Reads up to n tokens of the current line straight from the buffer, when
// the line's end lies there: fills text/length, sets *after to the end of the
// last token read, and returns how many it found before the line feed.
// Tokens that run on into the next lines are left to read_token.
int tokens_in_line(text_file* f, int n, const char* text[], size_t length[], size_t* after) {
  const char* begin = reinterpret_cast<const char*>(f->buf + f->pos);
  const char* end = reinterpret_cast<const char*>(f->buf + f->len);
  const char* eol = static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin)));
  if (!eol) return 0;
  const char* p = begin;
  int found = 0;
  while (found < n) {
    while (p < eol && is_space(static_cast<unsigned char>(*p))) p++;
    if (p == eol) break;
    const char* start = p;
    while (p < eol && !is_space(static_cast<unsigned char>(*p))) p++;
    text[found] = start;
    length[found] = size_t(p - start);
    found++;
  }
  *after = f->pos + size_t(p - begin);
  return found;
}

// Reads three white-space separated tokens as numbers (a token missing at
// the end of the file reads as 0) and skips the rest of the line.
vec read_vertex_line(text_file* f) {
  double v[3] = {0, 0, 0};
  const char* text[3];
  size_t length[3];
  size_t after;
  if (tokens_in_line(f, 3, text, length, &after) == 3) {
    for (int k = 0; k < 3; k++) v[k] = parse_double(text[k], length[k]);
    f->pos = after;
  } else {
    for (int k = 0; k < 3 && read_token(f, &text[0], &length[0]); k++) v[k] = parse_double(text[0], length[0]);
  }
  skip_line(f);
  return vec{v[0], v[1], v[2]};
}

// One face reference: the vertex number, and the normal number after a
// second slash (NO_NORMAL when the reference names none).
constexpr int NO_NORMAL = -1;

struct face_ref {
  int vertex;
  int normal;
};

face_ref parse_face_ref(const char* text, size_t length) {
  // Plain digits (the usual case) are read here; anything else as atoi does.
  const char* end = text + length;
  const char* p = text;
  int digits = 0;
  int value = 0;
  while (p < end && digits < 9 && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    digits++;
  }
  face_ref r{value, NO_NORMAL};
  if (digits == 0 || digits == 9) r.vertex = parse_int(text, length);
  while (p < end && *p != '/') p++;
  if (p < end) p++;
  while (p < end && *p != '/') p++;
  if (p < end && p + 1 < end) r.normal = parse_int(p + 1, size_t(end - p - 1));
  return r;
}

// Reads the first three references of a face; a reference missing at the
// end of the file reads as 0.  The line feeds after them are left.
void read_face_refs(text_file* f, face_ref ref[3]) {
  const char* text[3];
  size_t length[3];
  size_t after;
  if (tokens_in_line(f, 3, text, length, &after) == 3) {
    for (int i = 0; i < 3; i++) ref[i] = parse_face_ref(text[i], length[i]);
    f->pos = after;
    return;
  }
  for (int i = 0; i < 3 && read_token(f, &text[0], &length[0]); i++) ref[i] = parse_face_ref(text[0], length[0]);
}

[[noreturn]] void bad_reference_exit(const char* what) {
  std::fprintf(stderr, "ERROR (read_obj): node index in file is %s\nQuitting.", what);
  end_program(STATUS_ERROR);
}

void open_or_exit(text_file* f, const char* name) {
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

// The vertex and normal lines read so far, and for each vertex the node it
// resolved to when that node stands exactly at the vertex's position.  Such
// a node is what every later lookup of the position returns: a newer node in
// the same bin within tolerance of the position would have been within
// tolerance of this node as well, and so would never have been created.
struct obj_store {
  std::vector<vec> positions;
  std::vector<vec> normals;
  std::vector<node*> resolved;
};

node* vertex_node(obj_store& s, int vertex, tri* t, int corner, int& node_count, node_bins* bins) {
  size_t k = size_t(vertex - 1);
  node* n = s.resolved[k];
  if (n) {
#if TARVO_CONN
    add_conn_tri(n, t, corner);
#endif
    return n;
  }
  const vec& p = s.positions[k];
  n = add_to_nodes_list(t, node_count, corner, p, bins);
  if (n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z) s.resolved[k] = n;
  return n;
}

// Sets the corner normals of t from the normal numbers, each given for the
// reference that went to corner `corner_of[i]`; a number that names no
// normal read so far leaves the triangle without normals.
void set_face_normals(tri* t, const obj_store& s, const int number[3], const int corner_of[3]) {
  for (int i = 0; i < 3; i++) {
    if (number[i] < 1 || size_t(number[i]) > s.normals.size()) return;
  }
  vec* nv = tri_normals(t);
  for (int i = 0; i < 3; i++) nv[corner_of[i]] = s.normals[size_t(number[i] - 1)];
  t->has_normals = 1;
}

}  // namespace

tri* read_obj(const char* name, int reverse) {
  text_file f;

  // Prescan: count the vertices, measure their box, note any normals.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  vec mn{9.999e9, 9.999e9, 9.999e9}, mx{-9.999e9, -9.999e9, -9.999e9};
  size_t vertex_count = 0;
  bool has_normals = false;
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == 'v') {
      int c2 = read_char(&f);
      if (c2 == END_OF_FILE) break;
      if (is_space(c2)) {
        update_minmax(read_vertex_line(&f), mn, mx);
        if (vertex_count % 5000 == 0) std::fputc('.', stderr);
        vertex_count++;
      } else {
        if (c2 == 'n') has_normals = true;
        skip_line(&f);
      }
    } else {
      skip_rest_of_line(&f, c);
    }
  }
  std::fputc('\n', stderr);
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);

  obj_store store;
  store.positions.reserve(vertex_count);
  store.resolved.reserve(vertex_count);
  if (has_normals) store.normals.reserve(vertex_count);
  node_bins bins;
  init_node_bins(&bins, mn.x, mx.x, vertex_count);

  // Building pass.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Opening file %s...", name);
  int tri_count = 0;
  int node_count = 0;
  tri* head = nullptr;
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == 'v') {
      int c2 = read_char(&f);
      if (c2 == END_OF_FILE) break;
      if (is_space(c2)) {
        store.positions.push_back(read_vertex_line(&f));
        store.resolved.push_back(nullptr);
      } else if (c2 == 'n') {
        has_normals = true;
        store.normals.push_back(read_vertex_line(&f));
      } else {
        skip_line(&f);
      }
      continue;
    }
    if (c != 'f') {
      skip_rest_of_line(&f, c);
      continue;
    }

    // A face: its first three references, a missing one reading as 0.
    face_ref ref[3] = {{0, NO_NORMAL}, {0, NO_NORMAL}, {0, NO_NORMAL}};
    read_face_refs(&f, ref);
    tri* t = new_tri();
    t->index = tri_count;
    int corner_of[3];
    for (int i = 0; i < 3; i++) {
      if (ref[i].vertex < 1) bad_reference_exit("<1");
      if (size_t(ref[i].vertex) > store.positions.size()) bad_reference_exit("out of range");
      corner_of[i] = reverse ? 2 - i : i;
      t->nodes[corner_of[i]] = vertex_node(store, ref[i].vertex, t, corner_of[i], node_count, &bins);
    }
    bool named = ref[0].normal != NO_NORMAL && ref[1].normal != NO_NORMAL && ref[2].normal != NO_NORMAL;
    if (named) {
      int number[3] = {ref[0].normal, ref[1].normal, ref[2].normal};
      set_face_normals(t, store, number, corner_of);
    } else if (has_normals) {
      int number[3] = {ref[0].vertex, ref[1].vertex, ref[2].vertex};
      set_face_normals(t, store, number, corner_of);
    }
    has_normals = false;
    tri_count++;
    t->next = head;
    head = t;
    skip_line_feeds(&f);
    if (tri_count % 5000 == 0) std::fputc('.', stderr);
  }
  failed = f.failed;
  close_text_file(&f);
  free_node_bins(&bins);
  if (failed) read_error_exit(name);
  std::fprintf(stderr, "%d tris\n", tri_count);
  return head;
}
