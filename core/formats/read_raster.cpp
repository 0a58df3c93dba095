// Reading a raster of heights as a mesh: the input's bytes are taken whole
// (standard input's copy as it is), decoded by the format's decoder, and
// made a mesh (raster_mesh.cpp).  The raster's grid is kept for the
// heightmap writers.
#include <cstdio>
#include <vector>

#include "formats.h"
#include "raster.h"
#include "text.h"

namespace {

// The bytes of the input: a view of standard input's copy, or the file's
// bytes read into `own`.
const unsigned char* input_bytes(const char* name, std::vector<unsigned char>* own, size_t* n) {
  text_file f;
  if (!open_text_file(&f, name)) cannot_open_exit(name);
  if (!f.own_buf) {
    *n = f.len;
    const unsigned char* data = f.buf;
    close_text_file(&f);  // (the copy stays until the mesh is read)
    return data;
  }
  unsigned long long size = 0;
  size_t chunk = size_t(1) << 20;
  if (text_file_size(&f, &size) && size > 0) own->reserve(size_t(size));
  for (;;) {
    size_t had = own->size();
    own->resize(had + chunk);
    size_t got = read_bytes(&f, own->data() + had, chunk);
    own->resize(had + got);
    if (got < chunk) break;
  }
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);
  *n = own->size();
  return own->data();
}

}  // namespace

tri* read_raster_file(const char* name, raster_format format) {
  std::vector<unsigned char> own;
  size_t n = 0;
  const unsigned char* data = input_bytes(name, &own, &n);
  raster_heights h;
  read_raster_state state;
  // A raster's heights are grey levels of their own (when they are whole
  // numbers from 0 to 65535), unless a PNG says how its levels map.
  state.has_levels = true;
  std::fprintf(stderr, "Opening file %s...", name);
  switch (format) {
    case RASTER_PNG:
      decode_png_heights(data, n, name, &h, &state);
      break;
    case RASTER_PGM:
      decode_pgm_heights(data, n, name, &h);
      break;
    case RASTER_GDAL:
      decode_gdal_heights(data, n, name, &h);
      break;
  }
  std::vector<unsigned char>().swap(own);
  state.set = true;
  state.grid = h.grid;
  state.projection = h.projection;
  read_raster = state;
  return raster_mesh(h);
}
