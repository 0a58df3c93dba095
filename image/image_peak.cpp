// The largest value of the pixel grid, and grey levels from scaled values.
#include <cstddef>
#include <vector>

#include "xrayutil.h"

float find_peak(float** image, int image_width, int image_height) {
  // The largest value does not depend on the visiting order: a pixel only
  // replaces the peak when it is strictly greater, so values that are not
  // numbers are passed over and the peak is at least 0.  Chunks of the grid
  // therefore find their own peaks in parallel, and the largest of those is
  // the peak.
  const float* p = image[0];
  const size_t count = size_t(image_width) * size_t(image_height);
  std::vector<float> peaks((count + PIXEL_CHUNK - 1) / PIXEL_CHUNK, 0);
  parallel_for(count, PIXEL_CHUNK, [&](size_t b, size_t e) {
    float peak = 0;
    for (size_t i = b; i < e; i++) {
      if (p[i] > peak) peak = p[i];
    }
    peaks[b / PIXEL_CHUNK] = peak;
  });
  float peak = 0;
  for (float q : peaks) {
    if (q > peak) peak = q;
  }
  return peak;
}

int grey_level(double scaled, int maxval) {
  // Truncated toward zero, then clamped to 0 .. maxval; a value that is not
  // a number gives 0.
  if (scaled >= maxval + 1.0) return maxval;
  if (scaled >= 1) return int(scaled);
  return 0;
}
