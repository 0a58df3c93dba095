// tarvoglyph's command line: the input name, the marker settings and the
// output key.
#ifndef TARVO_GLYPH_OPTIONS_H
#define TARVO_GLYPH_OPTIONS_H

#include "markerutil.h"

struct glyph_options {
  const char* infile = nullptr;
  marker_settings settings;
  char format_key[5] = "rad";
};

// Reads the command line.  Without an input name, for help and on a usage
// error it prints the usage block and ends the run.
glyph_options scan_options(int argc, char** argv);

#endif
