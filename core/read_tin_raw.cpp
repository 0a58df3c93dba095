// The RAW and TIN readers: a prescan that measures the x extent for the node
// bins, then a building pass that registers the corners as shared nodes.
//
// A record starts with one character: "#" makes it a comment; in RAW mode
// the character belongs to the record; in TIN mode it must be "t" (or, in
// the building pass, "n" for the normals of the next triangle).  Then up to
// nine numbers follow, white space and line feeds between them; the first
// token that is not a number ends the record.  Nine numbers make a record.
#include <cstdio>

#include "inout.h"

namespace {

// Skips the rest of a line whose first character was c.  A line whose first
// character is a line feed is already over: only the line feeds after it go.
void skip_rest(text_file* f, int c) {
  if (c == '\n') {
    skip_line_feeds(f);
  } else {
    skip_line(f);
  }
}

// Reads up to nine numbers; returns how many.  The token that ends the
// record early (not a number) is consumed.
int read_numbers(text_file* f, double v[9]) {
  int n = 0;
  const char* text;
  size_t length;
  while (n < 9 && read_token(f, &text, &length)) {
    if (!starts_number(text[0])) break;
    v[n++] = parse_double(text, length);
  }
  return n;
}

void open_or_exit(text_file* f, const char* name) {
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

}  // namespace

tri* read_tin_raw(const char* name, int tin_mode) {
  text_file f;
  double v[9];

  // Prescan: the bounding box of the accepted records.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  vec mn{9e9, 9e9, 9e9}, mx{-9e9, -9e9, -9e9};
  size_t records = 0;
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == '#' || (tin_mode && c != 't')) {
      skip_rest(&f, c);
      continue;
    }
    if (!tin_mode) unread_char(&f);
    if (read_numbers(&f, v) == 9) {
      update_minmax(vec{v[0], v[1], v[2]}, mn, mx);
      update_minmax(vec{v[3], v[4], v[5]}, mn, mx);
      update_minmax(vec{v[6], v[7], v[8]}, mn, mx);
      if (records % 5000 == 0) std::fputc('.', stderr);
      records++;
    }
    skip_line(&f);
  }
  std::fputc('\n', stderr);
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);

  node_bins bins;
  init_node_bins(&bins, mn.x, mx.x, records);

  // Building pass.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Opening file %s...", name);
  int tri_count = 0;
  int node_count = 0;
  tri* head = nullptr;
  bool pending = false;
  vec pending_normal[3];
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == '#' || (tin_mode && c != 't' && c != 'n')) {
      skip_rest(&f, c);
      continue;
    }
    if (!tin_mode) unread_char(&f);
    if (read_numbers(&f, v) < 9) continue;  // dropped: go on after its last token
    if (tin_mode && c == 'n') {
      for (int k = 0; k < 3; k++) pending_normal[k] = vec{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
      pending = true;
    } else {
      tri* t = new_tri();
      t->index = tri_count++;
      for (int k = 0; k < 3; k++) {
        vec p{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
        t->nodes[k] = add_to_nodes_list(t, node_count, k, p, &bins);
      }
      if (pending) {
        vec* nv = tri_normals(t);
        for (int k = 0; k < 3; k++) nv[k] = pending_normal[k];
        t->has_normals = 1;
        pending = false;
      }
      t->next = head;
      head = t;
    }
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
