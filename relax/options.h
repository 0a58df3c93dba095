// tarvorelax's command line: the input name and what the options set.
#ifndef TARVO_RELAX_OPTIONS_H
#define TARVO_RELAX_OPTIONS_H

struct relax_options {
  const char* infile = nullptr;
  int smooth = 0, passes = 1;
  int tension = 0;
  double coefficient = 1.0;
  int sharp = 0;
  double angle = 45.0;
  int normals = 0;
  int grow = 0;
  double distance = 0;
  int flip = 0;
  char key[5] = "raw";
};

// Reads the command line and, when normals are to be written, turns a RAW
// or Radiance key into one that carries them (saying so).  Without an input
// name, for help and on a usage error it prints the usage block and ends
// the run.
relax_options scan_options(int argc, char** argv);

#endif
