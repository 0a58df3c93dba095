// RenderMan RIB output: one polygon per triangle, its corners (and their
// normals, when it has them) listed in the order 2, 1, 0.
#include <cstdio>

#include "inout.h"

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

}  // namespace

int write_rib(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    char* p = out_reserve(18 * FORMAT_ROOM + 64);
    vec loc[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
    p = put_text(p, "Polygon \"P\" [");
    p = put_reversed(p, loc);
    if (t->has_normals) {
      p = put_text(p, "] \"N\" [");
      p = put_reversed(p, t->normal);
    }
    p = put_text(p, " ]\n");
    out_commit(p);
    count++;
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  std::fprintf(stderr, "\nWrote RIB ASCII information, %d triangles\n", count);
  return count;
}
