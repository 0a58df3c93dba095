// Times the steps of tarvorelax one by one on one mesh, to show where a run
// spends its time.  Messages of the steps go to standard error as usual.
//   relax_phases MESH
#include <cstdio>

#include "inout.h"
#include "smoothutil.h"
#include "timing.h"

int main(int argc, char** argv) {
  start_program();
  if (argc != 2) {
    std::fprintf(stderr, "usage: relax_phases MESH\n");
    end_program(STATUS_USAGE);
  }
  double t0 = now();
  tri* list = read_input(argv[1], 0);
  double t1 = now();
  three_d_laplace(list, 1);  // the neighbour lists and one pass
  double t2 = now();
  three_d_laplace(list, 10);
  double t3 = now();
  three_d_surface_tension(list, 1.0);
  double t4 = now();
  compute_normals_2(list, WEIGHT_ANGLE);
  double t5 = now();
  grow_surface_along_normal(list, 0.1);
  double t6 = now();
  compute_normals_3(list, WEIGHT_ANGLE, 0, 30);
  double t7 = now();
  compute_normals_3(list, WEIGHT_ANGLE, 1, 30);
  double t8 = now();
  std::fprintf(stderr,
               "read %.3f  laplace x1 %.3f  laplace x10 %.3f  tension %.3f  normals_2 %.3f  "
               "grow %.3f  normals_3 %.3f  normals_3 -a 30 %.3f\n",
               t1 - t0, t2 - t1, t3 - t2, t4 - t3, t5 - t4, t6 - t5, t7 - t6, t8 - t7);
  end_program(STATUS_OK);
}
