// Plain PGM output: the grid scaled linearly so that the cropped peak maps
// to just above maxval, written top row first, one value per line.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "inout.h"
#include "xrayutil.h"

namespace {

// Writes "%d\n" for a value in 0 .. 65535.
inline char* put_level(char* o, int value) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) *o++ = digits[--n];
  *o++ = '\n';
  return o;
}

}  // namespace

void write_pgm(float** image, int image_width, int image_height, int quality, int volume,
               double peak_crop) {
  std::fprintf(stderr, "Writing PGM image");
  float peak = find_peak(image, image_width, image_height);
  std::fprintf(stderr, ", maxval is %g\n", double(peak));
  if (!volume) peak = float(peak * peak_crop);
  const int maxval = quality ? 65535 : 255;
  const double scale = (quality ? 65536.0 : 256.0) / peak;

  char* o = out_reserve(64);
  o = std::copy_n("P2\n", 3, o);
  o = format_int(o, image_width);
  *o++ = ' ';
  o = format_int(o, image_height);
  *o++ = '\n';
  o = format_int(o, maxval);
  *o++ = '\n';
  out_commit(o);

  // The grid is stored by columns; a band of picture rows is gathered at a
  // time so that it is read in memory order, and formatted into its own
  // text.  A round of bands is formatted in parallel and written in order.
  constexpr int BAND = 16;
  const int bands = (image_height + BAND - 1) / BAND;
  const int per_round = 4 * thread_count();
  std::vector<std::vector<char>> text(size_t(std::min(bands, per_round)));
  for (int first = 0; first < bands; first += per_round) {
    const int count = std::min(per_round, bands - first);
    parallel_for(size_t(count), 1, [&](size_t k, size_t) {
      const int top = image_height - 1 - (first + int(k)) * BAND;
      const int rows = std::min(BAND, top + 1);
      std::vector<float> band(size_t(rows) * size_t(image_width));
      for (int c = 0; c < image_width; c++) {
        const float* column = image[c];
        for (int b = 0; b < rows; b++) band[size_t(b) * image_width + c] = column[top - b];
      }
      std::vector<char>& out = text[k];
      out.resize(size_t(rows) * size_t(image_width) * 6);
      char* line = out.data();
      for (size_t i = 0; i < band.size(); i++) line = put_level(line, grey_level(float(band[i] * scale), maxval));
      out.resize(size_t(line - out.data()));
    });
    for (int k = 0; k < count; k++) out_write(text[size_t(k)].data(), text[size_t(k)].size());
  }
}
