// Fuzzing harness of the mesh readers behind read_input, built once per
// input format (INPUT_NAME_END is ".raw", ".tin", ".obj", ".msh", ".stl",
// ".ply", ".glb" or ".gltf", or a heightmap's ".png", ".pgm" or ".tif") in the connectivity build, so that the connection arrays and the
// neighbour links are made too.
//
// Each input is read twice: with the usual 1 MiB read buffer and with a
// buffer of a few bytes, whose end then falls inside lines and tokens.  Both
// reads must give the same mesh (every record, in order, bit for bit) or
// stop with the same status.
#include <cstdint>
#include <string>

#include "harness.h"
#include "inout.h"
#include "mesh_record.h"
#include "utils.h"

#ifndef INPUT_NAME_END
#error "INPUT_NAME_END must name the input format"
#endif

namespace {

std::string read_mesh(const char* name, int reverse, size_t buffer_bytes, bool connect) {
  text_file_buffer_bytes = buffer_bytes;
  tri* list = nullptr;
  int status = run_program_code([&] {
    list = read_input(name, reverse);
    // The smoothing and erosion programs go on with this.
    if (connect) set_node_connectivity();
  });
  std::string r = record_mesh(status, status == RAN_TO_END ? list : nullptr);
  reset_core_state();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = write_input_file(data, size, INPUT_NAME_END);
  size_t small = small_buffer_bytes(data, size);
  int reverse = static_cast<int>(small & 1);  // OBJ faces: both ways
  std::string full = read_mesh(name, reverse, size_t(1) << 20, true);
  require_same(full, read_mesh(name, reverse, small, false), small, "read_input");
  return 0;
}
