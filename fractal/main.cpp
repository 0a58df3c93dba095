// tarvofractal: refines a mesh level by level, splitting its triangles and
// displacing nodes at random by amounts that shrink from level to level.
#include <cstdio>

#include "detailutil.h"
#include "formats.h"
#include "mesh.h"
#include "options.h"
#include "program.h"

namespace {

tri* refine(tri* list, int depth) {
  for (tri* t = list; t; t = t->next) {
    set_split_mark(t, 1);
    threshold_test(t);
  }
  for (int level = 0; level < depth; level++) {
    // The last level's triangles need neighbour links only for the node
    // moves that hold open edges.
    links_wanted = level + 1 < depth || (perturb_older_nodes && clamp_edges);
    if (use_hex_splitting) {
      list = split_tri_hex(level, list);
    } else if (perturb_older_nodes) {
      list = split_tri_5(level, list);
    } else {
      list = split_tri(level, list);
    }
  }
  finish_refinement(list);
  // Without sphere forcing no normals are written.
  if (!force_sphere) {
    for (tri* t = list; t; t = t->next) t->has_normals = 0;
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  start_program();
  run_options opt = scan_options(argc, argv);
  tarvo_srand(static_cast<uint32_t>(opt.seed));
  tri* list = read_input(opt.infile, 0);
  list = refine(list, opt.depth);
  write_output(list, opt.key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
