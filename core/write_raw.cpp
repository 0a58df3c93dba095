// RAW output: one line of nine "%lf " numbers per triangle.
#include <cstdio>

#include "inout.h"

// Corner normals are ignored, even on triangles that have them; an empty list writes no lines and
// returns 0.
int write_raw(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    char* p = out_reserve(9 * FORMAT_ROOM + 2);
    for (int k = 0; k < 3; k++) {
      const vec& l = t->nodes[k]->loc;
      p = format_lf(p, l.x);
      *p++ = ' ';
      p = format_lf(p, l.y);
      *p++ = ' ';
      p = format_lf(p, l.z);
      *p++ = ' ';
    }
    *p++ = '\n';
    // Passing the end pointer commits just the bytes formatted, however much was reserved.
    out_commit(p);
    count++;
    // 12000 triangles give two dots, after 5000 and 10000.
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  std::fprintf(stderr, "\nWrote RAW ASCII information, %d triangles\n", count);
  return count;
}
