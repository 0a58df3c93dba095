// Wavefront OBJ reader (in progress).
#include <cstdio>

#include "inout.h"

tri* read_obj(const char* name, int reverse) {
  (void)reverse;
  std::fprintf(stderr, "OBJ input is not available yet: %s\n", name);
  end_program(STATUS_ERROR);
}
