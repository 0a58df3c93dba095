// tarvorelax: smooths a mesh (Laplacian passes, then surface tension), grows
// it along its node normals, computes node or sharp-edge corner normals, and
// writes it to standard output.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "options.h"
#include "program.h"
#include "smoothutil.h"

int main(int argc, char** argv) {
  start_program();
  relax_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, opt.flip);
  // Only the Laplacian needs the neighbour lists, and it builds its own from
  // the triangle lists: the step is announced all the same.
  std::fprintf(stderr, "Setting up node connectivity data...\n");
  if (opt.smooth) three_d_laplace(list, opt.passes);
  if (opt.tension) three_d_surface_tension(list, opt.coefficient);
  if (opt.grow) {
    compute_normals_2(list, WEIGHT_ANGLE);
    grow_surface_along_normal(list, opt.distance);
  }
  if (opt.normals) compute_normals_3(list, WEIGHT_ANGLE, opt.sharp, opt.angle);
  write_output(list, opt.key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
