// Random numbers, the perturbation frame, node placement and the draws each
// operation makes (they fix the output for a seed).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "mesh_fixtures.h"

namespace {

// The number of draws `op` makes, found by comparing what follows it with
// the generator's own sequence from the same seed.
int draws_made(uint32_t seed, const std::function<void()>& op) {
  tarvo_srand(seed);
  op();
  // Four consecutive values serve as the fingerprint of the generator's position, since a single
  // value could also turn up at an earlier point in the sequence.
  int after[4];
  for (int& a : after) a = tarvo_rand();
  // Counting up from zero returns the smallest matching skip. An operation that makes 64 or more
  // draws gives -1, which equals none of the expected counts.
  for (int skip = 0; skip < 64; skip++) {
    tarvo_srand(seed);
    for (int k = 0; k < skip; k++) tarvo_rand();
    bool same = true;
    for (int a : after) same = same && tarvo_rand() == a;
    if (same) return skip;
  }
  return -1;
}

node* loose_node(double x, double y, double z) { return create_node(vec{x, y, z}); }

TEST(RandomNumbers, CentredValueAddsOneBeforeDividing) {
  // The largest draw gives about 0.50003 and a draw of zero about -0.49997, so the range is
  // shifted slightly upwards and is not symmetric about zero.
  EXPECT_DOUBLE_EQ(centred_value(32767), 32768.0 / 32767 - 0.5);
  EXPECT_GT(centred_value(32767), 0.5);
  EXPECT_DOUBLE_EQ(centred_value(0), 1.0 / 32767 - 0.5);
  EXPECT_GT(centred_value(0), -0.5);
}

TEST(RandomNumbers, DiscSampleTakesTheFirstPairInsideTheDisc) {
  for (uint32_t seed = 1; seed < 200; seed++) {
    tarvo_srand(seed);
    double u1, u2;
    disc_sample(&u1, &u2);
    EXPECT_LE(u1 * u1 + u2 * u2, 0.25);
    // Replay the draws: every earlier pair lies outside.
    tarvo_srand(seed);
    // The accepted pair must equal the first one inside the radius of 0.5. Both use the same
    // divisor, 32768, so exact comparison is valid.
    for (;;) {
      double a = tarvo_rand() / 32768.0 - 0.5, b = tarvo_rand() / 32768.0 - 0.5;
      if (a * a + b * b <= 0.25) {
        EXPECT_EQ(a, u1);
        EXPECT_EQ(b, u2);
        break;
      }
    }
  }
}

TEST(RandomNumbers, GaussianPairWithAZeroFirstDrawStaysFinite) {
  // Searches for a seed whose first draw is zero, the input for which a plain logarithm would be
  // infinite.
  uint32_t seed = 0;
  for (;; seed++) {
    tarvo_srand(seed);
    if (tarvo_rand() == 0) break;
  }
  double g1, g2;
  EXPECT_EQ(draws_made(seed, [&] { gaussian_pair(&g1, &g2); }), 2);
  EXPECT_TRUE(std::isfinite(g1));
  EXPECT_TRUE(std::isfinite(g2));
  // The length of the pair does not depend on the angle, so only the first draw matters here. The
  // expected radius shows that a zero draw counts as 1/32767.
  EXPECT_NEAR(std::hypot(g1, g2), std::sqrt(-2 * std::log(1 / 32767.0)), 1e-12);
}

TEST(Perturbation, FrameOfTheNormal) {
  // Around z the frame is t1 = (0, 1, 0), t2 = (-1, 0, 0); a normal along y
  // switches the reference axis to x: t1 = (1, 0, 0), t2 = (0, 0, -1).
  struct {
    vec n, t1, t2;
  } cases[] = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}, {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}};
  for (const auto& c : cases) {
    fresh_mesh();
    // Without the normal part only the in-plane offset is left, so each coordinate can be checked
    // against the two tangents alone.
    normal_shake = 0;
    vec p{0, 0, 0};
    tarvo_srand(5);
    perturb_node_5(p, 0, c.n);
    tarvo_srand(5);
    double u1, u2;
    disc_sample(&u1, &u2);
    double a1 = u1 * 0.1, a2 = u2 * 0.1;
    // For the normal along z this comes to p = (-a2, a1, 0), which would expose swapped tangents
    // or a wrong sign.
    EXPECT_DOUBLE_EQ(p.x, a1 * c.t1.x + a2 * c.t2.x);
    EXPECT_DOUBLE_EQ(p.y, a1 * c.t1.y + a2 * c.t2.y);
    EXPECT_DOUBLE_EQ(p.z, a1 * c.t1.z + a2 * c.t2.z);
  }
}

