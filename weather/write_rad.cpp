// tarvoweather's Radiance output: the terrain polygons, then the water: a
// sphere at every node that carries water and a cylinder from it to its
// downstream node, both with a radius that grows with the square root of the
// flow.  It takes the place of the library's Radiance writer in this program.
#include <cmath>
#include <cstdio>

#include "erodeutil.h"
#include "inout.h"

namespace {

// A node carries water when its flow is above this.
constexpr double WATER_THRESHOLD = 0.0001;

char* put_lf_point(char* p, const vec& l) {
  *p++ = ' ';
  p = format_lf(p, l.x);
  *p++ = ' ';
  p = format_lf(p, l.y);
  *p++ = ' ';
  return format_lf(p, l.z);
}

// The water objects, named w_0, w_1, ... in one sequence: a cylinder takes
// the number after its node's sphere.
void write_water() {
  int w = 0;
  for (node* v = node_head; v; v = v->next) {
    if (!(v->total_flow > WATER_THRESHOLD)) continue;
    double r = std::sqrt(v->total_flow) * 0.01;
    char* p = out_reserve(11 * FORMAT_ROOM + 64);
    p = put_text(p, "water sphere w_");
    p = format_int(p, w);
    p = put_text(p, "\n0 0 4");
    p = put_lf_point(p, v->loc);
    *p++ = ' ';
    p = format_lf(p, r);
    *p++ = '\n';
    w++;
    if (node* d = v->downstream) {
      p = put_text(p, "water cylinder w_");
      p = format_int(p, w);
      p = put_text(p, "\n0 0 7");
      p = put_lf_point(p, v->loc);
      p = put_lf_point(p, d->loc);
      *p++ = ' ';
      p = format_lf(p, r);
      *p++ = '\n';
      w++;
    }
    out_commit(p);
  }
}

}  // namespace

int write_rad(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_rad_polygons(list);
  std::fprintf(stderr, "\n");
  write_water();
  std::fprintf(stderr, "Wrote Radiance ASCII information, %d triangles\n", count);
  return count;
}
