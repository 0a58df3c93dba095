// Cutting: the one-bound rule on hand-worked triangles (pieces, order,
// orientation), and for random triangles against random sets of bounds:
// every corner of every piece meets every bound up to a rounding step, no value is infinite or not a number, and the pieces cover the
// part of the triangle inside the bounds (their areas add up to the area of the triangle clipped to the
// box, computed here by clipping the polygon plane by plane).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "trimutil.h"

namespace {

trim_settings with_bounds(std::vector<std::pair<int, double>> bounds) {
  trim_settings s;
  for (auto [k, v] : bounds) {
    s.bound_on[k] = true;
    s.bound[k] = v;
  }
  return s;
}

double tri_area(const vec c[3]) { return 0.5 * length(cross(from(c[0], c[1]), from(c[0], c[2]))); }

// Area of a planar polygon in space.
double polygon_area(const std::vector<vec>& p) {
  vec sum{0, 0, 0};
  for (size_t i = 0; i < p.size(); i++) sum = plus(sum, cross(p[i], p[(i + 1) % p.size()]));
  return 0.5 * length(sum);
}

// The triangle clipped to every bound switched on.
std::vector<vec> clip_polygon(const trim_settings& s, const vec c[3]) {
  std::vector<vec> poly(c, c + 3);
  for (int k = 0; k < NUM_BOUNDS; k++) {
    if (!s.bound_on[k]) continue;
    std::vector<vec> next;
    for (size_t i = 0; i < poly.size(); i++) {
      vec a = poly[i], b = poly[(i + 1) % poly.size()];
      bool ia = meets_bound(s, k, a), ib = meets_bound(s, k, b);
      if (ia) next.push_back(a);
      if (ia != ib) {
        double ca = axis_value(a, k / 2), cb = axis_value(b, k / 2);
        next.push_back(plus(a, vscale((s.bound[k] - ca) / (cb - ca), from(a, b))));
      }
    }
    poly = next;
  }
  return poly;
}

void expect_vec(vec got, vec want) {
  EXPECT_EQ(got.x, want.x);
  EXPECT_EQ(got.y, want.y);
  EXPECT_EQ(got.z, want.z);
}

}  // namespace

TEST(CutTri, OneNodeInsideGivesOnePieceOfTheSameOrientation) {
  trim_settings s = with_bounds({{LOWER_X, 0}});
  vec c[3] = {{-1, 0, 0}, {-1, 1, 0}, {0.5, 0, 0}};
  piece_list p;
  cut_tri(s, c, &p);
  ASSERT_EQ(p.count, 1);
  expect_vec(p.corner[0][0], c[2]);  // (o, N1, N2): N1 on edge 0-2, N2 on edge 1-2
  expect_vec(p.corner[0][1], vec{0, 0, 0});
  expect_vec(p.corner[0][2], vec{0, 1 - 2.0 / 3, 0});
  EXPECT_GT(dot(cross(from(p.corner[0][0], p.corner[0][1]), from(p.corner[0][0], p.corner[0][2])),
                cross(from(c[0], c[1]), from(c[0], c[2]))),
            0);
}

