// Fuzzing harness of the mesh readers behind read_input, built once per
// input format (INPUT_NAME_END is ".raw", ".tin", ".obj", ".msh", ".stl" or
// ".ply") in the connectivity build, so that the connection arrays and the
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
#include "utils.h"

#ifndef INPUT_NAME_END
#error "INPUT_NAME_END must name the input format"
#endif

namespace {

int tri_number(const tri* t) { return t ? t->index : -1; }

// Everything the reader built, in list order.
std::string record_mesh(int status, const tri* list) {
  std::string r;
  put(&r, status);
  for (const node* n = node_head; n; n = n->next) {
    put(&r, n->index);
    put(&r, n->loc);
    put(&r, n->num_conn_tris);
    for (int i = 0; i < n->num_conn_tris; i++) {
      put(&r, n->conn_tri[i]->index);
      put(&r, n->conn_corner[i]);
    }
  }
  for (const tri* t = list; t; t = t->next) {
    put(&r, t->index);
    put(&r, t->has_normals);
    for (int k = 0; k < 3; k++) {
      put(&r, t->nodes[k]->index);
      put(&r, tri_number(t->adj[k]));
      if (t->has_normals) put(&r, t->normal[k]);
    }
  }
  return r;
}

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
