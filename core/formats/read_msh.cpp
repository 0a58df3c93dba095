// The MSH reader (version-1 layout): a node section of N numbered nodes and
// an element section whose type-2 elements are the triangles.  Every node
// line becomes its own node (nothing is merged); elements name their corners
// by the file's node numbers, which may run from 0 to N + 999.
//
// A section that ends before its count is reached (the file ends, or the
// next section's "$" line comes first) is reported, so that a cut file never
// passes for a smaller mesh.  Node numbers, corners and counts beyond the
// range of int are out of range (they are not cut to 32 bits), and a file of
// a later version (which begins "$MeshFormat") is named as such.
#include <cstdio>
#include <string>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"

namespace {

// Node numbers that the lookup table holds beyond the node count.
constexpr long long EXTRA_NODE_NUMBERS = 1000;

[[noreturn]] void msh_error_exit(const char* reader, const char* what) {
  std::fprintf(stderr, "ERROR (%s): %s\nQuitting.", reader, what);
  end_program(STATUS_ERROR);
}

// Reads the next token as an integer; a token missing at the end of the file
// reads as 0.
int read_int(text_file* f) {
  const char* text;
  size_t length;
  return read_token(f, &text, &length) ? parse_int(text, length) : 0;
}

double read_double(text_file* f) {
  const char* text;
  size_t length;
  return read_token(f, &text, &length) ? parse_double(text, length) : 0;
}

// Stops the run for a file that ends too soon, or that could not be read
// to its end.
[[noreturn]] void short_file_exit(const text_file* f, const char* name, const char* what) {
  if (f->failed) read_error_exit(name);
  msh_error_exit("read_msh", what);
}

[[noreturn]] void out_of_range_exit() { msh_error_exit("read_msh", "node index in file is out of range"); }

// A node number: the token's leading integer, or out of range when that
// lies beyond the range of int.
struct node_number {
  int value;
  bool out_of_range;
};

node_number as_node_number(const char* text, size_t length) {
  node_number n{0, false};
  if (!parse_int_in_range(text, length, &n.value)) n = node_number{0, true};
  return n;
}

// Reads the next token as a node number (missing at the end of the file:
// 0).
node_number read_node_number(text_file* f) {
  const char* text;
  size_t length;
  return read_token(f, &text, &length) ? as_node_number(text, length) : node_number{0, false};
}

// Reads the first token of a record that a section count promises; stops
// the run when the file or the section ends first.
const char* read_record_start(text_file* f, const char* name, const char* shortfall, size_t* length) {
  const char* text;
  if (!read_token(f, &text, length) || text[0] == '$') short_file_exit(f, name, shortfall);
  return text;
}

// Reads a section count; a count missing at the end of the file reads as 0,
// like any token missing there.
int read_count(text_file* f, const char* name, const char* out_of_range) {
  const char* text;
  size_t length;
  if (!read_token(f, &text, &length)) {
    if (f->failed) read_error_exit(name);
    return 0;
  }
  int n;
  if (!parse_int_in_range(text, length, &n)) msh_error_exit("read_msh", out_of_range);
  skip_line(f);
  return n;
}

// A file of a later version of the format begins with its "$MeshFormat"
// section, whose next line starts with the version number ("2.2", "4.1").
// Reads the first line (which a version-1 file's reader skips whatever it
// holds) and stops the run for such a file.
void read_first_line(text_file* f, const char* name) {
  static const char later[] = "$MeshFormat";
  size_t matched = 0;
  while (matched < sizeof later - 1) {
    int c = read_char(f);
    if (c == END_OF_FILE) return;
    if (c != later[matched]) {
      if (c == '\n') unread_char(f);
      break;
    }
    matched++;
  }
  int next = matched == sizeof later - 1 ? read_char(f) : 'x';
  bool is_later = next == END_OF_FILE || is_space(next);
  if (next == '\n') unread_char(f);
  skip_line(f);
  if (!is_later) return;
  const char* text;
  size_t length;
  std::string version;
  if (read_token(f, &text, &length) && length <= 8) version.assign(text, length);
  for (char c : version) {
    if ((c < '0' || c > '9') && c != '.') version.clear();
  }
  if (f->failed) read_error_exit(name);
  std::fprintf(stderr,
               "ERROR (read_msh): the file is in MSH format %s; only version 1 is read "
               "(write it with gmsh ... -format msh1)\nQuitting.",
               version.empty() ? "of a later version" : version.c_str());
  end_program(STATUS_ERROR);
}

}  // namespace

tri* read_msh(const char* name) {
  text_file f;
  if (!open_text_file(&f, name)) cannot_open_exit(name);
  std::fprintf(stderr, "Opening file %s...", name);

  // Node section.  The lookup table is filled only once all N node lines
  // have been read, so a count that the file does not back costs no memory.
  read_first_line(&f, name);
  int node_total = read_count(&f, name, "node count in file is out of range");
  long long table_size = node_total + EXTRA_NODE_NUMBERS;
  if (table_size < 0) table_size = 0;
  std::vector<int> numbers;
  std::vector<node*> created;
  for (int i = 0; i < node_total; i++) {
    size_t length;
    const char* text = read_record_start(&f, name, "node section holds fewer nodes than its count", &length);
    node_number number = as_node_number(text, length);
    vec p;
    p.x = read_double(&f);
    p.y = read_double(&f);
    p.z = read_double(&f);
    if (number.out_of_range || number.value < 0 || number.value >= table_size) out_of_range_exit();
    node* n = new_node();
    n->index = i;
    n->loc = p;
    n->next = node_head;
    node_head = n;
    numbers.push_back(number.value);
    created.push_back(n);
    skip_line(&f);
  }
  std::vector<node*> table(size_t(table_size), nullptr);
  for (size_t i = 0; i < created.size(); i++) table[size_t(numbers[i])] = created[i];
  std::vector<int>().swap(numbers);
  std::vector<node*>().swap(created);

  // Element section: the end-of-nodes line and the section header go.
  skip_line(&f);
  skip_line(&f);
  int element_total = read_count(&f, name, "element count in file is out of range");
  int tri_count = 0;
  tri* head = nullptr;
  for (int i = 0; i < element_total; i++) {
    size_t length;
    read_record_start(&f, name, "element section holds fewer elements than its count", &length);
    int type = read_int(&f);
    read_int(&f);  // the two region numbers
    read_int(&f);
    read_int(&f);  // the number of corners: a triangle has three
    if (type != 2) {
      skip_line(&f);
      continue;
    }
    tri* t = new_tri();
    t->index = tri_count;
    node_number corner[3];
    for (int k = 0; k < 3; k++) corner[k] = read_node_number(&f);
    for (int k = 0; k < 3; k++) {
      if (corner[k].out_of_range) out_of_range_exit();
      if (corner[k].value < 1) msh_error_exit("read_obj", "node index in file is <1");
      node* n = corner[k].value < table_size ? table[size_t(corner[k].value)] : nullptr;
      if (!n) out_of_range_exit();
      t->nodes[k] = n;
#if TARVO_CONN
      add_conn_tri(n, t, k);
#endif
    }
    tri_count++;
    t->next = head;
    head = t;
    skip_line_feeds(&f);
    if (tri_count % 5000 == 0) std::fputc('.', stderr);
  }
  finish_reading(&f, name, tri_count);
  return head;
}
