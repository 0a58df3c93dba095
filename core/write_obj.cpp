// obj output (in progress).
#include <cstdio>

#include "inout.h"

int write_obj(tri* list, int argc, char** argv) {
  (void)argc;
  (void)argv;
  (void)list;
  std::fprintf(stderr, "obj output is not available yet\n");
  end_program(STATUS_ERROR);
}
