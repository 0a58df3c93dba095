// Reader dispatch for standard input, which has no name: the format is
// recognised from the content (recognise_input), then the reader of that
// format reads it under the name "standard input".
#include <cstdio>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "raster.h"

namespace {

// The format of standard input.  Its copy in memory is looked at whole; a
// regular file from its first 64 KiB on, four times as many bytes each time
// they do not decide.
recognition recognise_standard_input() {
  text_file f;
  if (!open_text_file(&f, STANDARD_INPUT)) cannot_open_exit(STANDARD_INPUT);
  recognition r;
  if (!f.own_buf) {
    r = recognise_input(f.buf, f.len, f.len, true, false);
  } else {
    unsigned long long total = f.size >= 0 ? static_cast<unsigned long long>(f.size) : UNKNOWN_SIZE;
    std::vector<unsigned char> head;
    size_t want = size_t(1) << 16;
    for (;;) {
      size_t had = head.size();
      head.resize(want);
      size_t got = read_bytes(&f, head.data() + had, want - had);
      head.resize(had + got);
      bool ended = had + got < want;
      r = recognise_input(head.data(), head.size(), ended ? head.size() : total, true, false);
      if (r.kind != INPUT_MORE || ended) break;
      want *= 4;
    }
  }
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(STANDARD_INPUT);
  return r;
}

[[noreturn]] void unsupported_content_exit(input_kind kind) {
  std::fprintf(stderr, "Standard input is %s, which is not a supported input file format\n", input_kind_name(kind));
  end_program(STATUS_ERROR);
}

}  // namespace

void unrecognised_input_exit(const recognition& r) {
  if (r.kind == INPUT_EMPTY) {
    std::fprintf(stderr, "Standard input is empty\n");
  } else if (r.kind == INPUT_AMBIGUOUS) {
    std::fprintf(stderr, "Standard input fits two input file formats, %s and %s\n", input_kind_name(r.first),
                 input_kind_name(r.second));
  } else {
    std::fprintf(stderr, "Standard input fits no input file format\n");
  }
  end_program(STATUS_ERROR);
}

tri* read_standard_input(int reverse) {
  const char* name = STANDARD_INPUT;
  recognition r = settle_stl_forms(recognise_standard_input());
  tri* list = nullptr;
  switch (r.kind) {
    case INPUT_RAW:
      list = read_tin_raw(name, 0);
      break;
    case INPUT_TIN:
      list = read_tin_raw(name, 1);
      break;
    case INPUT_OBJ:
      list = read_obj(name, reverse);
      break;
    case INPUT_MSH:
      list = read_msh(name);
      break;
    case INPUT_ASCII_STL:
    case INPUT_BINARY_STL:
      // (the STL reader tells binary from ASCII itself, by the same rule)
      list = read_stl(name);
      break;
    case INPUT_PLY:
      list = read_ply(name);
      break;
    case INPUT_PNG:
      list = read_raster_file(name, RASTER_PNG);
      break;
    case INPUT_PGM:
      list = read_raster_file(name, RASTER_PGM);
      break;
    case INPUT_TIFF:
      list = read_raster_file(name, RASTER_GDAL);
      break;
    case INPUT_GLB:
      list = read_gltf(name, GLTF_BINARY);
      break;
    case INPUT_GLTF:
      list = read_gltf(name, GLTF_JSON);
      break;
    case INPUT_RADIANCE:
      unsupported_content_exit(r.kind);
    default:
      unrecognised_input_exit(r);
  }
  release_standard_input();
  return list;
}
