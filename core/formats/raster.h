// Module raster: terrain as heightmaps.  A raster of heights (one band, a
// row of pixels after another from the top row down) becomes a mesh of one
// node per pixel, and a terrain mesh seen from above becomes a raster
// again.  The readers decode PNG and PGM themselves and leave the other
// formats to GDAL; the grid a raster was read on is kept for the writers.
#ifndef TARVO_RASTER_H
#define TARVO_RASTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mesh.h"

// The place of a raster's pixels, as GDAL's geotransform gives it: pixel
// (column i, row j) has its upper left corner at
//   x = t[0] + i t[1] + j t[2],  y = t[3] + i t[4] + j t[5],
// so its centre lies at i + 0.5, j + 0.5.  A raster without a place of its
// own gets (-0.5, 1, 0, rows - 0.5, 0, -1): its pixel centres lie at
// x = column, y = rows - 1 - row, one unit apart, y growing up the image.
struct raster_grid {
  int columns = 0, rows = 0;
  double t[6] = {0, 1, 0, 0, 0, -1};
  bool has_no_data = false;
  double no_data = 0;
};
// The centre of pixel (i, j).
vec pixel_centre(const raster_grid& g, int i, int j);
// The geotransform of a raster without a place of its own.
void set_unit_grid(raster_grid* g);

// How a 16-bit PNG's grey levels stand for heights: level L is the height
// low_height + (L - low_level) (high_height - low_height) / (65535 - low_level),
// so that the lowest and highest levels give their heights exactly; with
// holes, level 0 is no surface and the levels start at 1.
struct height_levels {
  int low_level = 0;
  double low_height = 0, high_height = 65535;
};
double level_height(const height_levels& m, int level);

// The heights of a raster, as a reader decoded them.  `valid` is empty
// when every pixel holds a height, else one flag per pixel.
struct raster_heights {
  raster_grid grid;
  // columns x rows, row 0 first; taken by resize_heights and left unset, so
  // that the decoders' threads are the first to touch its pages.
  std::unique_ptr<double[]> z;
  std::vector<uint8_t> valid;  // empty, or 1 for a pixel with a height
  std::string projection;      // the coordinate system (GDAL's WKT), or empty
};

// Room for `count` heights in h->z.
inline void resize_heights(raster_heights* h, size_t count) { h->z.reset(new double[count]); }

// The grid of the raster the mesh was read from, for the heightmap writers:
// set by the raster readers, scaled by tarvorecode's -s.  `levels` is set
// when the raster was a PNG whose levels mapped to heights as above.
struct read_raster_state {
  bool set = false;
  raster_grid grid;
  bool has_levels = false;
  height_levels levels;
  std::string projection;
};
extern read_raster_state read_raster;
// Scales the kept grid with the node positions (tarvorecode -s).
void scale_read_raster(double xf, double yf, double zf);
// The grid spacing the heightmap writers use for a mesh that was not read
// from a raster (tarvorecode -grid); 0 or less: the spacing of the nodes.
extern double heightmap_spacing;

// ------------------------------------------------------------- readers

// The formats: chosen by the name's end or, for standard input, by magic.
enum raster_format { RASTER_PNG, RASTER_PGM, RASTER_GDAL };

// Decoders.  Each stops the run with a message when the bytes are not a
// raster it can read.  `name` is the input's name, for the messages.
void decode_png_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out,
                        read_raster_state* state);
void decode_pgm_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out);
void decode_gdal_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out);

// Stops the run for a raster that cannot be read: "ERROR (read_raster): "
// and the message.
[[noreturn]] __attribute__((format(printf, 1, 2))) void raster_error(const char* format, ...);
// Checks the size a header declares: at least 2 x 2 pixels, a node number
// for every pixel and a triangle number for every cell (raster_size_fits),
// else stops the run with its message.
bool raster_size_fits(long long columns, long long rows);
void check_raster_size(long long columns, long long rows);

// Reads the raster `name` (STANDARD_INPUT: its copy) and makes its mesh:
// nodes numbered row by row from the bottom row of the image up (y
// growing), left to right, skipping pixels no triangle uses; each cell
// whose four pixels hold heights split along the diagonal from its lower
// left to its upper right pixel into (lower left, lower right, upper right)
// then (lower left, upper right, upper left), cells in the same order as the
// nodes; the list in reverse of that order, as every reader returns it.
tri* read_raster_file(const char* name, raster_format format);
// The mesh of decoded heights (the lists as above), with the dots and the
// count of triangles that end the reader's message.
tri* raster_mesh(const raster_heights& h);

// ------------------------------------------------------------- writers

// A terrain seen from above, on a grid: the highest surface over each
// pixel centre, or not a number where there is none.
struct height_image {
  raster_grid grid;
  std::vector<double> z;  // columns x rows, row 0 (the top) first
  bool holes = false;     // some pixel has no surface
  double min = 0, max = 0;  // of the pixels with a surface
  bool empty = true;        // no pixel has a surface
  bool snapped = false;     // the grid is the read raster's
};
// The grid for the list: the read raster's when every node still stands on
// one of its pixel centres (and no spacing was asked for), else one over the nodes' bounding box at
// heightmap_spacing or at the nodes' spacing (the median of the triangle
// edges' lengths seen from above).  Then the heights, on the pool's
// threads.
void make_height_image(tri* list, height_image* out);

int write_height_png(tri* list);   // 16-bit grey PNG
int write_height_tiff(tri* list);  // 32-bit float GeoTIFF

#endif
