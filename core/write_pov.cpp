// POV-Ray output: one mesh object holding a flat triangle for every
// triangle without normals and a smooth triangle for every one with them.
#include <cstdio>

#include "inout.h"

namespace {

// "<x, y, z>"
char* put_vector(char* p, const vec& v) {
  *p++ = '<';
  p = format_g(p, v.x);
  p = put_text(p, ", ");
  p = format_g(p, v.y);
  p = put_text(p, ", ");
  p = format_g(p, v.z);
  *p++ = '>';
  return p;
}

}  // namespace

int write_pov(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  out_str("mesh {\n");
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    char* p = out_reserve(18 * FORMAT_ROOM + 128);
    if (t->has_normals) {
      p = put_text(p, "smooth_triangle {\n");
      for (int k = 0; k < 3; k++) {
        p = put_text(p, "   ");
        p = put_vector(p, t->nodes[k]->loc);
        p = put_text(p, ", ");
        p = put_vector(p, t->normal[k]);
        p = put_text(p, k < 2 ? ",\n" : "\n");
      }
      p = put_text(p, "}\n");
    } else {
      p = put_text(p, "triangle {");
      for (int k = 0; k < 3; k++) {
        *p++ = ' ';
        p = put_vector(p, t->nodes[k]->loc);
      }
      p = put_text(p, "}\n");
    }
    out_commit(p);
    count++;
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);
  out_str("}\n");
  std::fprintf(stderr, "Wrote POV ASCII information, %d triangles\n", count);
  return count;
}
