// rib output (in progress).
#include <cstdio>

#include "inout.h"

int write_rib(tri* list) {
  (void)list;
  std::fprintf(stderr, "rib output is not available yet\n");
  end_program(STATUS_ERROR);
}
