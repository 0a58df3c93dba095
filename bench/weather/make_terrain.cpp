// Writes a terrain for the tarvoweather benchmark as RAW: a SIDE by SIDE grid
// of nodes one unit apart (2 (SIDE-1)^2 triangles, all facing up) carrying
// winding valleys SPACING rows apart (default 64) that fall gently toward
// x = 0, with a little noise.  Water on a slope runs to the valley floor and
// then along it to the edge, so the downstream chains are about half the grid
// long.
//   make_terrain SIDE [SEED [SPACING]] > terrain.raw
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "grid_raw.h"
#include "inout.h"
#include "utils.h"

namespace {

double height(int x, int y, double spacing) {
  double u = y - 8 * std::sin(x * 0.025);
  double from_floor = std::fabs(u - spacing * std::floor(u / spacing + 0.5));
  double noise = tarvo_rand() / 32768.0;
  return 0.01 * x + 0.05 * from_floor + 0.004 * noise;
}

}  // namespace

int main(int argc, char** argv) {
  start_program();
  if (argc < 2 || std::atoi(argv[1]) < 2) {
    std::fprintf(stderr, "usage: make_terrain SIDE [SEED [SPACING]] > terrain.raw\n");
    end_program(STATUS_USAGE);
  }
  int side = std::atoi(argv[1]);
  tarvo_srand(argc > 2 ? uint32_t(std::atoi(argv[2])) : 1);
  double spacing = argc > 3 ? std::atof(argv[3]) : 64;
  std::vector<double> z(size_t(side) * side);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) z[size_t(y) * side + x] = height(x, y, spacing);
  }
  write_grid_raw(side, z);
  end_program(STATUS_OK);
}
