// tarvorecode's command line: the input name and what the options set.
#ifndef TARVO_RECODE_OPTIONS_H
#define TARVO_RECODE_OPTIONS_H

#include "up_axis.h"

struct recode_options {
  const char* infile = nullptr;
  char key[5] = "raw";
  bool scale = false;
  double xf = 1, yf = 1, zf = 1;
  up_turn turn = UP_KEEP;  // -toz or -toy; done before the scaling
  double grid = 0;  // -grid: the heightmap writers' pixel spacing (0: the nodes')
};

// Reads the command line.  Without an input name, for help and on a usage
// error it prints the usage block and ends the run.
recode_options scan_options(int argc, char** argv);

#endif
