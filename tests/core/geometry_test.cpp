/*
 * Pins the area, centre, distance, normal, angle and vector helpers of utils.h to values worked
 * out by hand. Small inputs make most results exact in double, so they are compared with
 * EXPECT_EQ, while nonzero angles get the few-ulp slack of EXPECT_DOUBLE_EQ. Degenerate input has
 * fixed results too: area 0, but NaN for a normal.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "utils.h"

namespace {

// t points into n of the same object, so a copied triangle would still refer to the nodes of the
// original.
struct triangle {
  node n[3];
  tri t;
  triangle(vec a, vec b, vec c) : n{}, t{} {
    n[0].loc = a;
    n[1].loc = b;
    n[2].loc = c;
    for (int i = 0; i < 3; i++) t.nodes[i] = &n[i];
  }
};

}  // namespace

TEST(Geometry, Area) {
  triangle right({0, 0, 0}, {3, 0, 0}, {0, 4, 0});
  EXPECT_EQ(find_area(&right.t), 6);
  triangle coincident({1, 1, 1}, {1, 1, 1}, {2, 3, 4});
  EXPECT_EQ(find_area(&coincident.t), 0);
}

TEST(Geometry, CentreDistanceAndNormal) {
  triangle tr({0, 0, 0}, {3, 0, 0}, {0, 3, 0});
  vec c = find_center(&tr.t);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 1);
  EXPECT_EQ(find_tri_dist(&tr.t, c), 0);
  EXPECT_EQ(find_tri_dist(&tr.t, {1, 1, 2}), 2);
  vec n = find_tri_normal(&tr.t);  // counter-clockwise seen from +z
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 1);
  vec m = find_normal({0, 0, 0}, {0, 3, 0}, {3, 0, 0});
  EXPECT_EQ(m.z, -1);
  triangle line({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  vec d = find_tri_normal(&line.t);
  EXPECT_TRUE(std::isnan(d.x));
}

TEST(Geometry, VectorOperations) {
  vec a{1, 2, 3}, b{-4, 5, 0.5};
  vec f = from(a, b), g = from(b, a);
  EXPECT_EQ(f.x, -g.x);
  EXPECT_EQ(f.z, -2.5);
  vec c = cross(a, b), d = cross(b, a);
  EXPECT_EQ(c.x, -d.x);
  EXPECT_EQ(c.y, -d.y);
  EXPECT_EQ(c.z, -d.z);
  EXPECT_EQ(dot(a, b), 1 * -4 + 2 * 5 + 3 * 0.5);
  EXPECT_EQ(lengthsq(a), 14);
  EXPECT_EQ(midpt(a, b).y, 3.5);
  EXPECT_EQ(vscale(2, a).z, 6);
  EXPECT_TRUE(std::isnan(norm(vec{0, 0, 0}).x));
}

TEST(Geometry, Theta) {
  const double pi = 3.141592653589793;
  // z plays no part and the angle covers a full turn: (1, -1) gives 315 degrees, not -45.
  EXPECT_DOUBLE_EQ(theta({0, 0, 0}, {1, -1, 5}), 7 * pi / 4);
  EXPECT_EQ(theta({1, 1, 1}, {1, 1, 1}), 0);
  EXPECT_DOUBLE_EQ(theta({0, 0, 0}, {0, 1, 0}), pi / 2);
  EXPECT_DOUBLE_EQ(theta({0, 0, 0}, {-1, 0, 0}), pi);
  EXPECT_DOUBLE_EQ(theta({0, 0, 0}, {0, -1, 0}), 3 * pi / 2);
}

TEST(Geometry, FloatArrayRowsAreContiguous) {
  float** a = allocate_2d_array_f(3, 4);
  // Rows share one block, so a[2][3] is element 2 * 4 + 3 = 11 of a[0], and one free of a[0]
  // releases them all.
  EXPECT_EQ(a[1], a[0] + 4);
  EXPECT_EQ(a[2], a[0] + 8);
  a[2][3] = 1.5f;
  EXPECT_EQ(a[0][11], 1.5f);
  std::free(a[0]);
  std::free(a);
}
