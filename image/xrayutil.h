// Module xrayutil: X-ray-like projections of a mesh into a grey image.
//
// write_xray frames the mesh in an image plane seen along one view
// direction (up is always world +z), cuts every triangle into small
// congruent sub-triangles, deposits one weighted sample per sub-triangle
// into a float pixel grid with bilinear weights, and writes the grid to
// standard output as a plain PGM or a PNG picture.  The steps are exposed
// one by one so that they can be tested and measured on their own.
#ifndef TARVO_XRAYUTIL_H
#define TARVO_XRAYUTIL_H

#include <png.h>

#include "utils.h"

// Largest number of pixels along the long edge of a picture.
constexpr int MAX_RESOLUTION = 8192;

// A bounds triple of the command line: in force when `given` > 0; `lo` and
// `hi` are coordinates along the image axis, in world units.
struct image_bounds {
  double given, lo, hi;
};

enum image_format { FORMAT_PGM, FORMAT_PNG };

// Where the picture lies: a world point P has the pixel coordinates
// x = (dot(h_axis, P) - h_origin) / pixel_size, y likewise along v_axis;
// column 0 is the left edge, row 0 the bottom.
struct xray_frame {
  vec view_dir;  // unit view direction
  vec h_axis;    // the viewer's right
  vec v_axis;    // the picture's up
  double pixel_size;
  int image_width;
  int image_height;
  double h_origin;
  double v_origin;
  double depth_min;  // smallest dot(view_dir, loc): depth origin of volume mode
};

// The extremes of the nodes along the three view axes.
struct view_extent {
  double hmin, hmax, vmin, vmax, dmin, dmax;
};

// Renders the triangle list as seen along view_dir and writes the picture
// to standard output.  Returns 0, or -1 when the PNG encoder failed (the
// message is already on standard error).
int write_xray(tri* list, vec view_dir, image_bounds& xbounds, image_bounds& ybounds, int resolution,
               double thickness, int force_square, double border, int quality, double peak_crop,
               int volume, const char* format_key);

// The output format a key selects; an unknown key prints a warning and
// selects PNG.
image_format choose_image_format(const char* format_key);

// Normalises view_dir into frame->view_dir and sets h_axis and v_axis.
void set_view_basis(xray_frame* frame, vec view_dir);
// Walks the node list for the extremes along the frame's axes (with dots).
view_extent find_view_extent(const xray_frame* frame);
// Places the picture: pixel size, pixel counts and origins.  Ends the
// program when the extent leaves nothing to image.
void frame_image(xray_frame* frame, view_extent extent, const image_bounds& xbounds,
                 const image_bounds& ybounds, int resolution, int force_square, double border);

// The number of layers a shell of this thickness is imaged with (thickness
// is set to 0 when it is not used).  Ends the program when the count is too
// large to sample.
int count_layers(double& thickness, double pixel_size, int quality, int volume);

// The sampling pass: deposits every triangle's samples into image (which
// must be cleared), in list order.  Returns the number of samples taken.
// With more than one thread it fills tiles of the image in parallel.
long long deposit_samples(tri* list, const xray_frame& frame, float** image, double thickness,
                          int num_layers, int quality, int volume);
// Its two forms: triangle after triangle over the whole grid, and tile by
// tile (square tiles of tile_size pixels, in parallel), each tile taking
// the samples that reach it in the same order; both give the same grid.
constexpr int XRAY_TILE = 64;
long long deposit_samples_in_order(tri* list, const xray_frame& frame, float** image, double thickness,
                                   int num_layers, int quality, int volume);
long long deposit_samples_by_tiles(tri* list, const xray_frame& frame, float** image, double thickness,
                                   int num_layers, int quality, int volume, int tile_size);

// Pixels per chunk of the parallel loops over the whole grid.
constexpr size_t PIXEL_CHUNK = 65536;

// The largest pixel value (at least 0; values that are not numbers are
// passed over).
float find_peak(float** image, int image_width, int image_height);
// A scaled pixel value as a grey level: truncated toward zero and clamped
// to 0 .. maxval; a value that is not a number gives 0.
int grey_level(double scaled, int maxval);

// Writes the grid as a plain PGM ("P2") with maxval 65535 (quality) or 255.
void write_pgm(float** image, int image_width, int image_height, int quality, int volume,
               double peak_crop);

// Maps the grid through the square-root transfer into the PNG rows (top
// row first, 16-bit samples most significant byte first).
void fill_png_rows(float** image, int image_width, int image_height, int bit_depth, int volume,
                   png_bytep* rows);

// Row pointers into one block of `height` rows of `width` samples; samples
// are 1 byte for bit depths up to 8, else 2.  The block is not cleared.
png_bytep* allocate_2d_array_pb(int width, int height, int bit_depth);

// Writes one grey PNG (gAMA 2.2, not interlaced) to standard output.
// Returns 0, or -1 when libpng failed.
int write_png_image(png_bytep* rows, int height, int width, int bit_depth);

#endif
