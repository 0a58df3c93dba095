// The random variations the marker solids share: a size factor, a point of
// the unit ball, and the jitter of a marker's centre built on that point.
#include "markerutil.h"

double random_size_factor(const marker_settings& settings) {
  int r = tarvo_rand();
  return (r + 1) * settings.size_range / TARVO_RAND_MAX + settings.size_small;
}

// Each draw maps to (-1, 1]; a triple outside the ball is thrown away whole.
vec random_unit_ball() {
  for (;;) {
    double a1 = 2.0 * (tarvo_rand() + 1) / TARVO_RAND_MAX - 1;
    double a2 = 2.0 * (tarvo_rand() + 1) / TARVO_RAND_MAX - 1;
    double a3 = 2.0 * (tarvo_rand() + 1) / TARVO_RAND_MAX - 1;
    if (a1 * a1 + a2 * a2 + a3 * a3 <= 1) return vec{a1, a2, a3};
  }
}

// With d the ball point and n the unit normal, (d . n) n is d's part along
// the normal and (d . n) n - d the negated in-plane part; the two are scaled
// separately, so the defaults (1, 0) keep the marker in the triangle's plane.
vec jitter_center(vec center, vec normal, double marker_size, const marker_settings& settings) {
  vec d = random_unit_ball();
  vec along = vscale(dot(d, normal), normal);
  vec in_plane = from(d, along);
  vec offset = vscale(marker_size, plus(vscale(settings.position_planar, in_plane),
                                        vscale(settings.position_normal, along)));
  return plus(center, offset);
}

double vary_round_marker(vec* center, vec normal, double marker_size,
                         const marker_settings& settings) {
  double d = marker_size;
  if (settings.random_size) d = random_size_factor(settings) * marker_size;
  if (settings.random_position) *center = jitter_center(*center, normal, marker_size, settings);
  return d;
}
