// RAW output: one line of nine "%lf " numbers per triangle.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "triangle_blocks.h"

// Hands the block writer a formatter that puts down a triangle's corner positions in node order
// and ignores its normals; messages go to stderr because stdout carries the mesh.
int write_raw(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_triangle_blocks(list, 9 * FORMAT_ROOM + 2, [](char* p, const tri* t, int) {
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
    return p;
  });
  // The leading newline ends the opening message, which was printed without one.
  std::fprintf(stderr, "\nWrote RAW ASCII information, %d triangles\n", count);
  return count;
}
