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

// Reads up to nine numbers; returns how many.  The token that ends the
// record early (not a number) is consumed.  With x_only, only the x values
// (numbers 0, 3 and 6) are converted: the prescan needs no others.
int read_numbers(text_file* f, double v[9], bool x_only) {
  int n = 0;
  while (n < 9 && read_number(f, &v[n], !x_only || n % 3 == 0) == TOKEN_NUMBER) n++;
  return n;
}

void open_or_exit(text_file* f, const char* name) {
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

}  // namespace

tri* read_tin_raw(const char* name, int tin_mode) {
  text_file f;
  double v[9];

  // Prescan: the x extent of the accepted records.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  vec mn{9e9, 9e9, 9e9}, mx{-9e9, -9e9, -9e9};  // the box update_minmax would build
  size_t records = 0;
  for (;;) {
    int c = read_char(&f);
    if (c == END_OF_FILE) break;
    if (c == '#' || (tin_mode && c != 't')) {
      skip_rest_of_line(&f, c);
      continue;
    }
    if (!tin_mode) unread_char(&f);
    if (read_numbers(&f, v, true) == 9) {
      // Only the x extent is used (for the node bins).
      for (int k = 0; k < 9; k += 3) {
        if (v[k] > mx.x) mx.x = v[k];
        if (mn.x > v[k]) mn.x = v[k];
      }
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
  init_node_bins(&bins, mn.x, mx.x, records / 2);  // a closed mesh has half as many nodes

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
      skip_rest_of_line(&f, c);
      continue;
    }
    if (!tin_mode) unread_char(&f);
    if (read_numbers(&f, v, false) < 9) continue;  // dropped: go on after its last token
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
  free_node_bins(&bins);
  finish_reading(&f, name, tri_count);
  return head;
}