TEST(CutTri, TwoNodesInsideGiveTwoPiecesOfTheOppositeOrientation) {
  trim_settings s = with_bounds({{LOWER_X, 0}});
  vec c[3] = {{-1, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  piece_list p;
  cut_tri(s, c, &p);
  ASSERT_EQ(p.count, 2);
  vec n1{0, 0, 0}, n2{0, 0.5, 0};
  expect_vec(p.corner[0][0], c[1]);  // (a, N1, N2) then (a, N2, b)
  expect_vec(p.corner[0][1], n1);
  expect_vec(p.corner[0][2], n2);
  expect_vec(p.corner[1][0], c[1]);
  expect_vec(p.corner[1][1], n2);
  expect_vec(p.corner[1][2], c[2]);
  vec normal = cross(from(c[0], c[1]), from(c[0], c[2]));
  for (int i = 0; i < 2; i++) {
    const vec* q = p.corner[i];
    EXPECT_LT(dot(cross(from(q[0], q[1]), from(q[0], q[2])), normal), 0) << i;
  }
}

TEST(CutTri, UpperBoundsAndOtherAxes) {
  // +z 1: the node at z = 3 is cut off; the cut points lie at z = 1.
  trim_settings s = with_bounds({{UPPER_Z, 1}});
  vec c[3] = {{0, 0, 3}, {2, 0, -1}, {0, 2, -1}};
  piece_list p;
  cut_tri(s, c, &p);
  ASSERT_EQ(p.count, 2);
  expect_vec(p.corner[0][1], vec{1, 0, 1});
  expect_vec(p.corner[0][2], vec{0, 1, 1});
}

TEST(CutTri, NoBoundKeepsTheTriangle) {
  trim_settings s;
  vec c[3] = {{NAN, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  piece_list p;
  cut_tri(s, c, &p);
  ASSERT_EQ(p.count, 1);
  EXPECT_TRUE(std::isnan(p.corner[0][0].x));
}

TEST(CutTri, EdgesAlongTheBoundPlanesDivideByNothing) {
  // Edges parallel to the planes of both bounds and nodes on them.
  trim_settings s = with_bounds({{LOWER_X, 0}, {UPPER_X, 1}, {LOWER_Y, 0}, {UPPER_Y, 1}});
  vec shapes[][3] = {{{-1, 0, 0}, {2, 0, 0}, {-1, 1, 0}},
                     {{0, -1, 0}, {0, 2, 0}, {2, 2, 0}},
                     {{-1, -1, 0}, {2, -1, 0}, {2, 2, 0}},
                     {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
                     {{0.5, -1, 5}, {0.5, 2, 5}, {3, 0.5, 5}}};
  for (auto& c : shapes) {
    piece_list p;
    cut_tri(s, c, &p);
    for (int i = 0; i < p.count; i++) {
      for (int j = 0; j < 3; j++) {
        vec q = p.corner[i][j];
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
      }
    }
  }
}

TEST(CutTri, PiecesCoverTheTriangleInsideSeveralBounds) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> coord(-2, 2);
  int cut = 0;
  for (int trial = 0; trial < 200000; trial++) {
    // Half the trials on a coarse grid, so that nodes lie on bound planes and
    // edges run along them.
    bool grid = trial % 2 == 0;
    auto value = [&]() { return grid ? double(int(rng() % 9) - 4) * 0.5 : coord(rng); };
    trim_settings s;
    for (int k = 0; k < NUM_BOUNDS; k++) {
      s.bound_on[k] = rng() % 2 == 0;
      s.bound[k] = value() * 0.5;
    }
    vec c[3];
    for (vec& q : c) q = vec{value(), value(), value()};
    piece_list p;
    cut_tri(s, c, &p);
    ASSERT_LE(p.count, MAX_PIECES);
    double scale = 4;  // coordinates and bounds lie within [-2, 2]
    double area = 0;
    for (int i = 0; i < p.count; i++) {
      for (int j = 0; j < 3; j++) {
        vec q = p.corner[i][j];
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
        for (int k = 0; k < NUM_BOUNDS; k++) {
          if (!s.bound_on[k]) continue;
          double c = axis_value(q, k / 2), b = s.bound[k];
          double outside = k % 2 == 0 ? b - c : c - b;
          ASSERT_LE(outside, 1e-14 * scale) << "trial " << trial << " bound " << k;
        }
      }
      area += tri_area(p.corner[i]);
    }
    double want = polygon_area(clip_polygon(s, c));
    ASSERT_NEAR(area, want, 1e-12 * scale * scale) << "trial " << trial;
    if (p.count > 1 || (p.count == 1 && want < tri_area(c))) cut++;
  }
  EXPECT_GT(cut, 10000);  // the trials did exercise cutting
}
