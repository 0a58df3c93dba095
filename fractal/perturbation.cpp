// Random displacement of nodes: the draws, the level factors, the move of a
// position within the frame of a normal, and the per-level move of a node.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "detailutil.h"

double centred_value(int r) { return (r + 1) / 32767.0 - 0.5; }

namespace {

// The disc test of a pair of draws, in integers: with u = r / 32768 - 0.5
// every square and sum is exact in double, so u1^2 + u2^2 > 0.25 holds
// exactly when this does.
inline bool outside_disc(int r1, int r2) {
  int a = r1 - 16384, b = r2 - 16384;
  return a * a + b * b > 16384 * 16384;
}

void disc_sample_from(uint32_t& rs, double* u1, double* u2) {
  int r1, r2;
  do {
    r1 = rand_draw(rs);
    r2 = rand_draw(rs);
  } while (outside_disc(r1, r2));
  *u1 = r1 / 32768.0 - 0.5;
  *u2 = r2 / 32768.0 - 0.5;
}

void gaussian_pair_from(uint32_t& rs, double* g1, double* g2) {
  int r1 = rand_draw(rs);
  int r2 = rand_draw(rs);
  // A zero draw would make the logarithm infinite; 1 keeps the count.
  if (r1 == 0) r1 = 1;
  double radius = std::sqrt(-2 * std::log(r1 / 32767.0));
  double angle = 6.283185307179586 * r2 / 32767;
  *g1 = radius * std::cos(angle);
  *g2 = radius * std::sin(angle);
}

}  // namespace

void disc_sample(double* u1, double* u2) {
  uint32_t rs = tarvo_rand_state();
  disc_sample_from(rs, u1, u2);
  tarvo_set_rand_state(rs);
}

void gaussian_pair(double* g1, double* g2) {
  uint32_t rs = tarvo_rand_state();
  gaussian_pair_from(rs, g1, g2);
  tarvo_set_rand_state(rs);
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

namespace {

void perturb_with(vec& p, const level_factors& f, vec n, uint32_t& rs) {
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

  double a1, a2, k;
  if (use_gaussian_random) {
    double g1, g2, g3, unused;
    gaussian_pair_from(rs, &g1, &g2);
    a1 = g1 * f.b * (base_shake * 0.5);
    a2 = g2 * f.b * (base_shake * 0.5);
    gaussian_pair_from(rs, &g3, &unused);
    k = (g3 + normal_bias) * 0.5 * normal_shake * f.m;
  } else {
    double u1, u2;
    disc_sample_from(rs, &u1, &u2);
    double amount = f.b * base_shake;
    a1 = u1 * amount;
    a2 = u2 * amount;
    k = (centred_value(rand_draw(rs)) + normal_bias) * f.m * normal_shake;
  }
  p.x = p.x + a1 * t1.x + a2 * t2.x + k * n.x;
  p.y = p.y + a1 * t1.y + a2 * t2.y + k * n.y;
  p.z = p.z + a1 * t1.z + a2 * t2.z + k * n.z;
}

// True when x stands at an open end of one of its triangles' two edges that
// meet at it.
bool on_open_edge(const node* x) {
  for (int i = 0; i < x->num_conn_tris; i++) {
    const tri* t = conn_tri_at(x, i);
    int k = conn_corner_at(x, i);
    if (!adj_links(t)[k] || !adj_links(t)[(k + 2) % 3]) return true;
  }
  return false;
}

// The move of a node: none (it has no triangles), held on an open edge
// (making the draws of a uniform move), or a uniform or Gaussian move.
enum move_kind : unsigned char { MOVE_NONE, MOVE_HELD, MOVE_UNIFORM, MOVE_GAUSSIAN };

move_kind kind_of_move(const node* x) {
  if (x->num_conn_tris == 0) return MOVE_NONE;
  if (clamp_edges && on_open_edge(x)) return MOVE_HELD;
  return use_gaussian_random ? MOVE_GAUSSIAN : MOVE_UNIFORM;
}

void move_node(move_kind kind, const level_factors& f, node* x, uint32_t& rs) {
  if (kind == MOVE_NONE) return;
  if (kind == MOVE_HELD) {
    // Held in place, but the draws of a uniform move are still made so that
    // the nodes after it receive the same numbers.
    double u1, u2;
    disc_sample_from(rs, &u1, &u2);
    rand_draw(rs);
    return;
  }
  perturb_with(x->loc, f, node_normal(x), rs);
}

// Advances rs past the draws of one move of the given kind, without the
// geometry.
inline void skip_move(move_kind kind, uint32_t& rs) {
  if (kind == MOVE_GAUSSIAN) {
    rs = rand_skip(rs, 4);
  } else if (kind != MOVE_NONE) {
    int r1, r2;
    do {
      r1 = rand_draw(rs);
      r2 = rand_draw(rs);
    } while (outside_disc(r1, r2));
    rand_draw(rs);
  }
}

}  // namespace

void perturb_node_5(vec& p, int level, vec n) {
  uint32_t rs = tarvo_rand_state();
  perturb_with(p, factors_for(level), n, rs);
  tarvo_set_rand_state(rs);
}

void move_existing_node_5(int level, node* x) {
  uint32_t rs = tarvo_rand_state();
  move_node(kind_of_move(x), factors_for(level), x, rs);
  tarvo_set_rand_state(rs);
}

void move_all_nodes_5(int level) {
  // The draws of the moves follow the node list.  Their number depends only
  // on the node's kind of move and, for a uniform move, on the draws
  // themselves (the disc tries), so one quick walk over the sequence finds
  // where each share of the list begins in it; the shares then move their
  // nodes side by side, each from its own copy of the generator.
  constexpr size_t SHARE = 4096;
  size_t count = node_list_length();
  size_t shares = (count + SHARE - 1) / SHARE;
  std::vector<move_kind> kinds(count);
  parallel_for(count, SHARE, [&](size_t begin, size_t end) {
    for (size_t place = begin; place < end; place++) kinds[place] = kind_of_move(node_at(place));
  });
  std::vector<uint32_t> start(shares);
  uint32_t rs = tarvo_rand_state();
  for (size_t share = 0; share < shares; share++) {
    start[share] = rs;
    size_t end = std::min(count, (share + 1) * SHARE);
    for (size_t place = share * SHARE; place < end; place++) skip_move(kinds[place], rs);
  }
  const level_factors& f = factors_for(level);
  parallel_for(count, SHARE, [&](size_t begin, size_t end) {
    uint32_t local = start[begin / SHARE];
    for (size_t place = begin; place < end; place++) move_node(kinds[place], f, node_at(place), local);
  });
  tarvo_set_rand_state(rs);
}
