// Triangles as Radiance polygons: "default polygon p<n>" and the nine real
// arguments of its three corners.  The library's Radiance writer and
// tarvoweather's (which adds its water objects) both write their triangles
// through it.
#include <cstdio>

#include "inout.h"

int write_rad_polygons(tri* list) {
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    char* p = out_reserve(9 * FORMAT_ROOM + 64);
    p = put_text(p, "default polygon p");
    p = format_int(p, count);
    p = put_text(p, "\n0 0 9");
    for (int k = 0; k < 3; k++) {
      const vec& l = t->nodes[k]->loc;
      *p++ = ' ';
      p = format_g(p, l.x);
      *p++ = ' ';
      p = format_g(p, l.y);
      *p++ = ' ';
      p = format_g(p, l.z);
    }
    *p++ = '\n';
    out_commit(p);
    count++;
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  return count;
}
