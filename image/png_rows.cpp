// The PNG sample rows: the square-root transfer of the grid, scaled so that
// the cropped peak maps to just above the largest sample.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "xrayutil.h"

png_bytep* allocate_2d_array_pb(int width, int height, int bit_depth) {
  const size_t bytes = bit_depth < 9 ? 1 : 2;
  const size_t w = width > 0 ? size_t(width) : 0, h = height > 0 ? size_t(height) : 0;
  png_bytep block = static_cast<png_bytep>(std::malloc(h * w * bytes + 1));
  png_bytep* rows = static_cast<png_bytep*>(std::malloc(h * sizeof(png_bytep) + 1));
  if (!block || !rows) throw std::bad_alloc();
  for (size_t r = 0; r < h; r++) rows[r] = block + r * w * bytes;
  return rows;
}

void fill_png_rows(float** image, int image_width, int image_height, int bit_depth, int volume,
                   png_bytep* rows) {
  std::fprintf(stderr, "Writing PNG image");
  // exp(0.5 log p) rather than sqrt(p): the two differ in the last bit now
  // and then, and the picture is defined by the former.  0 stays 0 (and
  // needs no logarithm); a negative value becomes not-a-number.
  float* p = image[0];
  const size_t count = size_t(image_width) * size_t(image_height);
  parallel_for(count, PIXEL_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) {
      if (p[i] != 0) p[i] = float(std::exp(0.5 * std::log(double(p[i]))));
    }
  });
  float peak = find_peak(image, image_width, image_height);
  std::fprintf(stderr, ", maxval is %g\n", double(peak));
  if (!volume) peak = float(peak * 0.8);

  const double top = bit_depth == 16 ? 65536.0 : 256.0;
  const int maxval = bit_depth == 16 ? 65535 : 255;
  // Columns in parallel: each writes its own samples of every row.
  parallel_for(size_t(image_width), 16, [&](size_t b, size_t e) {
    for (int k = int(b); k < int(e); k++) {
      const float* column = image[k];
      for (int r = 0; r < image_height; r++) {
        const int value = grey_level(top * column[r] / peak, maxval);
        png_bytep row = rows[image_height - 1 - r];
        if (bit_depth == 16) {
          row[2 * k] = png_byte(value / 256);
          row[2 * k + 1] = png_byte(value % 256);
        } else {
          row[k] = png_byte(value);
        }
      }
    }
  });
}
