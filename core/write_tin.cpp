// TIN output: an "n" line with the corner normals when the triangle has
// them, then its "t" line.
#include <cstdio>

#include "inout.h"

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
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    char* p = out_reserve(18 * FORMAT_ROOM + 32);
    if (t->has_normals) {
      *p++ = 'n';
      p = put_three(p, t->normal);
    }
    vec loc[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
    *p++ = 't';
    p = put_three(p, loc);
    out_commit(p);
    count++;
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  std::fprintf(stderr, "\nWrote TIN ASCII information, %d triangles\n", count);
  return count;
}
