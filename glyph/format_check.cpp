// The solid writers only speak Radiance: any other output key ends the run
// at the first marker, before anything is printed.
#include <cstdio>
#include <cstring>

#include "markerutil.h"

void check_format_key(const char* format_key) {
  if (std::strncmp(format_key, "rad", 3) != 0) {
    std::fprintf(stderr, "No output file format or unsupported file format given\n");
    std::fprintf(stderr, "Quitting.\n");
    end_program(STATUS_ERROR);
  }
}
