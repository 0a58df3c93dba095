// A box marker: the four side faces of a box around the triangle's normal,
// one pair parallel to the triangle's first edge.  The box may be sized per
// axis, moved in the plane, tilted and turned about its normal at random.
#include <cmath>

#include "markerutil.h"

namespace {
int count = 0;
}

void write_rectangle(vec marker_center, vec marker_normal, vec marker_edge, double marker_size,
                     marker_settings settings, const char* format_key) {
  vec e = norm(marker_edge);
  vec n = norm(marker_normal);
  double s = marker_size;

  double sx = s, sy = s, sz = s;
  if (settings.random_size) {
    sx = random_size_factor(settings) * s;
    sy = random_size_factor(settings) * s;
    sz = random_size_factor(settings) * s;
  }
  if (settings.random_position) marker_center = jitter_center(marker_center, n, s, settings);

  vec w = cross(n, e);
  if (settings.random_normal) {
    vec d = random_unit_ball();
    vec tilted = plus(n, vscale(settings.normal_pert, d));
    // An infinite scale (or one so large that the length overflows) is total
    // randomness: the direction of d alone, not the not-a-number that
    // infinity over infinity would give.
    if (std::isinf(lengthsq(tilted))) tilted = vscale(settings.normal_pert > 0 ? 1 : -1, d);
    n = norm(tilted);
    e = norm(cross(w, n));
    w = cross(n, e);
  }
  if (settings.random_rotation) {
    // r itself, not r + 1: the angle runs from 0 to 2 pi inclusive.
    double angle = tarvo_rand() * 2 * M_PI / TARVO_RAND_MAX;
    e = plus(vscale(std::cos(angle), e), vscale(std::sin(angle), w));
    w = cross(n, e);
    e = norm(e);
    w = norm(w);
  }
  w = norm(w);
  e = vscale(sx, e);
  w = vscale(sy, w);
  n = vscale(sz, n);

  // Corner k takes +0.5 of e when bit 0 of k is set (else -0.5), of w for
  // bit 1, of n for bit 2.
  vec c[8];
  for (int k = 0; k < 8; k++) {
    vec p = plus(marker_center, vscale(k & 1 ? 0.5 : -0.5, e));
    p = plus(p, vscale(k & 2 ? 0.5 : -0.5, w));
    c[k] = plus(p, vscale(k & 4 ? 0.5 : -0.5, n));
  }
  check_format_key(format_key);

  // With (e, w, n) right-handed each face runs counter-clockwise seen from
  // outside.  The faces across n are left out: the box is an open tube.
  write_rad_rectangle(count, 2, c[0], c[1], c[5], c[4]);
  write_rad_rectangle(count, 3, c[1], c[3], c[7], c[5]);
  write_rad_rectangle(count, 4, c[3], c[2], c[6], c[7]);
  write_rad_rectangle(count, 5, c[2], c[0], c[4], c[6]);
  count++;
}
