// PNG encoding through libpng.  The encoder's bytes go into the standard
// output buffer unaltered; libpng's default handlers report its errors on
// standard error and return through the jump buffer.  libpng takes its
// memory from allocate_for_png, so that memory running out there ends the
// run as it does anywhere else rather than passing for a failed picture.
#include <csetjmp>
#include <cstdlib>

#include "inout.h"
#include "xrayutil.h"

namespace {

void append_to_stdout(png_structp, png_bytep data, png_size_t length) {
  out_write(reinterpret_cast<const char*>(data), length);
}

void flush_stdout(png_structp) { out_flush(); }

png_voidp allocate_for_png(png_structp, png_alloc_size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) out_of_memory_exit();
  return p;
}

void free_for_png(png_structp, png_voidp p) { std::free(p); }

}  // namespace

int write_png_image(png_bytep* rows, int height, int width, int bit_depth) {
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr, nullptr,
                                              allocate_for_png, free_for_png);
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_set_write_fn(png, nullptr, append_to_stdout, flush_stdout);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bit_depth, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_gAMA(png, info, 2.2);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}
