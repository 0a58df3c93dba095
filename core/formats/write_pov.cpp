// POV-Ray output: one mesh object holding a flat triangle for every
// triangle without normals and a smooth triangle for every one with them.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "triangle_blocks.h"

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

char* put_triangle(char* p, const tri* t, int) {
  if (t->has_normals) {
    p = put_text(p, "smooth_triangle {\n");
    for (int k = 0; k < 3; k++) {
      p = put_text(p, "   ");
      p = put_vector(p, t->nodes[k]->loc);
      p = put_text(p, ", ");
      p = put_vector(p, t->normal[k]);
      p = put_text(p, k < 2 ? ",\n" : "\n");
    }
    return put_text(p, "}\n");
  }
  p = put_text(p, "triangle {");
  for (int k = 0; k < 3; k++) {
    *p++ = ' ';
    p = put_vector(p, t->nodes[k]->loc);
  }
  return put_text(p, "}\n");
}

}  // namespace

int write_pov(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  out_str("mesh {\n");
  int count = write_triangle_blocks(list, 18 * FORMAT_ROOM + 128, put_triangle);
  std::fputc('\n', stderr);
  out_str("}\n");
  std::fprintf(stderr, "Wrote POV ASCII information, %d triangles\n", count);
  return count;
}
