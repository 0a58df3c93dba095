// tarvofractal's command line.  Most options set the process-wide
// refinement settings (detailutil.h); the rest go to a run_options record.
#ifndef TARVO_FRACTAL_OPTIONS_H
#define TARVO_FRACTAL_OPTIONS_H

struct run_options {
  const char* infile = nullptr;
  int depth = 1;
  int seed = 1;
  char key[5] = "raw";
};

// Reads the command line into the settings and the returned record.
// Without an input name, for help and on a usage error it prints the usage
// block and ends the run.
run_options scan_options(int argc, char** argv);

#endif
