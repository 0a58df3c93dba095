// Times tarvoweather's run phase by phase, as its main does it: reading,
// the neighbour lists, the basin passes (with the first flow when not
// eroding), the erosion steps, and the writer.  The mesh goes to standard
// output, the messages and the timings to standard error.
//   weather_phases TERRAIN STEPS RATE > out.raw     (STEPS 0: no erosion)
#include <cstdio>
#include <cstdlib>

#include "erodeutil.h"
#include "inout.h"
#include "timing.h"

int main(int argc, char** argv) {
  start_program();
  fix_allocator_thresholds();
  if (argc != 4) {
    std::fprintf(stderr, "usage: weather_phases TERRAIN STEPS RATE\n");
    end_program(STATUS_USAGE);
  }
  int steps = std::atoi(argv[2]);
  double rate = std::atof(argv[3]);
  double t0 = now();
  tri* list = read_input(argv[1], 0);
  double t1 = now();
  set_node_connectivity(list);
  double t2 = now();
  run_basin_passes(steps > 0 ? 100 : 99);
  if (steps == 0) {
    find_flow(list);
    fill_basins();
  }
  double t3 = now();
  for (int s = 0; s < steps; s++) {
    find_downstream();
    fill_basins();
    find_flow(list);
    erode_surface(list, rate);
  }
  double t4 = now();
  write_output(list, "raw", argc, argv);
  double t5 = now();
  std::fprintf(stderr, "threads %d  read %.3f  neighbours %.3f  basins %.3f  erosion x%d %.3f  write raw %.3f\n",
               thread_count(), t1 - t0, t2 - t1, t3 - t2, steps, t4 - t3, t5 - t4);
  end_program(STATUS_OK);
}
