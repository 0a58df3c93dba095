// tarvoclip's command line: the input name, the formats and the trimming
// settings.
#ifndef TARVO_CLIP_OPTIONS_H
#define TARVO_CLIP_OPTIONS_H

#include "trimutil.h"

struct clip_options {
  const char* infile = nullptr;
  trim_settings settings;
  char key[5] = "raw";
  int in_format = FORMAT_NONE;  // FORMAT_NONE for standard input ("-")
  int out_format = FORMAT_NONE;
};

// Reads the command line and the formats of the input name and the output
// key.  Without an input name, for help and on a usage error it prints the
// usage block and ends the run; an unsupported format ends it too.
clip_options scan_options(int argc, char** argv);

#endif
