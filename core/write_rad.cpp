// rad output (in progress).
#include <cstdio>

#include "inout.h"

int write_rad(tri* list) {
  (void)list;
  std::fprintf(stderr, "rad output is not available yet\n");
  end_program(STATUS_ERROR);
}
