// Random displacement of nodes: the draws, the level factors, the move of a
// position within the frame of a normal, and the per-level move of a node.
#include <cmath>

#include "detailutil.h"

double centred_value(int r) { return (r + 1) / 32767.0 - 0.5; }

void disc_sample(double* u1, double* u2) {
  double a, b;
  do {
    int r1 = tarvo_rand();
    int r2 = tarvo_rand();
    a = r1 / 32768.0 - 0.5;
    b = r2 / 32768.0 - 0.5;
  } while (a * a + b * b > 0.25);
  *u1 = a;
  *u2 = b;
}

void gaussian_pair(double* g1, double* g2) {
  int r1 = tarvo_rand();
  int r2 = tarvo_rand();
  // A zero draw would make the logarithm infinite; 1 keeps the count.
  if (r1 == 0) r1 = 1;
  double radius = std::sqrt(-2 * std::log(r1 / 32767.0));
  double angle = 6.283185307179586 * r2 / 32767;
  *g1 = radius * std::cos(angle);
  *g2 = radius * std::sin(angle);
}

namespace {

// base_exponent^level and normal_exponent^level, kept for the last level
// asked (every node of a level asks the same).
struct level_factors {
  int level = -1;
  double base_exp = 0, normal_exp = 0;
  double b = 1, m = 1;
};
level_factors factors;

const level_factors& factors_for(int level) {
  if (level != factors.level || base_exponent != factors.base_exp ||
      normal_exponent != factors.normal_exp) {
    factors.level = level;
    factors.base_exp = base_exponent;
    factors.normal_exp = normal_exponent;
    factors.b = std::pow(base_exponent, level);
    factors.m = std::pow(normal_exponent, level);
  }
  return factors;
}

// v scaled to length s.
vec scaled_to(vec v, double s) {
  double l = length(v);
  return vec{v.x * s / l, v.y * s / l, v.z * s / l};
}

}  // namespace

void perturb_node_5(vec& p, int level, vec n) {
  // Frame (t1, t2, n), every axis as long as n; the reference axis is y
  // unless n lies almost along it.
  double s = length(n);
  double d = n.y;
  vec a{0, 1, 0};
  if (s - std::fabs(d) < 0.01) {
    a = vec{1, 0, 0};
    d = n.x;
  }
  vec t1 = scaled_to(vec{a.x - n.x * d, a.y - n.y * d, a.z - n.z * d}, s);
  vec t2 = scaled_to(cross(n, t1), s);

  const level_factors& f = factors_for(level);
  double a1, a2, k;
  if (use_gaussian_random) {
    double g1, g2, g3, unused;
    gaussian_pair(&g1, &g2);
    a1 = g1 * f.b * (base_shake * 0.5);
    a2 = g2 * f.b * (base_shake * 0.5);
    gaussian_pair(&g3, &unused);
    k = (g3 + normal_bias) * 0.5 * normal_shake * f.m;
  } else {
    double u1, u2;
    disc_sample(&u1, &u2);
    double amount = f.b * base_shake;
    a1 = u1 * amount;
    a2 = u2 * amount;
    k = (centred_value(tarvo_rand()) + normal_bias) * f.m * normal_shake;
  }
  p.x = p.x + a1 * t1.x + a2 * t2.x + k * n.x;
  p.y = p.y + a1 * t1.y + a2 * t2.y + k * n.y;
  p.z = p.z + a1 * t1.z + a2 * t2.z + k * n.z;
}

namespace {

// True when x stands at an open end of one of its triangles' two edges that
// meet at it.
bool on_open_edge(const node* x) {
  for (int i = 0; i < x->num_conn_tris; i++) {
    const tri* t = x->conn_tri[i];
    int k = x->conn_corner[i];
    if (!t->adj[k] || !t->adj[(k + 2) % 3]) return true;
  }
  return false;
}

}  // namespace

void move_existing_node_5(int level, node* x) {
  if (x->num_conn_tris == 0) return;
  if (clamp_edges && on_open_edge(x)) {
    // Held in place, but the draws of a uniform move are still made so that
    // the nodes after it receive the same numbers.
    double u1, u2;
    disc_sample(&u1, &u2);
    tarvo_rand();
    return;
  }
  perturb_node_5(x->loc, level, node_normal(x));
}
