// Grey PNG heightmaps (8 or 16 bits per pixel), decoded by libpng from the
// input's bytes.  A grey level is its height, unless the image carries the
// text chunks that our heightmap writer adds ("tarvo:low-level",
// "tarvo:low-height", "tarvo:high-height", "tarvo:geotransform"): then the
// levels map to heights as height_levels says, level 0 is no surface when
// the levels start at 1, and the geotransform places the pixels.
//
// libpng reads the header and the text chunks.  The image data of a
// non-interlaced image is then inflated at once by libdeflate (whole, from
// the file's bytes: two to three times zlib's speed) and its rows
// unfiltered on the pool's threads, each run of rows that depend on the
// row before them (filters Up, Average, Paeth) by one thread.  An image
// that this path cannot take (interlaced, a checksum or a filter that is
// wrong, data too short or too long) is decoded by libpng from the start,
// whose messages then tell what is wrong.
//
// libpng reports errors through a jump buffer: the decoding runs in a
// function that holds nothing with a destructor, and the message it leaves
// stops the run afterwards.
#include <libdeflate.h>
#include <png.h>

#include <atomic>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "program.h"
#include "raster.h"
#include "text.h"
#include "threads.h"

namespace {

// Deflate packs at most 1032 bytes into one: no image can unpack to more
// than this many times the bytes of its file (with room for the headers).
constexpr double MOST_INFLATION = 1100;

struct png_source {
  const unsigned char* data;
  size_t n, pos;
};

struct png_decode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_source source{nullptr, 0, 0};
  unsigned char* pixels = nullptr;
  png_bytep* rows = nullptr;
  png_uint_32 width = 0, height = 0;
  int depth = 0, interlace = 0;
  // Row j's pixels start at pixels + j stride + first.
  size_t stride = 0, first = 0;
  char message[256] = "";
  // The text chunks of our heightmaps, as found (empty when absent).
  char low_level[32] = "", low_height[64] = "", high_height[64] = "", geotransform[512] = "";
  bool declared_too_large = false;
};

void read_source(png_structp png, png_bytep out, png_size_t length) {
  png_source* s = static_cast<png_source*>(png_get_io_ptr(png));
  if (s->n - s->pos < length) png_error(png, "the file ends before the image does");
  std::memcpy(out, s->data + s->pos, length);
  s->pos += length;
}

void on_error(png_structp png, png_const_charp text) {
  png_decode* d = static_cast<png_decode*>(png_get_error_ptr(png));
  std::snprintf(d->message, sizeof d->message, "%s", text);
  longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}

void copy_text(char* out, size_t room, const png_textp t) {
  size_t k = t->text_length < room - 1 ? t->text_length : room - 1;
  std::memcpy(out, t->text, k);
  out[k] = 0;
}

// Decodes the image into d->pixels (with `header_only`, the header and the
// text chunks only); false with d->message on failure.
bool run_png(png_decode* d, bool header_only) {
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, d, on_error, on_warning);
  if (!d->png) out_of_memory_exit();
  d->info = png_create_info_struct(d->png);
  if (!d->info) out_of_memory_exit();
  if (setjmp(png_jmpbuf(d->png))) return false;
  png_set_read_fn(d->png, &d->source, read_source);
  png_read_info(d->png, d->info);
  int colour = 0, interlace = 0;
  png_get_IHDR(d->png, d->info, &d->width, &d->height, &d->depth, &colour, &interlace, nullptr, nullptr);
  d->interlace = interlace;
  if (colour != PNG_COLOR_TYPE_GRAY) png_error(d->png, "the image is not grey (one channel without alpha)");
  if (d->depth != 8 && d->depth != 16) png_error(d->png, "the image has neither 8 nor 16 bits per pixel");
  size_t row_bytes = size_t(d->width) * size_t(d->depth / 8);
  d->stride = row_bytes;
  d->first = 0;
  double unpacked = double(d->height) * double(row_bytes + 1);
  if (d->width < 2 || d->height < 2 || unpacked > MOST_INFLATION * double(d->source.n) ||
      double(d->width) * double(d->height) > 2147483647.0) {
    d->declared_too_large = true;
    return false;
  }
  png_textp text = nullptr;
  int count = png_get_text(d->png, d->info, &text, nullptr);
  for (int k = 0; k < count; k++) {
    const char* key = text[k].key;
    if (std::strcmp(key, "tarvo:low-level") == 0) copy_text(d->low_level, sizeof d->low_level, &text[k]);
    if (std::strcmp(key, "tarvo:low-height") == 0) copy_text(d->low_height, sizeof d->low_height, &text[k]);
    if (std::strcmp(key, "tarvo:high-height") == 0) copy_text(d->high_height, sizeof d->high_height, &text[k]);
    if (std::strcmp(key, "tarvo:geotransform") == 0) copy_text(d->geotransform, sizeof d->geotransform, &text[k]);
  }
  if (header_only) return true;
  if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);
  if (interlace != PNG_INTERLACE_NONE) {
    // The passes fill the whole image at once.
    d->pixels = static_cast<unsigned char*>(std::malloc(size_t(d->height) * row_bytes));
    d->rows = static_cast<png_bytep*>(std::malloc(size_t(d->height) * sizeof(png_bytep)));
    if (!d->pixels || !d->rows) out_of_memory_exit();
    for (png_uint_32 j = 0; j < d->height; j++) d->rows[j] = d->pixels + size_t(j) * row_bytes;
    png_read_image(d->png, d->rows);
  } else {
    // Row by row, the memory growing with the rows that are really there
    // (a short file may declare many more).
    size_t room = 0;
    for (png_uint_32 j = 0; j < d->height; j++) {
      if (j == room) {
        room = room ? 2 * room : 64;
        if (room > d->height) room = d->height;
        void* more = std::realloc(d->pixels, room * row_bytes);
        if (!more) out_of_memory_exit();
        d->pixels = static_cast<unsigned char*>(more);
      }
      png_read_row(d->png, d->pixels + size_t(j) * row_bytes, nullptr);
    }
  }
  png_read_end(d->png, nullptr);
  return true;
}

