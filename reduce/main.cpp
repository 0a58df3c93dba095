// tarvoreduce: reduces a mesh to fewer triangles (a count, a fraction, or
// the fewest within a surface error), or makes a chain of levels of detail,
// and writes it to standard output.
#include <cstdio>
#include <vector>

#include "formats.h"
#include "glb_chain.h"
#include "mesh.h"
#include "options.h"
#include "program.h"
#include "reduceutil.h"
#include "smoothutil.h"

int main(int argc, char** argv) {
  start_program();
  reduce_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, 0);
  indexed_mesh mesh;
  index_mesh(list, &mesh);
  if (mesh.left_out > 0)
    std::fprintf(stderr, "Left out %zu triangles whose corners are not finite in float32\n", mesh.left_out);
  std::vector<reduced_level> levels;
  make_levels(mesh, opt, &levels);
  std::vector<tri*> lists;
  for (const reduced_level& level : levels) {
    tri* reduced = level_list(mesh, level);
    if (opt.normals == 2) compute_normals_2(reduced, WEIGHT_ANGLE);
    if (opt.normals == 3) compute_normals_3(reduced, WEIGHT_ANGLE, 1, opt.angle);
    lists.push_back(reduced);
  }
  if (opt.levels > 0) {
    write_chain(lists, chain_name(opt.infile), opt.key, argc, argv);
  } else {
    write_output(lists[0], opt.key, argc, argv);
  }
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
