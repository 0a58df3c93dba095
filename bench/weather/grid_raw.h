// Writes a SIDE by SIDE grid of heights as RAW to standard output, for the
// tarvoweather benchmark's terrain generators: node (x, y) at x, y and
// z[y * SIDE + x], nodes one unit apart, each cell split along the diagonal
// from (x, y) to (x+1, y+1) into two triangles facing up.
#ifndef TARVO_BENCH_GRID_RAW_H
#define TARVO_BENCH_GRID_RAW_H

#include <vector>

#include "inout.h"

inline void write_grid_raw(int side, const std::vector<double>& z) {
  auto put_corner = [&](int x, int y) {
    out_lf(x);
    out_char(' ');
    out_lf(y);
    out_char(' ');
    out_lf(z[size_t(y) * side + x]);
    out_char(' ');
  };
  for (int y = 0; y + 1 < side; y++) {
    for (int x = 0; x + 1 < side; x++) {
      put_corner(x, y);
      put_corner(x + 1, y);
      put_corner(x + 1, y + 1);
      out_char('\n');
      put_corner(x, y);
      put_corner(x + 1, y + 1);
      put_corner(x, y + 1);
      out_char('\n');
    }
  }
}

#endif
