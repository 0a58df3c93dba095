// Times read_input on one file, as tarvorecode calls it, and prints the
// seconds and MB/s of input on standard output (the reader's messages go
// to standard error as usual).
//   read_speed FILE
#include <cstdio>
#include <sys/stat.h>

#include "inout.h"
#include "timing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_speed FILE\n");
    return 2;
  }
  struct stat st;
  if (stat(argv[1], &st) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  double start = now();
  tri* list = read_input(argv[1], 0);
  double seconds = now() - start;
  int tris = 0;
  for (tri* t = list; t; t = t->next) tris++;
  std::printf("%.4f s %.1f MB/s %d triangles\n", seconds, double(st.st_size) / 1e6 / seconds, tris);
  return 0;
}