// Whether every chunk's declared length fits in the bytes: libpng takes a
// chunk into memory before it reads it, so a short file could make it
// claim what the lengths ask.
bool chunks_fit(const unsigned char* data, size_t n) {
  size_t at = 8;  // after the signature
  while (n - at >= 8) {
    size_t length = size_t(data[at]) << 24 | size_t(data[at + 1]) << 16 | size_t(data[at + 2]) << 8 | data[at + 3];
    if (length > n - at - 8 || n - at - 8 - length < 4) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return true;  // (libpng finds the end for itself)
}

inline uint32_t load_be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// One row unfiltered in place, after the row before it (zeros for the
// first); false for a filter type that PNG does not have.
bool unfilter_row(unsigned char* row, const unsigned char* prev, size_t bytes, size_t bpp) {
  unsigned char* p = row + 1;
  switch (row[0]) {
    case 0:
      return true;
    case 1:
      for (size_t i = bpp; i < bytes; i++) p[i] = static_cast<unsigned char>(p[i] + p[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < bytes; i++) p[i] = static_cast<unsigned char>(p[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bytes; i++) {
        unsigned a = i >= bpp ? p[i - bpp] : 0;
        p[i] = static_cast<unsigned char>(p[i] + ((a + prev[i]) >> 1));
      }
      return true;
    case 4:
      for (size_t i = 0; i < bytes; i++) {
        int a = i >= bpp ? p[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        int pred = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        p[i] = static_cast<unsigned char>(p[i] + pred);
      }
      return true;
    default:
      return false;
  }
}

// The image data of a non-interlaced image: every IDAT chunk's checksum
// checked, their data inflated into d->pixels (rows with their filter
// bytes) and unfiltered.  False, with nothing kept, when the image is not
// exactly what its header says.
bool inflate_image(const unsigned char* data, size_t n, png_decode* d) {
  const size_t bpp = size_t(d->depth / 8), bytes = size_t(d->width) * bpp, rows = d->height;
  // The IDAT chunks, which follow one another.
  std::vector<std::pair<size_t, size_t>> parts;
  size_t total = 0;
  for (size_t at = 8; n - at >= 12;) {
    size_t length = load_be32(data + at);
    if (length > n - at - 12) return false;
    const unsigned char* kind = data + at + 4;
    if (std::memcmp(kind, "IDAT", 4) == 0) {
      if (!parts.empty() && parts.back().first + parts.back().second + 12 != at + 8) return false;
      if (libdeflate_crc32(0, kind, length + 4) != load_be32(kind + 4 + length)) return false;
      parts.emplace_back(at + 8, length);
      total += length;
    } else if (!parts.empty() || std::memcmp(kind, "IEND", 4) == 0) {
      break;
    }
    at += 12 + length;
  }
  if (parts.empty()) return false;
  std::vector<unsigned char> joined;
  const unsigned char* stream = data + parts[0].first;
  if (parts.size() > 1) {
    joined.resize(total);
    size_t at = 0;
    for (const auto& part : parts) {
      std::memcpy(joined.data() + at, data + part.first, part.second);
      at += part.second;
    }
    stream = joined.data();
  }
  const size_t out_bytes = rows * (bytes + 1);
  unsigned char* out = static_cast<unsigned char*>(std::malloc(out_bytes));
  if (!out) out_of_memory_exit();
  libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
  if (!inflater) out_of_memory_exit();
  size_t got = 0;
  libdeflate_result r = libdeflate_zlib_decompress(inflater, stream, total, out, out_bytes, &got);
  libdeflate_free_decompressor(inflater);
  std::vector<unsigned char>().swap(joined);
  if (r != LIBDEFLATE_SUCCESS || got != out_bytes) {
    std::free(out);
    return false;
  }
  // Runs of rows: each begins at a row whose filter uses no row before it.
  std::vector<size_t> starts;
  for (size_t j = 0; j < rows; j++) {
    unsigned char f = out[j * (bytes + 1)];
    if (j == 0 || f == 0 || f == 1) starts.push_back(j);
  }
  starts.push_back(rows);
  std::vector<unsigned char> zero(bytes, 0);
  std::atomic<bool> bad{false};
  parallel_for(starts.size() - 1, 1, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      for (size_t j = starts[k]; j < starts[k + 1]; j++) {
        const unsigned char* prev = j == starts[k] ? zero.data() : out + (j - 1) * (bytes + 1) + 1;
        // (a run's first row uses no row before it, whatever prev holds)
        if (!unfilter_row(out + j * (bytes + 1), prev, bytes, bpp)) bad.store(true);
      }
    }
  });
  if (bad.load()) {
    std::free(out);
    return false;
  }
  d->pixels = out;
  d->stride = bytes + 1;
  d->first = 1;
  return true;
}

// A number of the text chunks: all of `text`, finite.
bool text_number(const char* text, double* v) {
  const char* end = text + std::strlen(text);
  const char* stop;
  *v = parse_double_prefix(text, end, &stop);
  return stop != text && stop == end && std::isfinite(*v);
}

}  // namespace

void decode_png_heights(const unsigned char* data, size_t n, const char* name, raster_heights* out,
                        read_raster_state* state) {
  png_decode d;
  d.source = png_source{data, n, 0};
  bool ok = true;
  if (n >= 8 && png_sig_cmp(data, 0, 8) == 0 && !chunks_fit(data, n)) {
    ok = false;
    std::snprintf(d.message, sizeof d.message, "%s", "the file ends before the image does");
  }
  if (ok) ok = run_png(&d, true);
  png_destroy_read_struct(&d.png, &d.info, nullptr);
  if (ok && (d.interlace != PNG_INTERLACE_NONE || !inflate_image(data, n, &d))) {
    // libpng's own reading, to its end or to its message.
    png_decode whole;
    whole.source = png_source{data, n, 0};
    ok = run_png(&whole, false);
    png_destroy_read_struct(&whole.png, &whole.info, nullptr);
    std::free(whole.rows);
    d.pixels = whole.pixels;
    d.stride = whole.stride;
    d.first = whole.first;
    std::memcpy(d.message, whole.message, sizeof d.message);
  }
  std::free(d.rows);
  if (!ok) {
    std::free(d.pixels);
    if (d.declared_too_large) {
      check_raster_size(d.width, d.height);
      raster_error("%s declares %u x %u pixels, more than its %zu bytes can hold", name, unsigned(d.width),
                   unsigned(d.height), n);
    }
    raster_error("%s is not a grey PNG image that can be read: %s", name, d.message);
  }
  check_raster_size(d.width, d.height);
  raster_grid& g = out->grid;
  g.columns = int(d.width);
  g.rows = int(d.height);
  set_unit_grid(&g);

  // Our own heightmap's levels and place.
  bool mapped = d.low_level[0] || d.low_height[0] || d.high_height[0];
  height_levels m;
  if (mapped) {
    double low = 0;
    if (!text_number(d.low_level, &low) || (low != 0 && low != 1) || !text_number(d.low_height, &m.low_height) ||
        !text_number(d.high_height, &m.high_height) || d.depth != 16) {
      std::free(d.pixels);
      raster_error("%s: the text chunks that map its grey levels to heights are not understood", name);
    }
    m.low_level = int(low);
    state->levels = m;
  }
  if (d.geotransform[0]) {
    const char* p = d.geotransform;
    const char* end = p + std::strlen(p);
    bool good = true;
    for (int k = 0; k < 6 && good; k++) {
      while (*p == ' ') p++;
      const char* stop;
      g.t[k] = parse_double_prefix(p, end, &stop);
      good = stop != p && std::isfinite(g.t[k]) && (*stop == ' ' || *stop == 0);
      p = stop;
    }
    while (*p == ' ') p++;
    if (!good || *p != 0 || g.t[1] * g.t[5] - g.t[2] * g.t[4] == 0) {
      std::free(d.pixels);
      raster_error("%s: the text chunk that places its pixels is not understood", name);
    }
  }

  const size_t w = d.width, count = w * d.height;
  resize_heights(out, count);
  bool holes = mapped && m.low_level == 1;
  if (holes) out->valid.assign(count, 1);
  const bool wide = d.depth == 16;
  parallel_for(d.height, 8, [&](size_t from, size_t to) {
    for (size_t j = from; j < to; j++) {
      const unsigned char* px = d.pixels + j * d.stride + d.first;
      for (size_t i = 0; i < w; i++) {
        size_t k = j * w + i;
        int level = wide ? px[2 * i] * 256 + px[2 * i + 1] : px[i];
        if (holes && level == 0) {
          out->valid[k] = 0;
          out->z[k] = 0;
        } else {
          out->z[k] = mapped ? level_height(m, level) : double(level);
        }
      }
    }
  });
  std::free(d.pixels);
}
