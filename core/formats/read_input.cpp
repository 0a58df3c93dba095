// Reader dispatch on the last three characters of the input name (four for
// ".tiff"), or for glTF on ".glb" and ".gltf" (standard input, the name "-",
// goes by its content: read_standard_input.cpp).
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "raster.h"

tri* read_input(const char* name, int reverse) {
  size_t n = std::strlen(name);
  const char* ext = n >= 3 ? name + n - 3 : name;
  tri* list;
  if (is_standard_input_word(name)) {
    list = read_standard_input(reverse);
  } else if (n >= 3 && std::strcmp(ext, "raw") == 0) {
    list = read_tin_raw(name, 0);
  } else if (n >= 3 && std::strcmp(ext, "obj") == 0) {
    list = read_obj(name, reverse);
  } else if (n >= 3 && std::strcmp(ext, "tin") == 0) {
    list = read_tin_raw(name, 1);
  } else if (n >= 3 && std::strcmp(ext, "msh") == 0) {
    list = read_msh(name);
  } else if (n >= 3 && std::strcmp(ext, "stl") == 0) {
    list = read_stl(name);
  } else if (n >= 3 && std::strcmp(ext, "ply") == 0) {
    list = read_ply(name);
  } else if (n >= 3 && std::strcmp(ext, "png") == 0) {
    list = read_raster_file(name, RASTER_PNG);
  } else if (n >= 3 && std::strcmp(ext, "pgm") == 0) {
    list = read_raster_file(name, RASTER_PGM);
  } else if (n >= 3 && (std::strcmp(ext, "tif") == 0 || (n >= 4 && std::strcmp(name + n - 4, "tiff") == 0) ||
                        std::strcmp(ext, "asc") == 0 || std::strcmp(ext, "grd") == 0 ||
                        std::strcmp(ext, "dem") == 0)) {
    list = read_raster_file(name, RASTER_GDAL);
  } else if (n >= 4 && std::strcmp(name + n - 4, ".glb") == 0) {
    list = read_gltf(name, GLTF_BINARY);
  } else if (n >= 5 && std::strcmp(name + n - 5, ".gltf") == 0) {
    list = read_gltf(name, GLTF_JSON);
  } else {
    std::fprintf(stderr, "Input filename extension is assumed to be (%s)\n", ext);
    std::fprintf(stderr, "This is either not a supported input file format, or you\n");
    std::fprintf(stderr, "   need to use a proper extension (last 3 characters in filename).\n");
    end_program(STATUS_ERROR);
  }
#if TARVO_CONN
  set_adjacent_tris(list);
#endif
  give_back_free_memory();
  return list;
}

void give_back_free_memory() {
#ifdef __GLIBC__
  // The readers' scratch was taken on the pool's threads, in the
  // allocator's memory of each thread, and freed: without this it would
  // stay with those threads, and what the program takes next would come on
  // top of it.
  malloc_trim(0);
#endif
}

void cannot_open_exit(const char* name) {
  std::fprintf(stderr, "Could not open input file %s\n", name);
  end_program(STATUS_ERROR);
}

void read_error_exit(const char* name) {
  std::fprintf(stderr, "Error reading input file %s\n", name);
  end_program(STATUS_ERROR);
}

void print_input_error(const char* reader, const char* format, va_list args) {
  std::fprintf(stderr, "ERROR (%s): ", reader);
  std::vfprintf(stderr, format, args);
  std::fprintf(stderr, "\nQuitting.");
}

void finish_reading(text_file* f, const char* name, int tri_count) {
  bool failed = f->failed;
  close_text_file(f);
  if (failed) read_error_exit(name);
  std::fprintf(stderr, "%d tris\n", tri_count);
}

void report_left_out(int triangles) {
  if (triangles > 0) std::fprintf(stderr, "Left out %d triangles whose corners are not finite\n", triangles);
}
