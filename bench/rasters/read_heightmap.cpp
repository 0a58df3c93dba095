// Times reading a heightmap into a mesh (read_input, as every program reads
// it), best of a few runs in one process: prints the pixels, the seconds
// of the best run and the millions of pixels per second.
//   read_heightmap FILE [RUNS]
#include <cstdio>
#include <cstdlib>

#include "inout.h"
#include "raster.h"
#include "timing.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: read_heightmap FILE [RUNS]\n");
    return 2;
  }
  start_program();
  int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  double best = 1e300;
  long long pixels = 0;
  for (int r = 0; r < runs; r++) {
    double t0 = now();
    read_input(argv[1], 0);
    double t = now() - t0;
    if (t < best) best = t;
    pixels = (long long)read_raster.grid.columns * read_raster.grid.rows;
  }
  std::printf("%lld pixels in %.3f s: %.1f M pixels per second\n", pixels, best, pixels / best / 1e6);
  return 0;
}
