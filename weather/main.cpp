// tarvoweather: lets rain fall on a terrain mesh, routes the water to each
// node's lowest neighbour, fills pits, optionally erodes the surface by the
// flow, and writes the terrain (with the water, in Radiance output).
#include <cstdio>

#include "erodeutil.h"
#include "formats.h"
#include "mesh.h"
#include "options.h"
#include "program.h"

namespace {

constexpr int BASIN_PASSES = 100;

}  // namespace

int main(int argc, char** argv) {
  start_program();
  fix_allocator_thresholds();
  weather_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, 0);
  set_node_connectivity(list);
  give_back_free_memory();  // the lists' scratch, before the passes take theirs

  // Every find_flow recomputes all the flows, and only the downstream links
  // and heights are read before the next one, so the flows of a run's last
  // find_flow are the only ones anything reads.  The passes before it need
  // only the links.
  bool eroding = opt.erode && opt.steps >= 1;
  std::fprintf(stderr, "Filling basins");
  run_basin_passes(eroding ? BASIN_PASSES : BASIN_PASSES - 1);
  if (!eroding) {
    std::fputc('.', stderr);
    find_flow(list);
    fill_basins();
  }
  std::fprintf(stderr, "\n");
  if (eroding) {
    for (int s = 0; s < opt.steps; s++) {
      std::fprintf(stderr, "Eroding %d.\n", s);
      find_downstream();
      fill_basins();
      find_flow(list);
      erode_surface(list, opt.rate);
    }
  }

  // The writer's blocks come on top of what is held then: the passes'
  // scratch goes back first.
  release_flow_scratch();
  give_back_free_memory();
  write_output(list, opt.key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
