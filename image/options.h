// tarvoimage's command line: the input name and the picture's settings.
#ifndef TARVO_IMAGE_OPTIONS_H
#define TARVO_IMAGE_OPTIONS_H

#include "xrayutil.h"

struct image_options {
  const char* infile = nullptr;
  vec view_dir{0, -1, 0};
  image_bounds xbounds{-1.0, 0, 0};
  image_bounds ybounds{-1.0, 0, 0};
  int resolution = 512;
  double thickness = -1.0;
  int force_square = 0;
  double border = 0.1;
  int quality = 0;
  double peak_crop = 0.8;
  int volume = 0;
  char format_key[5] = "pgm";
};

// Reads the command line, limits the resolution and checks it and the view
// direction.  Without an input name, for help and on a usage error it prints
// the usage block and ends the run; an unusable resolution or view direction
// ends it too.
image_options scan_options(int argc, char** argv);

#endif
