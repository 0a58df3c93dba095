// Times the writers on one mesh: each writes the whole mesh to standard
// output (send it to /dev/null) a few times; the best time of each is
// printed on standard error after the writers' own messages.  Without KEYS
// every writer is timed: RAW, TIN, Radiance, POV-Ray, RIB, OBJ, STL, PLY,
// binary glTF and the HTML page.
//   writer_timing MESH [ROUNDS [KEY...]]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "inout.h"
#include "timing.h"

int main(int argc, char** argv) {
  start_program();
  if (argc < 2) {
    std::fprintf(stderr, "usage: writer_timing MESH [ROUNDS [KEY...]]\n");
    end_program(STATUS_USAGE);
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  tri* list = read_input(argv[1], 0);
  static const char* all_keys[] = {"raw", "tin", "rad", "pov", "rib", "obj", "stl", "ply", "glb", "html"};
  const char* const* keys = all_keys;
  int key_count = int(sizeof all_keys / sizeof all_keys[0]);
  if (argc > 3) {
    keys = argv + 3;
    key_count = argc - 3;
  }
  std::vector<double> best(size_t(key_count), 0.0);
  for (int k = 0; k < key_count; k++) {
    best[k] = 1e30;
    for (int r = 0; r < rounds; r++) {
      double t0 = now();
      write_output(list, keys[k], argc, argv);
      out_flush();
      double t = now() - t0;
      if (t < best[k]) best[k] = t;
    }
  }
  std::fprintf(stderr, "seconds per writer:");
  for (int k = 0; k < key_count; k++) std::fprintf(stderr, "  %s %.3f", keys[k], best[k]);
  std::fprintf(stderr, "\n");
  end_program(STATUS_OK);
}
