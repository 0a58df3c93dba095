// The 16-bit grey PNG heightmap of a terrain mesh seen from above
// (make_height_image).  The grey levels span the heights: the lowest height
// is level 0, or level 1 when some pixel has no surface (level 0 then), the
// highest 65535.  A mesh read from a PNG heightmap whose heights all still
// sit on its levels keeps those levels, so that reading a PNG and writing
// it back gives the same pixels.  Text chunks state the levels' heights
// and the pixels' place, for our reader:
//   tarvo:low-level     the lowest level (0 or 1)
//   tarvo:low-height    its height
//   tarvo:high-height   the height of level 65535
//   tarvo:geotransform  the six numbers of raster_grid
// (numbers as "%.17g" prints them, so that they read back exactly).
#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "program.h"
#include "raster.h"
#include "text.h"
#include "threads.h"

namespace {

// zlib's level: a heightmap's rows deflate well at the fastest setting,
// which keeps writing a large one to a fraction of a second.
constexpr int COMPRESSION_LEVEL = 1;

int level_of(const height_levels& m, double z) {
  if (m.high_height == m.low_height) return m.low_level;
  double l = std::nearbyint((z - m.low_height) / (m.high_height - m.low_height) * (65535 - m.low_level));
  if (!(l >= 0)) l = 0;
  if (l > 65535 - m.low_level) l = 65535 - m.low_level;
  return m.low_level + int(l);
}

// Whether every height sits on a level of m exactly.
bool on_levels(const height_image& im, const height_levels& m) {
  const size_t w = size_t(im.grid.columns);
  std::vector<uint8_t> off(size_t(im.grid.rows), 0);
  parallel_for(size_t(im.grid.rows), 16, [&](size_t from, size_t to) {
    for (size_t j = from; j < to; j++) {
      for (size_t i = 0; i < w; i++) {
        double z = im.z[j * w + i];
        if (!std::isnan(z) && level_height(m, level_of(m, z)) != z) off[j] = 1;
      }
    }
  });
  for (uint8_t o : off) {
    if (o) return false;
  }
  return true;
}

void append_to_stdout(png_structp, png_bytep data, png_size_t length) {
  out_write(reinterpret_cast<const char*>(data), length);
}

void flush_stdout(png_structp) {}

png_voidp allocate_for_png(png_structp, png_alloc_size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) out_of_memory_exit();
  return p;
}

void free_for_png(png_structp, png_voidp p) { std::free(p); }

struct png_job {
  png_bytep* rows;
  int width, height;
  png_text text[4];
};

// Encodes the rows; false when libpng failed (its message is on standard
// error).
bool encode(png_job* job) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr,
                                              allocate_for_png, free_for_png);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, nullptr, append_to_stdout, flush_stdout);
  png_set_compression_level(png, COMPRESSION_LEVEL);
  png_set_IHDR(png, info, png_uint_32(job->width), png_uint_32(job->height), 16, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_text(png, info, job->text, 4);
  png_write_info(png, info);
  png_write_image(png, job->rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int write_height_png(tri* list) {
  refuse_binary_to_terminal("PNG heightmap output");
  height_image im;
  make_height_image(list, &im);
  const raster_grid& g = im.grid;

  height_levels m;
  bool kept = false;
  if (im.snapped && read_raster.has_levels && (!im.holes || read_raster.levels.low_level == 1)) {
    kept = on_levels(im, read_raster.levels);
    if (kept) m = read_raster.levels;
  }
  if (!kept) {
    m.low_level = im.holes ? 1 : 0;
    m.low_height = im.empty ? 0 : im.min;
    m.high_height = im.empty ? 0 : im.max;
  }
  std::fprintf(stderr, "Writing a PNG heightmap of %d x %d pixels to stdout\n", g.columns, g.rows);
  std::fprintf(stderr, "Grey level %d is height %.17g, level 65535 height %.17g%s\n", m.low_level, m.low_height,
               m.high_height, im.holes ? ", level 0 no surface" : "");

  const size_t w = size_t(g.columns), h = size_t(g.rows);
  std::vector<unsigned char> pixels(2 * w * h);
  std::vector<png_bytep> rows(h);
  parallel_for(h, 16, [&](size_t from, size_t to) {
    for (size_t j = from; j < to; j++) {
      unsigned char* row = &pixels[2 * w * j];
      rows[j] = row;
      for (size_t i = 0; i < w; i++) {
        double z = im.z[j * w + i];
        int level = std::isnan(z) ? 0 : level_of(m, z);
        row[2 * i] = static_cast<unsigned char>(level >> 8);
        row[2 * i + 1] = static_cast<unsigned char>(level & 255);
      }
    }
  });
  std::vector<double>().swap(im.z);

  char values[4][200];
  std::snprintf(values[0], sizeof values[0], "%d", m.low_level);
  std::snprintf(values[1], sizeof values[1], "%.17g", m.low_height);
  std::snprintf(values[2], sizeof values[2], "%.17g", m.high_height);
  std::snprintf(values[3], sizeof values[3], "%.17g %.17g %.17g %.17g %.17g %.17g", g.t[0], g.t[1], g.t[2], g.t[3],
                g.t[4], g.t[5]);
  static char keys[4][24] = {"tarvo:low-level", "tarvo:low-height", "tarvo:high-height", "tarvo:geotransform"};
  png_job job;
  job.rows = rows.data();
  job.width = g.columns;
  job.height = g.rows;
  for (int k = 0; k < 4; k++) {
    job.text[k] = png_text();
    job.text[k].compression = PNG_TEXT_COMPRESSION_NONE;
    job.text[k].key = keys[k];
    job.text[k].text = values[k];
  }
  if (!encode(&job)) {
    std::fprintf(stderr, "The PNG heightmap could not be encoded\n");
    end_program(STATUS_ERROR);
  }
  return g.columns * g.rows;
}
