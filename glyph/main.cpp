// tarvoglyph: scatters marker solids (spheres, dual cones, open boxes) over
// the triangles of a mesh and writes them as Radiance primitives.
#include <cstdio>

#include "formats.h"
#include "markerutil.h"
#include "mesh.h"
#include "options.h"
#include "program.h"

int main(int argc, char** argv) {
  start_program();
  glyph_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, 0);
  int n = write_markers(list, opt.settings, opt.format_key);
  std::fprintf(stderr, "Wrote %d markers.\n", n);
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
