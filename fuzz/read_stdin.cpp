// Fuzzing harness of standard input for the mesh readers (read_input with
// the name "-"), in the connectivity build.  The bytes reach it through a
// pipe (read whole into memory) and as a regular file whose offset stands
// after some leading bytes (read in place, with a read buffer of a few
// bytes).  Both must give the mesh that the same bytes give from a named
// file of the format they are recognised as; bytes of no format the
// readers read must stop the run with status 1 and no mesh.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "inout.h"
#include "mesh_record.h"
#include "utils.h"

namespace {

std::string read_mesh(const char* name, int reverse, size_t buffer_bytes) {
  text_file_buffer_bytes = buffer_bytes;
  tri* list = nullptr;
  int status = run_program_code([&] { list = read_input(name, reverse); });
  std::string r = record_mesh(status, status == RAN_TO_END ? list : nullptr);
  reset_core_state();
  return r;
}

const char* name_end(input_kind kind) {
  switch (kind) {
    case INPUT_RAW:
      return ".raw";
    case INPUT_TIN:
      return ".tin";
    case INPUT_OBJ:
      return ".obj";
    case INPUT_MSH:
      return ".msh";
    case INPUT_ASCII_STL:
    case INPUT_BINARY_STL:
      return ".stl";
    case INPUT_PLY:
      return ".ply";
    case INPUT_PNG:
      return ".png";
    case INPUT_PGM:
      return ".pgm";
    case INPUT_TIFF:
      return ".tif";
    case INPUT_GLB:
      return ".glb";
    case INPUT_GLTF:
      return ".gltf";
    default:
      return nullptr;
  }
}

void require(const std::string& expected, const std::string& got, const char* how) {
  if (expected == got) return;
  std::fprintf(stderr, "read_input(\"-\") from %s gives another mesh than the named file (%zu and %zu bytes)\n",
               how, got.size(), expected.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  recognition r = recognise_input(data, size, size, true, false);
  // Binary STL that begins as ASCII STL does is STL all the same: the STL
  // reader's own rule tells its two forms apart.
  if (r.kind == INPUT_AMBIGUOUS && r.first == INPUT_ASCII_STL && r.second == INPUT_BINARY_STL) {
    r.kind = INPUT_BINARY_STL;
  }
  size_t small = small_buffer_bytes(data, size);
  int reverse = static_cast<int>(small & 1);
  std::string expected;
  if (const char* end = name_end(r.kind)) {
    expected = read_mesh(write_input_file(data, size, end), reverse, size_t(1) << 20);
  } else {
    expected = record_mesh(STATUS_ERROR, nullptr);
  }

  if (set_standard_input_pipe(data, size)) require(expected, read_mesh("-", reverse, size_t(1) << 20), "a pipe");

  std::string shifted(small, '\n');
  shifted.append(reinterpret_cast<const char*>(data), size);
  set_standard_input_file(write_input_file(reinterpret_cast<const uint8_t*>(shifted.data()), shifted.size(), ".in"),
                          long(small));
  require(expected, read_mesh("-", reverse, small), "a regular file");
  return 0;
}
