// tarvorecode: converts a mesh between formats, optionally scaling it along
// each axis.
#include <cstdio>

#include "inout.h"
#include "utils.h"

namespace {

const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -okey       specify output format, key= raw, rad, pov, obj, tin, rib", true},
    {"               default = raw; surface normal vectors are not supported", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of .obj, .raw, .msh, or .tin format, and the program", false},
    {"   requires the input file to use its valid 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

// Multiplies every node position by the factors, axis by axis; each shared
// node is scaled once, so connected triangles stay connected.
void rescale_nodes(double xf, double yf, double zf) {
  for (node* n = node_head; n; n = n->next) {
    n->loc.x *= xf;
    n->loc.y *= yf;
    n->loc.z *= zf;
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_program();
  const char* prog = argv[0];
  if (argc < 2) usage_exit(prog, help_message, STATUS_USAGE);
  if (option_is(argv[1], "-h", 2)) usage_exit(prog, help_message, STATUS_OK);
  const char* infile = argv[1];

  char key[5] = "raw";
  bool scale = false;
  double xf = 1, yf = 1, zf = 1;
  for (int i = 2; i < argc; i++) {
    if (option_is(argv[i], "-o", 2)) {
      set_output_key(key, argv[i] + 2);
    } else if (option_is(argv[i], "-s", 2)) {
      // Up to three factors: the list ends at a word beginning with "-".
      scale = true;
      auto has_factor = [&](int j) { return j < argc && argv[j][0] != '-'; };
      if (has_factor(i + 1)) xf = parse_double(argv[++i]);
      if (has_factor(i + 1)) {
        yf = parse_double(argv[++i]);
      } else {
        yf = xf;
      }
      if (has_factor(i + 1)) {
        zf = parse_double(argv[++i]);
      } else {
        zf = yf;
      }
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }

  tri* list = read_input(infile, 0);
  if (scale) rescale_nodes(xf, yf, zf);
  write_output(list, key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
