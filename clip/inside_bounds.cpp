// The bound tests: a range test, and whether a node meets one bound or all
// bounds switched on.  Bounds are inclusive.
#include <cmath>

#include "trimutil.h"

int inside_bounds(double value, double lower, double upper) { return lower <= value && value <= upper ? 1 : 0; }

double axis_value(vec p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

bool meets_bound(const trim_settings& s, int k, vec p) {
  // A lower bound is the range [bound, +inf], an upper one [-inf, bound]:
  // the same single comparison, and a coordinate that is not a number meets
  // no bound.
  double c = axis_value(p, k / 2);
  if (k % 2 == 0) return inside_bounds(c, s.bound[k], INFINITY);
  return inside_bounds(c, -INFINITY, s.bound[k]);
}

bool is_inside(const trim_settings& s, vec p) {
  for (int k = 0; k < NUM_BOUNDS; k++) {
    if (s.bound_on[k] && !meets_bound(s, k, p)) return false;
  }
  return true;
}
