// A dual-cone marker: two truncated cones from radius 0.6 D at the centre to
// 0.5 D at the tips, each tip hollowed by an inward cup narrowing to 0.4 D at
// half the axis and closed there by a ring.  The axis runs along the normal
// with the triangle's base size; D, the (random) size, sets only the radii.
#include "inout.h"
#include "markerutil.h"

namespace {

int count = 0;

void out_primitive(const char* head, int number, vec start, vec end, double r1, double r2) {
  out_str(head);
  out_int(number);
  out_str("\n0 0 8 ");
  const double values[8] = {start.x, start.y, start.z, end.x, end.y, end.z, r1, r2};
  out_g_values(values, 8);
  out_char('\n');
}

}  // namespace

void write_cone(vec marker_center, vec marker_normal, double marker_size,
                marker_settings settings, const char* format_key) {
  double d = vary_round_marker(&marker_center, marker_normal, marker_size, settings);
  vec n = norm(marker_normal);
  double s = marker_size;
  vec tip_up = plus(marker_center, vscale(s, n));
  vec cup_up = plus(marker_center, vscale(0.5 * s, n));
  vec cup_down = plus(marker_center, vscale(-0.5 * s, n));
  vec tip_down = plus(marker_center, vscale(-s, n));
  vec down = vec{-n.x, -n.y, -n.z};
  check_format_key(format_key);

  out_primitive("outcolor cone o", count, marker_center, tip_up, 0.6 * d, 0.5 * d);
  out_primitive("incolor cup u", count, cup_up, tip_up, 0.4 * d, 0.5 * d);
  out_primitive("incolor ring i", count, cup_up, n, 0, 0.4 * d);
  out_primitive("outcolor cone o", count, marker_center, tip_down, 0.6 * d, 0.5 * d);
  out_primitive("incolor cup u", count, cup_down, tip_down, 0.4 * d, 0.5 * d);
  out_primitive("incolor ring i", count, cup_down, down, 0, 0.4 * d);
  count++;
}
