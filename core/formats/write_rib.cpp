// RenderMan RIB output: one polygon per triangle, its corners (and their
// normals, when it has them) listed in the order 2, 1, 0.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "triangle_blocks.h"

namespace {

char* put_reversed(char* p, const vec v[3]) {
  for (int k = 2; k >= 0; k--) {
    *p++ = ' ';
    p = format_g(p, v[k].x);
    *p++ = ' ';
    p = format_g(p, v[k].y);
    *p++ = ' ';
    p = format_g(p, v[k].z);
  }
  return p;
}

char* put_polygon(char* p, const tri* t, int) {
  vec loc[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
  p = put_text(p, "Polygon \"P\" [");
  p = put_reversed(p, loc);
  if (t->has_normals) {
    p = put_text(p, "] \"N\" [");
    p = put_reversed(p, t->normal);
  }
  return put_text(p, " ]\n");
}

}  // namespace

int write_rib(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_triangle_blocks(list, 18 * FORMAT_ROOM + 64, put_polygon);
  std::fprintf(stderr, "\nWrote RIB ASCII information, %d triangles\n", count);
  return count;
}
