// The grid of a raster: where its pixel centres lie, how a PNG's grey
// levels stand for heights, and the grid of the raster the mesh was read
// from, kept for the heightmap writers.
#include <cstdarg>
#include <cstdio>

#include "core_state.h"
#include "formats.h"
#include "program.h"
#include "raster.h"

read_raster_state read_raster;
double heightmap_spacing = 0;

vec pixel_centre(const raster_grid& g, int i, int j) {
  double u = i + 0.5, v = j + 0.5;
  return vec{g.t[0] + u * g.t[1] + v * g.t[2], g.t[3] + u * g.t[4] + v * g.t[5], 0};
}

void set_unit_grid(raster_grid* g) {
  g->t[0] = -0.5;
  g->t[1] = 1;
  g->t[2] = 0;
  g->t[3] = g->rows - 0.5;
  g->t[4] = 0;
  g->t[5] = -1;
}

double level_height(const height_levels& m, int level) {
  if (m.high_height == m.low_height) return m.low_height;
  return m.low_height + (level - m.low_level) * (m.high_height - m.low_height) / (65535 - m.low_level);
}

void scale_read_raster(double xf, double yf, double zf) {
  if (!read_raster.set) return;
  double* t = read_raster.grid.t;
  t[0] *= xf;
  t[1] *= xf;
  t[2] *= xf;
  t[3] *= yf;
  t[4] *= yf;
  t[5] *= yf;
  read_raster.grid.no_data *= zf;
  // Heights scaled by another factor than 1 no longer sit on the levels.
  if (zf != 1) read_raster.has_levels = false;
}

void raster_error(const char* format, ...) {
  std::fputc('\n', stderr);
  va_list args;
  va_start(args, format);
  print_input_error("read_raster", format, args);
  va_end(args);
  end_program(STATUS_ERROR);
}

bool raster_size_fits(long long columns, long long rows) {
  // Every pixel a node and every cell two triangles, numbered by int.  (The
  // fuzzing build, whose records are allocations of their own, takes
  // rasters of a quarter million pixels at most.)
#if TARVO_FUZZ
  constexpr long long MOST_PIXELS = 1ll << 18;
#else
  constexpr long long MOST_PIXELS = 2147483647ll;
#endif
  return columns >= 2 && rows >= 2 && columns <= MOST_PIXELS / rows &&
         2 * (columns - 1) * (rows - 1) <= 2147483647ll;
}

void check_raster_size(long long columns, long long rows) {
  if (columns < 2 || rows < 2) {
    raster_error("the raster has %lld x %lld pixels: at least 2 x 2 are needed for a cell", columns, rows);
  }
  if (!raster_size_fits(columns, rows)) {
    raster_error("the raster has %lld x %lld pixels: more than a mesh can number", columns, rows);
  }
}

#if TARVO_FUZZ
void reset_read_raster() {
  read_raster = read_raster_state();
  heightmap_spacing = 0;
}
#endif
