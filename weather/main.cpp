// tarvoweather: lets rain fall on a terrain mesh, routes the water to each
// node's lowest neighbour, fills pits, optionally erodes the surface by the
// flow, and writes the terrain (with the water, in Radiance output).
#include <cstdio>

#include "erodeutil.h"
#include "inout.h"
#include "utils.h"

namespace {

const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -e [val]    do an erosion calculation, optionally change the erosion", true},
    {"               rate, which defaults to 1.0", true},
    {"", true},
    {"   -s num      compute num erosion steps", true},
    {"", true},
    {"   -okey       specify output format, key= raw, rad, pov, obj, tin, rib", true},
    {"               default = raw", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of .obj, .raw, or .tin format, and the program", true},
    {"   requires a valid 3-character extension for the input file.", false},
    {" ", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

constexpr int BASIN_PASSES = 100;

}  // namespace

int main(int argc, char** argv) {
  start_program();
  const char* prog = argv[0];
  if (argc < 2) usage_exit(prog, help_message, STATUS_USAGE);
  if (option_is(argv[1], "-h", 2)) usage_exit(prog, help_message, STATUS_OK);
  const char* infile = argv[1];

  int erode = 0;
  double rate = 0.0;
  int steps = 1;
  char key[5] = "raw";
  for (int i = 2; i < argc; i++) {
    if (option_is(argv[i], "-e", 2)) {
      // The rate is optional: the next word, unless it is another option.
      erode = 1;
      rate = 1.0;
      if (i + 1 < argc && argv[i + 1][0] != '-') rate = parse_double(argv[++i]);
    } else if (option_is(argv[i], "-s", 2)) {
      if (i + 1 >= argc) missing_value_exit(prog, help_message, argv[i]);
      steps = parse_int(argv[++i]);
    } else if (option_is(argv[i], "-o", 2)) {
      set_output_key(key, argv[i] + 2);
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }

  tri* list = read_input(infile, 0);
  set_node_connectivity();

  // Every find_flow recomputes all the flows, and only the downstream links
  // and heights are read before the next one, so the flows of a run's last
  // find_flow are the only ones anything reads.  The passes before it need
  // only the links.
  bool eroding = erode && steps >= 1;
  std::fprintf(stderr, "Filling basins");
  run_basin_passes(eroding ? BASIN_PASSES : BASIN_PASSES - 1);
  if (!eroding) {
    std::fputc('.', stderr);
    find_flow(list);
    fill_basins();
  }
  std::fprintf(stderr, "\n");
  if (eroding) {
    for (int s = 0; s < steps; s++) {
      std::fprintf(stderr, "Eroding %d.\n", s);
      find_downstream();
      fill_basins();
      find_flow(list);
      erode_surface(list, rate);
    }
  }

  write_output(list, key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
