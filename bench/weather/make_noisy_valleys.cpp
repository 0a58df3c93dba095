// Writes the noisy-valleys terrain of the tarvoweather benchmark as RAW: a
// SIDE by SIDE grid of nodes one unit apart (default 1001), node (i, j) at
// x = i, y = j with height
//   3 sin(i/37) cos(j/53) + 0.002 (i - 500)^2 / 1001 + 0.3 u,
// u uniform in [0, 1) from the random source (seed SEED, default 1).  The
// waves make many closed basins and the noise many small pits, so the basin
// passes have thousands of separate catchments to fill, unlike the long
// valleys of make_terrain.  Cells are split along the diagonal from (i, j)
// to (i+1, j+1); all triangles face up.
//   make_noisy_valleys [SIDE [SEED]] > terrain.raw
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "grid_raw.h"
#include "inout.h"
#include "utils.h"

int main(int argc, char** argv) {
  start_program();
  int side = argc > 1 ? std::atoi(argv[1]) : 1001;
  if (side < 2) {
    std::fprintf(stderr, "usage: make_noisy_valleys [SIDE [SEED]] > terrain.raw\n");
    end_program(STATUS_USAGE);
  }
  tarvo_srand(argc > 2 ? uint32_t(std::atoi(argv[2])) : 1);
  std::vector<double> z(size_t(side) * side);
  for (int j = 0; j < side; j++) {
    for (int i = 0; i < side; i++) {
      double wave = 3 * std::sin(i / 37.0) * std::cos(j / 53.0);
      double bowl = 0.002 * (i - 500.0) * (i - 500.0) / 1001.0;
      z[size_t(j) * side + i] = wave + bowl + 0.3 * (tarvo_rand() / 32768.0);
    }
  }
  write_grid_raw(side, z);
  end_program(STATUS_OK);
}
