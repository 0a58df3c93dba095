// Smooth trimming: a triangle that crosses the bounds is cut by the bound
// planes, so that the edge of the kept surface follows them.
//
// Against one bound, let o be the node on its own side and a, b the nodes
// after it in corner order.  The cut points N1 on edge a-o and N2 on edge
// b-o lie on the bound's plane.  With o inside, the piece (o, N1, N2) keeps
// the triangle's orientation; with o outside, the quadrilateral a, b, N2, N1
// is covered by (a, N1, N2) and (a, N2, b), which run the opposite way.
//
// The cut points are interpolated exactly as the formula reads, so they lie
// on the plane up to a rounding step (-x 0 may leave an x of 2e-16).
#include "trimutil.h"

namespace {

void add_piece(piece_list* pieces, vec p, vec q, vec r) {
  vec* c = pieces->corner[pieces->count++];
  c[0] = p;
  c[1] = q;
  c[2] = r;
}

// Appends what is left of one piece after bound k.
void cut_piece(const trim_settings& s, int k, const vec p[3], piece_list* out) {
  bool in[3] = {meets_bound(s, k, p[0]), meets_bound(s, k, p[1]), meets_bound(s, k, p[2])};
  int n = int(in[0]) + int(in[1]) + int(in[2]);
  if (n == 3) {
    add_piece(out, p[0], p[1], p[2]);
    return;
  }
  if (n == 0) return;
  // o: the node whose mark differs from the other two.
  int o = in[0] != in[1] ? (in[0] != in[2] ? 0 : 1) : 2;
  int a = (o + 1) % 3, b = (o + 2) % 3;
  // o's mark differs from a's and b's, so its coordinate on the bound's axis
  // differs from theirs: the cut points never divide by zero.
  int axis = k / 2;
  vec n1 = cut_point(p[a], p[o], axis, s.bound[k]);
  vec n2 = cut_point(p[b], p[o], axis, s.bound[k]);
  if (in[o]) {
    add_piece(out, p[o], n1, n2);
  } else {
    add_piece(out, p[a], n1, n2);
    add_piece(out, p[a], n2, p[b]);
  }
}

}  // namespace

vec cut_point(vec a, vec o, int axis, double value) {
  double r = value - axis_value(a, axis);
  double span = axis_value(o, axis) - axis_value(a, axis);
  return vec{a.x + (o.x - a.x) * r / span, a.y + (o.y - a.y) * r / span, a.z + (o.z - a.z) * r / span};
}

void cut_tri(const trim_settings& s, const vec corner[3], piece_list* pieces) {
  pieces->count = 0;
  add_piece(pieces, corner[0], corner[1], corner[2]);
  for (int k = 0; k < NUM_BOUNDS; k++) {
    if (!s.bound_on[k]) continue;
    piece_list next;
    for (int i = 0; i < pieces->count; i++) cut_piece(s, k, pieces->corner[i], &next);
    pieces->count = next.count;
    for (int i = 0; i < next.count; i++) {
      for (int j = 0; j < 3; j++) pieces->corner[i][j] = next.corner[i][j];
    }
  }
}
