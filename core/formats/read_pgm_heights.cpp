// PGM heightmaps: plain ("P2", decimal numbers) and raw ("P5", one byte a
// pixel, or two, most significant first, when the largest value is 256 or
// more), largest value up to 65535.  A pixel's value is its height.
// Comments ("#" to the line's end) may stand between the header's words.
#include <atomic>
#include <cstdio>

#include "raster.h"
#include "text.h"
#include "threads.h"

namespace {

struct pgm_bytes {
  const unsigned char* d;
  size_t n, pos;
};

// Skips white space and comments.
void skip_gap(pgm_bytes* b) {
  while (b->pos < b->n) {
    if (b->d[b->pos] == '#') {
      while (b->pos < b->n && b->d[b->pos] != '\n') b->pos++;
    } else if (is_space(b->d[b->pos])) {
      b->pos++;
    } else {
      break;
    }
  }
}

// A decimal number of the header or of a plain raster; -1 when there is
// none, -2 when it passes `most`.
long long pgm_number(pgm_bytes* b, long long most) {
  skip_gap(b);
  if (b->pos == b->n || b->d[b->pos] < '0' || b->d[b->pos] > '9') return -1;
  long long v = 0;
  while (b->pos < b->n && b->d[b->pos] >= '0' && b->d[b->pos] <= '9') {
    v = v * 10 + (b->d[b->pos++] - '0');
    if (v > most) return -2;
  }
  if (b->pos < b->n && !is_space(b->d[b->pos]) && b->d[b->pos] != '#') return -1;
  return v;
}

}  // namespace

void decode_pgm_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out) {
  pgm_bytes b{data, n, 2};
  bool plain = n >= 2 && data[1] == '2';
  constexpr long long MOST_SIDE = 1ll << 40;
  long long w = pgm_number(&b, MOST_SIDE), h = pgm_number(&b, MOST_SIDE), maxval = -1;
  if (w >= 0 && h >= 0) maxval = pgm_number(&b, 65535);
  if (w < 0 || h < 0 || maxval < 1) {
    raster_error("%s: the PGM header (width, height, largest value from 1 to 65535) cannot be read", name);
  }
  check_raster_size(w, h);
  const size_t count = size_t(w) * size_t(h);
  const int bytes = maxval > 255 ? 2 : 1;
  // Bytes the pixels need at the least: a digit and a gap each in a plain
  // file, their own bytes in a raw one.
  size_t rest = n - b.pos;
  if ((plain && (rest + 1) / 2 < count) || (!plain && (rest < 1 || (rest - 1) / size_t(bytes) < count))) {
    raster_error("%s: the PGM header declares %lld x %lld pixels, more than the file holds", name, w, h);
  }
  raster_grid& g = out->grid;
  g.columns = int(w);
  g.rows = int(h);
  set_unit_grid(&g);
  resize_heights(out, count);
  if (plain) {
    for (size_t k = 0; k < count; k++) {
      long long v = pgm_number(&b, maxval);
      if (v == -2) raster_error("%s: pixel %zu of the PGM raster passes its largest value %lld", name, k, maxval);
      if (v < 0) raster_error("%s: the PGM raster ends or is not a number at pixel %zu", name, k);
      out->z[k] = double(v);
    }
    return;
  }
  const unsigned char* px = data + b.pos + 1;  // after the one white-space byte
  std::atomic<bool> over{false};
  parallel_for(size_t(h), 8, [&](size_t from, size_t to) {
    bool row_over = false;
    for (size_t k = from * size_t(w); k < to * size_t(w); k++) {
      int v = bytes == 2 ? px[2 * k] * 256 + px[2 * k + 1] : px[k];
      if (v > maxval) row_over = true;
      out->z[k] = double(v);
    }
    if (row_over) over.store(true);
  });
  if (over.load()) raster_error("%s: a pixel of the PGM raster passes its largest value %lld", name, maxval);
}
