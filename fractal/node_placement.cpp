// Placement of the nodes a pass creates: straight and curved midpoints,
// displaced midpoints of open and shared edges, displaced triangle centres.
#include <cmath>
#include <cstdint>

#include "detailutil.h"

namespace {

// The centred values of the next three draws, in the order drawn.
void draw_three(uint32_t& rs, double q[3]) {
  for (int k = 0; k < 3; k++) q[k] = centred_value(rand_draw(rs));
}

}  // namespace

vec straight_midpoint(const node* a, const node* b) {
  return vec{(a->loc.x + b->loc.x) * 0.5, (a->loc.y + b->loc.y) * 0.5, (a->loc.z + b->loc.z) * 0.5};
}

node* create_midpoint(node* a, node* b) {
  vec p = straight_midpoint(a, b);
  // Three draws, thrown away: as many as the displaced placements make.
  tarvo_rand();
  tarvo_rand();
  tarvo_rand();
  return create_node(p);
}

vec spline_midpoint(const node* a, const node* b, vec na, vec nb) {
  // Cubic Hermite curve from a to b evaluated at 1/2; the end tangents are
  // the edge with its component along each end's normal removed.
  vec d = from(a->loc, b->loc);
  double da = dot(na, d), db = dot(nb, d);
  vec ta{d.x - na.x * da, d.y - na.y * da, d.z - na.z * da};
  vec tb{d.x - nb.x * db, d.y - nb.y * db, d.z - nb.z * db};
  vec p;
  p.x = a->loc.x + ta.x * 0.5 + (3 * d.x - (tb.x + 2 * ta.x)) * 0.25 + (ta.x + tb.x - 2 * d.x) * 0.125;
  p.y = a->loc.y + ta.y * 0.5 + (3 * d.y - (tb.y + 2 * ta.y)) * 0.25 + (ta.y + tb.y - 2 * d.y) * 0.125;
  p.z = a->loc.z + ta.z * 0.5 + (3 * d.z - (tb.z + 2 * ta.z)) * 0.25 + (ta.z + tb.z - 2 * d.z) * 0.125;
  return p;
}

node* create_midpoint_spline(node* a, node* b, vec na, vec nb) { return create_node(spline_midpoint(a, b, na, nb)); }

vec midpoint_3_at(int level, const node* a, const node* b, const node* c, uint32_t& rs) {
  // Amounts relative to the triangle: along the edge, toward the opposite
  // corner, and along the normal by a share of the mean of the two lengths.
  vec e = from(a->loc, b->loc);
  vec m = midpt(a->loc, b->loc);
  vec f = from(m, c->loc);
  double s = std::sqrt(length(e) * length(f));
  vec n = norm(cross(e, f));
  double bf = std::pow(base_exponent, level), mf = std::pow(normal_exponent, level);
  double q[3];
  draw_three(rs, q);
  double a1 = q[0] * bf * base_shake;
  double a2 = q[1] * bf * base_shake;
  double a3 = (q[2] + normal_bias) * mf * s * normal_shake;
  return vec{m.x + a1 * e.x + a2 * f.x + a3 * n.x, m.y + a1 * e.y + a2 * f.y + a3 * n.y,
             m.z + a1 * e.z + a2 * f.z + a3 * n.z};
}

node* create_midpoint_3(int level, node* a, node* b, node* c) {
  uint32_t rs = tarvo_rand_state();
  vec p = midpoint_3_at(level, a, b, c, rs);
  tarvo_set_rand_state(rs);
  return create_node(p);
}

node* create_midpoint_5(int level, node* a, node* b, node* c, node* d) {
  vec e = from(a->loc, b->loc);
  vec f = from(d->loc, c->loc);
  vec n = norm(cross(e, f));
  vec p = midpt(a->loc, b->loc);
  perturb_node_5(p, level, n);
  return create_node(p);
}

vec center_point_at(int level, const node* a, const node* b, const node* c, uint32_t& rs) {
  vec g{(a->loc.x + b->loc.x + c->loc.x) / 3, (a->loc.y + b->loc.y + c->loc.y) / 3,
        (a->loc.z + b->loc.z + c->loc.z) / 3};
  vec e1 = from(a->loc, b->loc);
  vec e2 = from(a->loc, c->loc);
  vec e3 = from(b->loc, c->loc);
  double w = (length(e1) + length(e2) + length(e3)) / 3;
  vec n = norm(cross(e1, e2));
  vec t = norm(cross(e1, n));
  double bf = std::pow(base_exponent, level), mf = std::pow(normal_exponent, level);
  double q[3];
  draw_three(rs, q);
  double a1 = q[0] * bf * base_shake;
  double a2 = q[1] * bf * w * base_shake;
  double a3 = (q[2] + normal_bias) * mf * w * normal_shake;
  return vec{g.x + a1 * e1.x + a2 * t.x + a3 * n.x, g.y + a1 * e1.y + a2 * t.y + a3 * n.y,
             g.z + a1 * e1.z + a2 * t.z + a3 * n.z};
}

node* create_center_point(int level, node* a, node* b, node* c) {
  uint32_t rs = tarvo_rand_state();
  vec p = center_point_at(level, a, b, c, rs);
  tarvo_set_rand_state(rs);
  return create_node(p);
}
