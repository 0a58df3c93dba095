// tarvorecode: converts a mesh between formats, optionally turning it
// between +y up and +z up and scaling it along each axis (and with it the
// grid of a raster it was read from).
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "options.h"
#include "program.h"
#include "raster.h"
#include "up_axis.h"

namespace {

// Multiplies every node position by the factors, axis by axis; each shared
// node is scaled once, so connected triangles stay connected.
void rescale_nodes(double xf, double yf, double zf) {
  for (node* n = node_head; n; n = n->next) {
    n->loc.x *= xf;
    n->loc.y *= yf;
    n->loc.z *= zf;
  }
}

}  // namespace

int main(int argc, char** argv) {
  start_program();
  recode_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, 0);
  turn_up_axis(list, opt.turn);
  if (opt.scale) {
    rescale_nodes(opt.xf, opt.yf, opt.zf);
    scale_read_raster(opt.xf, opt.yf, opt.zf);
  }
  heightmap_spacing = opt.grid;
  write_output(list, opt.key, argc, argv);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