TEST(Perturbation, NormalAmountIsTheCentredDrawPlusBias) {
  fresh_mesh();
  base_shake = 0;
  normal_bias = 0.25;
  normal_shake = 2;
  normal_exponent = 0.5;
  vec p{0, 0, 0};
  tarvo_srand(3);
  perturb_node_5(p, 2, vec{0, 0, 1});
  tarvo_srand(3);
  // The disc pair is drawn even with base_shake at zero, so it has to be consumed before the draw
  // that sets the normal amount.
  double u1, u2;
  disc_sample(&u1, &u2);
  int r = tarvo_rand();
  // At level 2 the exponent 0.5 gives a factor of 0.5 * 0.5 = 0.25, which the shake of 2 then
  // multiplies. The bias is added before this scaling.
  EXPECT_DOUBLE_EQ(p.z, (centred_value(r) + 0.25) * 0.25 * 2);
}

TEST(Perturbation, InPlaneOffsetShrinksWithTheLevel) {
  fresh_mesh();
  normal_shake = 0;
  for (uint32_t seed = 1; seed < 300; seed++) {
    tarvo_srand(seed);
    vec p{0, 0, 0};
    perturb_node_5(p, 3, vec{0, 0, 1});
    // Disc radius 0.5, shake 0.1 and the level 3 factor 0.5^3 = 0.125 bound the offset at 0.00625.
    // The small extra term allows for rounding.
    EXPECT_LE(std::hypot(p.x, p.y), 0.5 * 0.1 * 0.125 + 1e-15);
  }
}

TEST(Perturbation, GaussianNormalOffsetsFollowTheirSpread) {
  fresh_mesh();
  use_gaussian_random = 1;
  normal_bias = 1;
  tarvo_srand(11);
  double sum = 0, sumsq = 0;
  const int n = 40000;
  for (int i = 0; i < n; i++) {
    vec p{0, 0, 0};
    perturb_node_5(p, 0, vec{0, 0, 1});
    sum += p.z;
    sumsq += p.z * p.z;
  }
  double mean = sum / n, sd = std::sqrt(sumsq / n - mean * mean);
  // With a bias of 1 the mean equals the spread. Over 40000 samples the standard error of the mean
  // is 0.05 / 200 = 0.00025, so the tolerance is eight times that.
  EXPECT_NEAR(mean, 0.05, 0.002);
  EXPECT_NEAR(sd, 0.05, 0.002);
}

TEST(Perturbation, DrawCounts) {
  fresh_mesh();
  vec p{0, 0, 0};
  // Uniform: two per disc try plus one; Gaussian: four.
  for (uint32_t seed = 1; seed < 50; seed++) {
    int tries = 0;
    tarvo_srand(seed);
    for (;;) {
      tries++;
      double a = tarvo_rand() / 32768.0 - 0.5, b = tarvo_rand() / 32768.0 - 0.5;
      if (a * a + b * b <= 0.25) break;
    }
    // The point p keeps drifting from call to call, which is harmless because only the number of
    // draws is compared.
    EXPECT_EQ(draws_made(seed, [&] { perturb_node_5(p, 0, vec{0, 0, 1}); }), 2 * tries + 1);
  }
  use_gaussian_random = 1;
  EXPECT_EQ(draws_made(4, [&] { perturb_node_5(p, 0, vec{0, 0, 1}); }), 4);
}

TEST(Placement, ZeroShakesGiveExactMidpointsAndStillDraw) {
  fresh_mesh();
  base_shake = 0;
  normal_shake = 0;
  node* a = loose_node(0, 0, 0);
  node* b = loose_node(2, 0, 0);
  node* c = loose_node(0, 3, 0);
  node* d = loose_node(1, -3, 0.5);
  node* m = nullptr;
  EXPECT_EQ(draws_made(2, [&] { m = create_midpoint_3(1, a, b, c); }), 3);
  EXPECT_EQ(m->loc.x, 1);
  EXPECT_EQ(m->loc.y, 0);
  EXPECT_EQ(m->loc.z, 0);
  EXPECT_EQ(draws_made(2, [&] { m = create_center_point(0, a, b, c); }), 3);
  EXPECT_EQ(m->loc.x, 2.0 / 3);
  EXPECT_EQ(m->loc.y, 1);
  EXPECT_EQ(draws_made(2, [&] { m = create_midpoint(a, c); }), 3);
  EXPECT_EQ(m->loc.y, 1.5);
  // Each rejected disc pair adds two draws and the normal amount adds one, so the total is odd
  // however many tries the seed needs.
  int five = draws_made(2, [&] { m = create_midpoint_5(0, a, b, c, d); });
  EXPECT_EQ(five % 2, 1);
  EXPECT_EQ(m->loc.x, 1);
  EXPECT_EQ(m->loc.y, 0);
}

