// pov output (in progress).
#include <cstdio>

#include "inout.h"

int write_pov(tri* list) {
  (void)list;
  std::fprintf(stderr, "pov output is not available yet\n");
  end_program(STATUS_ERROR);
}
