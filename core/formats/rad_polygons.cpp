// Triangles as Radiance polygons: "default polygon p<n>" and the nine real
// arguments of its three corners.  The library's Radiance writer and
// tarvoweather's (which adds its water objects) both write their triangles
// through it.
#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "triangle_blocks.h"

char* format_rad_polygon(char* p, const vec corner[3], int number) {
  p = put_text(p, "default polygon p");
  p = format_int(p, number);
  p = put_text(p, "\n0 0 9");
  for (int k = 0; k < 3; k++) {
    const vec& l = corner[k];
    *p++ = ' ';
    p = format_g(p, l.x);
    *p++ = ' ';
    p = format_g(p, l.y);
    *p++ = ' ';
    p = format_g(p, l.z);
  }
  *p++ = '\n';
  return p;
}

int write_rad_polygons(tri* list) {
  return write_triangle_blocks(list, RAD_POLYGON_ROOM, [](char* p, const tri* t, int number) {
    const vec corner[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
    return format_rad_polygon(p, corner, number);
  });
}
