// Surface-tension smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "smooth_fixtures.h"
#include "smoothutil.h"

namespace {

// Runs the smoothing, which moves the mesh's nodes in place, with stderr captured. The return
// value is the progress text, and tests that ignore it still keep it out of their output.
std::string tension(tri* list, double k) {
  testing::internal::CaptureStderr();
  three_d_surface_tension(list, k);
  return testing::internal::GetCapturedStderr();
}

const std::string ten_passes = "Smoothing surface..........\n";

// Averages the distance from the origin over the global node list. The list must not be empty,
// since the sum is divided by the node count.
double mean_radius() {
  double s = 0;
  int n = 0;
  for (node* v = node_head; v; v = v->next, n++) s += length(v->loc);
  return s / n;
}

}  // namespace

// On the small mesh and on one that spans many chunks of the parallel loops.
TEST(SurfaceTension, MatchesTheLiteralAlgorithm) {
  for (int level : {2, 5}) {
    tri* list = read_mesh(awkward_raw(level));
    // Model and library both overwrite the node positions, so each run below first goes back to
    // this copy.
    std::vector<vec> start = positions();
    for (double k : {0.7, 3.0}) {
      set_positions(start);
      model_surface_tension(list, k);
      std::vector<vec> want = positions();
      set_positions(start);
      EXPECT_EQ(tension(list, k), ten_passes);
      EXPECT_TRUE(same_bits(positions(), want)) << "level " << level << ", coefficient " << k;
    }
  }
}

TEST(SurfaceTension, EmptyMeshStillPrintsItsPasses) {
  read_mesh("");
  EXPECT_EQ(tension(nullptr, 1), ten_passes);
}

TEST(SurfaceTension, ZeroCoefficientMovesNothing) {
  tri* list = read_mesh(icosphere_raw(1, 0.1));
  std::vector<vec> before = positions();
  tension(list, 0);
  std::vector<vec> after = positions();
  for (size_t i = 0; i < before.size(); i++) {
    // Compared by value, not by bits, so a zero that changes sign still passes.
    EXPECT_EQ(after[i].x, before[i].x);
    EXPECT_EQ(after[i].y, before[i].y);
    EXPECT_EQ(after[i].z, before[i].z);
  }
}

TEST(SurfaceTension, TriangleShrinksTowardsItsCentroidInItsPlane) {
  const double h = std::sqrt(3.0) / 2;
  for (const char* order : {"fwd", "rev"}) {
    // The same triangle in both windings: the normal flips, but the corners must still move
    // inwards.
    tri* list = std::string(order) == "fwd" ? read_mesh(raw_line(vec{0, 0, 2}, vec{1, 0, 2}, vec{0.5, h, 2}))
                                           : read_mesh(raw_line(vec{0, 0, 2}, vec{0.5, h, 2}, vec{1, 0, 2}));
    vec c0 = find_center(list);
    double r0 = length(from(c0, list->nodes[0]->loc));
    tension(list, 1);
    vec c1 = find_center(list);
    EXPECT_NEAR(c1.x, c0.x, 1e-15);
    EXPECT_NEAR(c1.y, c0.y, 1e-15);
    for (int i = 0; i < 3; i++) {
      EXPECT_EQ(list->nodes[i]->loc.z, 2);
      double r = length(from(c1, list->nodes[i]->loc));
      // Each pass moves each corner 1/20 of an edge towards the opposite
      // edge: 2 * (sqrt(3)/2) / 20 along the way to the centroid.
      EXPECT_LT(r, r0);
      // With the step above and the edge at its current length, a pass takes 0.15 of the distance
      // to the centroid. Ten leave about 0.85^10, or 0.2 of r0, so no corner reaches it.
      EXPECT_GT(r, 0);
    }
  }
}

TEST(SurfaceTension, DegenerateTrianglePullsNothing) {
  // The corners are distinct but collinear, so the edges have length while the area is zero.
  tri* list = read_mesh("0 0 0 1 0 0 3 0 0\n");
  std::vector<vec> before = positions();
  tension(list, 1);
  EXPECT_TRUE(same_bits(positions(), before));
}

TEST(SurfaceTension, SphereLosesMoreRadiusWithALargerCoefficient) {
  double loss[2];
  int i = 0;
  for (double k : {0.5, 2.0}) {
    // Read afresh for each coefficient, because the previous run has already shrunk the sphere.
    tri* list = read_mesh(icosphere_raw(2, 0));
    double r0 = mean_radius();
    tension(list, k);
    loss[i++] = r0 - mean_radius();
  }
  EXPECT_GT(loss[0], 0);
  EXPECT_GT(loss[1], loss[0]);
}
