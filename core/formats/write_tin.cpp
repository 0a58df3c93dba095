// TIN output: an "n" line with the corner normals when the triangle has
// them, then its "t" line.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "triangle_blocks.h"

namespace {

char* put_three(char* p, const vec* v) {
  for (int k = 0; k < 3; k++) {
    *p++ = ' ';
    p = format_lf(p, v[k].x);
    *p++ = ' ';
    p = format_lf(p, v[k].y);
    *p++ = ' ';
    p = format_lf(p, v[k].z);
  }
  *p++ = '\n';
  return p;
}

}  // namespace

int write_tin(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_triangle_blocks(list, 18 * FORMAT_ROOM + 32, [](char* p, const tri* t, int) {
    if (t->has_normals) {
      *p++ = 'n';
      p = put_three(p, t->normal);
    }
    vec loc[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
    *p++ = 't';
    return put_three(p, loc);
  });
  std::fprintf(stderr, "\nWrote TIN ASCII information, %d triangles\n", count);
  return count;
}
