// MSH reader (in progress).
#include <cstdio>

#include "inout.h"

tri* read_msh(const char* name) {
  std::fprintf(stderr, "MSH input is not available yet: %s\n", name);
  end_program(STATUS_ERROR);
}
