// tarvoimage: renders an X-ray-like projection of a mesh's shell or volume
// into a PGM or PNG image.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "options.h"
#include "program.h"
#include "xrayutil.h"

int main(int argc, char** argv) {
  start_program();
  image_options opt = scan_options(argc, argv);
  tri* list = read_input(opt.infile, 0);
  if (write_xray(list, opt.view_dir, opt.xbounds, opt.ybounds, opt.resolution, opt.thickness,
                 opt.force_square, opt.border, opt.quality, opt.peak_crop, opt.volume,
                 opt.format_key) != 0) {
    end_program(STATUS_ERROR);
  }
  std::fprintf(stderr, "Done.\n");
  end_program(STATUS_OK);
}