TEST(Placement, NewNodesGoToTheHeadOfTheNodeList) {
  fresh_mesh();
  node* a = loose_node(0, 0, 0);
  node* b = loose_node(1, 0, 0);
  node* m = create_midpoint(a, b);
  EXPECT_EQ(node_head, m);
  EXPECT_EQ(m->next, b);
  EXPECT_EQ(m->index, 0);
  EXPECT_EQ(m->num_conn_tris, 0);
}

TEST(Placement, SplineFollowsTheEndNormals) {
  fresh_mesh();
  node* a = loose_node(0, 0, 0);
  node* b = loose_node(1, 0, 0);
  EXPECT_EQ(draws_made(1, [&] { create_midpoint_spline(a, b, vec{0, 0, 1}, vec{0, 0, 1}); }), 0);
  node* m = create_midpoint_spline(a, b, vec{0, 0, 1}, vec{0, 0, 1});
  EXPECT_EQ(m->loc.x, 0.5);
  EXPECT_EQ(m->loc.z, 0);
  // Removing the normal part from the edge (1, 0, 0) gives the tangent (0.64, 0, 0.48) at a and
  // (1, 0, 0) at b. A cubic's midpoint is the straight one plus an eighth of their difference,
  // (-0.045, 0, 0.06), hence 0.455 and 0.06.
  m = create_midpoint_spline(a, b, vec{-0.6, 0, 0.8}, vec{0, 0, 1});
  EXPECT_NEAR(m->loc.x, 0.455, 1e-12);
  EXPECT_EQ(m->loc.y, 0);
  EXPECT_NEAR(m->loc.z, 0.06, 1e-12);
}

TEST(Placement, OpenEdgeMidpointMovesByShareOfTheTriangle) {
  fresh_mesh();
  base_shake = 0;
  normal_shake = 1;
  node* a = loose_node(0, 0, 0);
  node* b = loose_node(4, 0, 0);
  node* c = loose_node(2, 1, 0);
  tarvo_srand(21);
  node* m = create_midpoint_3(0, a, b, c);
  tarvo_srand(21);
  // These two draws belong to the in-plane offset, which base_shake reduces to nothing. The third
  // one sets the height.
  tarvo_rand();
  tarvo_rand();
  // Here e is the edge of length 4 and f runs from its midpoint (2, 0, 0) to c, with length 1.
  double a3 = centred_value(tarvo_rand()) * 2;  // s = sqrt(|e| |f|) = sqrt(4 * 1)
  EXPECT_EQ(m->loc.x, 2);
  EXPECT_EQ(m->loc.y, 0);
  EXPECT_DOUBLE_EQ(m->loc.z, a3);
}

TEST(NodeMoves, ClampedNodeOnAnOpenEdgeStaysButDraws) {
  tri* list = build_mesh({{vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}}});
  // The normals must be computed before any node move, because the move reads the node's stored
  // normal.
  compute_node_normals();
  node* x = list->nodes[0];
  vec before = x->loc;
  // Measured while the Gaussian setting is still off, so this is the uniform count for the same
  // seed that the clamped move uses below.
  int uniform = draws_made(8, [&] {
    vec p{0, 0, 0};
    perturb_node_5(p, 0, vec{0, 0, 1});
  });
  // Held in place, with the draws of a uniform move even under -gr.
  clamp_edges = 1;
  use_gaussian_random = 1;
  EXPECT_EQ(draws_made(8, [&] { move_existing_node_5(0, x); }), uniform);
  EXPECT_TRUE(same_bits(x->loc, before));
  clamp_edges = 0;
  // Once the clamp is off the Gaussian setting takes effect, giving its fixed four draws and a
  // real displacement.
  EXPECT_EQ(draws_made(8, [&] { move_existing_node_5(0, x); }), 4);
  EXPECT_FALSE(same_bits(x->loc, before));
}

TEST(NodeMoves, NodeWithoutTrianglesIsLeftAlone) {
  fresh_mesh();
  node* x = loose_node(1, 2, 3);
  // A node with no connected triangle has no normal to move along, so it uses no draws and later
  // nodes see an unchanged random sequence.
  EXPECT_EQ(draws_made(3, [&] { move_existing_node_5(0, x); }), 0);
  EXPECT_EQ(x->loc.z, 3);
}

}  // namespace
