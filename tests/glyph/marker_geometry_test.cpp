// The solids' geometry, read back from the printed primitives: no Radiance
// renderer is at hand, so the shapes are checked directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "marker_fixture.h"

namespace {

vec at(const primitive& p, int i) { return vec{p.values[i], p.values[i + 1], p.values[i + 2]}; }

// Splits an offset from the centroid into its parts along and across n.
void split(vec offset, vec n, double* along, double* across) {
  *along = dot(offset, n);
  *across = length(from(vscale(*along, n), offset));
}

struct frame {
  vec center, normal, edge;
  double size;
};

frame frame_of(const tri* t) {
  return frame{find_center(t), find_tri_normal(t), from(t->nodes[0]->loc, t->nodes[1]->loc),
               std::sqrt(find_area(t))};
}

// Runs the marker pass on each triangle of the list alone and hands its frame
// and its primitives (`group` of them per marker) to `check`, marker by marker.
void for_each_marker(tri* list, const marker_settings& s, size_t group,
                     const std::function<void(const frame&, const primitive*)>& check) {
  for (tri* t = list; t; t = t->next) {
    frame f = frame_of(t);
    std::vector<primitive> p = markers_of(t, s);
    ASSERT_EQ(p.size() % group, 0u);
    for (size_t k = 0; k < p.size(); k += group) check(f, &p[k]);
  }
}

TEST(SphereMarkers, SitAtTheCentroidWithHalfTheSizeAsRadius) {
  tri* list = random_list(40, 1);
  marker_settings s;
  s.size = 1.5;
  int spheres = 0;
  for_each_marker(list, s, 1, [&](const frame& f, const primitive* m) {
    const primitive& p = *m;
    ASSERT_EQ(p.type, "sphere");
    EXPECT_LT(length(from(f.center, at(p, 0))), PRINT_TOL);
    EXPECT_NEAR(p.values[3], 0.5 * 1.5 * f.size, PRINT_TOL);
    spheres++;
  });
  EXPECT_GE(spheres, 39);  // a triangle misses its marker only on draws 32766 and 32767
}

TEST(SphereMarkers, JitterStaysInThePlaneWithinTheDisc) {
  tri* list = random_list(40, 2);
  marker_settings s;
  s.random_position = 1;
  s.density = 4;
  double widest = 0;
  for_each_marker(list, s, 1, [&](const frame& f, const primitive* m) {
    const primitive& p = *m;
    double along, across;
    split(from(f.center, at(p, 0)), f.normal, &along, &across);
    EXPECT_LT(std::fabs(along), PRINT_TOL);
    EXPECT_LE(across, f.size + PRINT_TOL);
    widest = std::max(widest, across / f.size);
    EXPECT_NEAR(p.values[3], 0.5 * f.size, PRINT_TOL);  // the radius is not jittered
  });
  EXPECT_GT(widest, 0.9);  // the jitter does reach out across the disc
}

TEST(SphereMarkers, PlanarAndNormalJitterScaleTheirParts) {
  tri* list = random_list(40, 3);
  marker_settings s;
  s.random_position = 1;
  s.position_planar = 0.5;
  s.position_normal = 0.25;
  s.density = 4;
  double highest = 0, lowest = 0, widest = 0;
  for_each_marker(list, s, 1, [&](const frame& f, const primitive* m) {
    const primitive& p = *m;
    double along, across;
    split(from(f.center, at(p, 0)), f.normal, &along, &across);
    EXPECT_LE(std::fabs(along), 0.25 * f.size + PRINT_TOL);
    EXPECT_LE(across, 0.5 * f.size + PRINT_TOL);
    highest = std::max(highest, along / f.size);
    lowest = std::min(lowest, along / f.size);
    widest = std::max(widest, across / f.size);
  });
  EXPECT_GT(highest, 0.2);
  EXPECT_LT(lowest, -0.2);
  EXPECT_GT(widest, 0.4);
}

TEST(SphereMarkers, RandomSizeStaysWithinTheBounds) {
  tri* list = random_list(40, 4);
  marker_settings s;
  s.random_size = 1;
  s.size_small = 0.5;
  s.size_large = 2;
  s.size_range = 1.5;
  double smallest = 10, largest = 0;
  for_each_marker(list, s, 1, [&](const frame& f, const primitive* m) {
    const primitive& p = *m;
    double factor = p.values[3] / (0.5 * f.size);
    EXPECT_GE(factor, 0.5 - PRINT_TOL);
    EXPECT_LE(factor, 2 * 32768.0 / 32767 + PRINT_TOL);
    smallest = std::min(smallest, factor);
    largest = std::max(largest, factor);
    EXPECT_LT(length(from(f.center, at(p, 0))), PRINT_TOL);
  });
  EXPECT_LT(smallest, 0.8);
  EXPECT_GT(largest, 1.7);
}

// The axis of a dual cone has the triangle's base size; only the radii
// follow the random size.
TEST(ConeMarkers, AxisAlongTheNormalRadiiFromTheDrawnSize) {
  tri* list = random_list(30, 5);
  marker_settings s;
  s.kind = MARKER_CONE;
  s.random_size = 1;
  s.random_position = 1;
  for_each_marker(list, s, 6, [&](const frame& f, const primitive* p) {
    const char* types[6] = {"cone", "cup", "ring", "cone", "cup", "ring"};
    for (int i = 0; i < 6; i++) EXPECT_EQ(p[i].type, types[i]);
    vec c = at(p[0], 0);
    double along, across;
    split(from(f.center, c), f.normal, &along, &across);
    EXPECT_LT(std::fabs(along), PRINT_TOL);
    EXPECT_LE(across, f.size + PRINT_TOL);
    for (int side = 0; side < 2; side++) {
      const primitive& cone = p[3 * side];
      const primitive& cup = p[3 * side + 1];
      const primitive& ring = p[3 * side + 2];
      vec axis = vscale(side ? -f.size : f.size, f.normal);
      EXPECT_LT(length(from(at(cone, 0), c)), PRINT_TOL);
      EXPECT_LT(length(from(plus(c, axis), at(cone, 3))), PRINT_TOL);
      EXPECT_LT(length(from(plus(c, vscale(0.5, axis)), at(cup, 0))), PRINT_TOL);
      EXPECT_LT(length(from(at(cone, 3), at(cup, 3))), PRINT_TOL);
      EXPECT_LT(length(from(at(cup, 0), at(ring, 0))), PRINT_TOL);
      EXPECT_LT(length(from(vscale(side ? -1 : 1, f.normal), at(ring, 3))), PRINT_TOL);
      double d = cone.values[6] / 0.6;
      EXPECT_GE(d, 0.6 * f.size - PRINT_TOL);
      EXPECT_LE(d, 1.6 * 32768 / 32767 * f.size + PRINT_TOL);
      EXPECT_NEAR(cone.values[7], 0.5 * d, PRINT_TOL);
      EXPECT_NEAR(cup.values[6], 0.4 * d, PRINT_TOL);
      EXPECT_NEAR(cup.values[7], 0.5 * d, PRINT_TOL);
      EXPECT_EQ(ring.values[6], 0);
      EXPECT_NEAR(ring.values[7], 0.4 * d, PRINT_TOL);
    }
  });
}

// One box read back: its edge vectors along e, w and the tube axis n, and
// its centre.
struct box {
  vec e, w, n, center;
};

// Checks that four polygons form an open box tube: names, closure, planar
// rectangular faces facing outward.  Returns the box.
box check_box(const primitive* face) {
  std::string stem = face[0].name.substr(0, face[0].name.size() - 1);
  vec corner[4][4];
  vec sum{0, 0, 0};
  for (int f = 0; f < 4; f++) {
    EXPECT_EQ(face[f].type, "polygon");
    EXPECT_EQ(face[f].name, stem + std::to_string(f + 2));
    EXPECT_EQ(face[f].values.size(), 12u);
    for (int i = 0; i < 4; i++) {
      corner[f][i] = at(face[f], 3 * i);
      sum = plus(sum, corner[f][i]);
    }
  }
  vec center = vscale(1.0 / 16, sum);
  for (int f = 0; f < 4; f++) {
    const vec* q = corner[f];
    const vec* next = corner[(f + 1) % 4];
    // Neighbouring faces share an edge: the tube is closed around n.
    EXPECT_LT(length(from(q[1], next[0])), PRINT_TOL);
    EXPECT_LT(length(from(q[2], next[3])), PRINT_TOL);
    vec a = from(q[0], q[1]), b = from(q[1], q[2]);
    vec fn = norm(cross(a, b));
    EXPECT_LT(std::fabs(dot(from(q[0], q[3]), fn)), PRINT_TOL);    // planar
    EXPECT_LT(std::fabs(dot(norm(a), norm(b))), PRINT_TOL);         // right angles
    EXPECT_LT(length(from(plus(q[0], b), q[3])), PRINT_TOL);        // a parallelogram
    vec face_center = vscale(0.25, plus(plus(q[0], q[1]), plus(q[2], q[3])));
    EXPECT_GT(dot(fn, from(center, face_center)), 0);               // faces outward
  }
  // Face 2 is C0, C1, C5, C4; face 3 starts C1, C3.
  return box{from(corner[0][0], corner[0][1]), from(corner[1][0], corner[1][1]),
             from(corner[0][0], corner[0][3]), center};
}

TEST(BoxMarkers, PlainBoxIsACubeAlongTheFirstEdgeAndTheNormal) {
  tri* list = random_list(40, 6);
  marker_settings s;
  s.kind = MARKER_RECTANGLE;
  s.size = 0.7;
  for_each_marker(list, s, 4, [&](const frame& f, const primitive* p) {
    box b = check_box(p);
    double side = 0.7 * f.size;
    EXPECT_NEAR(length(b.e), side, PRINT_TOL);
    EXPECT_NEAR(length(b.w), side, PRINT_TOL);
    EXPECT_NEAR(length(b.n), side, PRINT_TOL);
    EXPECT_LT(length(from(vscale(side, norm(f.edge)), b.e)), PRINT_TOL);
    EXPECT_LT(length(from(vscale(side, f.normal), b.n)), PRINT_TOL);
    EXPECT_LT(length(from(f.center, b.center)), PRINT_TOL);
  });
}

TEST(BoxMarkers, EveryRandomVariationKeepsAnOutwardBox) {
  tri* list = random_list(40, 7);
  marker_settings s;
  s.kind = MARKER_RECTANGLE;
  s.random_size = 1;
  s.random_position = 1;
  s.random_rotation = 1;
  s.random_normal = 1;
  s.normal_pert = 0.3;
  s.density = 3;
  const double most = 1.6 * 32768 / 32767;
  int unequal = 0, turned = 0;
  for_each_marker(list, s, 4, [&](const frame& f, const primitive* p) {
    box b = check_box(p);
    double sx = length(b.e) / f.size, sy = length(b.w) / f.size, sz = length(b.n) / f.size;
    for (double v : {sx, sy, sz}) {
      EXPECT_GE(v, 0.6 - PRINT_TOL);
      EXPECT_LE(v, most + PRINT_TOL);
    }
    if (std::fabs(sx - sy) > 0.01 && std::fabs(sy - sz) > 0.01) unequal++;
    // The tilt n + 0.3 d with |d| <= 1 leans at most asin(0.3) off the normal.
    EXPECT_GE(dot(norm(b.n), f.normal), std::cos(std::asin(0.3)) - PRINT_TOL);
    if (std::fabs(dot(norm(b.e), norm(f.edge))) < 0.9) turned++;
    // The jitter uses the untilted normal: the centre stays in the plane.
    double along, across;
    split(from(f.center, b.center), f.normal, &along, &across);
    EXPECT_LT(std::fabs(along), PRINT_TOL);
    EXPECT_LE(across, f.size + PRINT_TOL);
  });
  EXPECT_GT(unequal, 10);  // three independent factors per box
  EXPECT_GT(turned, 10);
}

// "inf is total randomness": the tilted normal is a random direction, and
// the box stays a box (no coordinate that is not a number).
TEST(BoxMarkers, InfiniteTiltGivesARandomDirection) {
  tri* list = random_list(40, 8);
  marker_settings s;
  s.kind = MARKER_RECTANGLE;
  s.random_normal = 1;
  for (double pert : {HUGE_VAL, 1e300}) {
    s.normal_pert = pert;
    double lowest = 1;
    for_each_marker(list, s, 4, [&](const frame& f, const primitive* p) {
      for (int i = 0; i < 4; i++) {
        for (double v : p[i].values) ASSERT_TRUE(std::isfinite(v)) << p[i].name;
      }
      box b = check_box(p);
      EXPECT_NEAR(length(b.n), f.size, PRINT_TOL);
      lowest = std::min(lowest, dot(norm(b.n), f.normal));
    });
    EXPECT_LT(lowest, -0.5) << "some boxes lean far over, pert " << pert;
  }
}

}  // namespace
