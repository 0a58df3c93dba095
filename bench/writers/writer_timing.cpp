// Times the text writers on one mesh: each writes the whole mesh to
// standard output (send it to /dev/null) a few times; the best time of each
// is printed on standard error after the writers' own messages.
//   writer_timing MESH [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "inout.h"

namespace {

double now() {
  using clock = std::chrono::steady_clock;
  return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  start_program();
  if (argc < 2) {
    std::fprintf(stderr, "usage: writer_timing MESH [ROUNDS]\n");
    end_program(STATUS_USAGE);
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  tri* list = read_input(argv[1], 0);
  const char* keys[] = {"raw", "tin", "rad", "pov", "rib"};
  double best[5];
  for (int k = 0; k < 5; k++) {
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
  for (int k = 0; k < 5; k++) std::fprintf(stderr, "  %s %.3f", keys[k], best[k]);
  std::fprintf(stderr, "\n");
  end_program(STATUS_OK);
}
