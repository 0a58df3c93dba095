// The X-ray driver: output format, view, framing, layers, sampling, and
// the picture on standard output.
#include <cstdio>
#include <cstring>

#include "text.h"
#include "xrayutil.h"

// Only the first three characters are compared, so a longer key that begins with "png" still
// selects PNG. An unknown key is not an error: the run goes on with PNG, although the default of
// the command line is pgm.
image_format choose_image_format(const char* format_key) {
  if (std::strncmp(format_key, "pgm", 3) == 0) return FORMAT_PGM;
  if (std::strncmp(format_key, "png", 3) == 0) return FORMAT_PNG;
  std::fprintf(stderr, "WARNING (write_xray): output file format (%s)\n", format_key);
  std::fprintf(stderr, "  unrecognized. Writing PNG by default.\n");
  return FORMAT_PNG;
}

int write_xray(tri* list, vec view_dir, image_bounds& xbounds, image_bounds& ybounds, int resolution,
               double thickness, int force_square, double border, int quality, double peak_crop,
               int volume, const char* format_key) {
  const image_format format = choose_image_format(format_key);
  // PNG is binary, as STL and PLY are: a terminal would show it as noise.
  if (format == FORMAT_PNG) refuse_binary_to_terminal("PNG output");
  const int bit_depth = quality ? 16 : 8;

  xray_frame frame;
  set_view_basis(&frame, view_dir);
  const view_extent extent = find_view_extent(&frame);
  frame_image(&frame, extent, xbounds, ybounds, resolution, force_square, border);
  // This needs the pixel size that frame_image has just set. thickness is passed by reference and
  // may come back as 0, and deposit_samples below must get that adjusted value.
  const int num_layers = count_layers(thickness, frame.pixel_size, quality, volume);
  std::fflush(stderr);

  float** image = allocate_2d_array_f(frame.image_width, frame.image_height);
  // Samples are added to what the grid already holds, so it has to start at zero. One memset from
  // image[0] covers it because the columns lie in a single block.
  std::memset(image[0], 0, sizeof(float) * size_t(frame.image_width) * size_t(frame.image_height));
  png_bytep* rows = nullptr;
  if (format == FORMAT_PNG) rows = allocate_2d_array_pb(frame.image_width, frame.image_height, bit_depth);

  deposit_samples(list, frame, image, thickness, num_layers, quality, volume);

  if (format == FORMAT_PGM) {
    write_pgm(image, frame.image_width, frame.image_height, quality, volume, peak_crop);
    return 0;
  }
  // The square root is taken in place, so from here on image no longer holds the deposited sums.
  fill_png_rows(image, frame.image_width, frame.image_height, bit_depth, volume, rows);
  // The height goes before the width here, the reverse of the calls above.
  if (write_png_image(rows, frame.image_height, frame.image_width, bit_depth) != 0) {
    std::fprintf(stderr, "Error writing the PNG image\n");
    return -1;
  }
  return 0;
}
