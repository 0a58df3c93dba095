// The split threshold test: it only ever clears a mark.
#include <gtest/gtest.h>

#include "mesh_fixtures.h"

namespace {

// A right triangle with legs 1 and 2 (area 1) whose centroid is at c.
tri* unit_area_triangle(vec c) {
  return build_mesh({{vec{c.x - 1.0 / 3, c.y - 2.0 / 3, c.z}, vec{c.x + 2.0 / 3, c.y - 2.0 / 3, c.z},
                      vec{c.x - 1.0 / 3, c.y + 4.0 / 3, c.z}}});
}

TEST(Thresholds, WithoutOptionsNothingChanges) {
  tri* t = unit_area_triangle(vec{0, 0, 0});
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 1);
  set_split_mark(t, 0);
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 0);
}

TEST(Thresholds, AreaComparisonIsStrict) {
  tri* t = build_mesh({{vec{0, 0, 0}, vec{3, 0, 0}, vec{0, 4, 0}}});  // area 6
  use_thresh = 1;
  area_thresh = 6;
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 1);
  area_thresh = 6.000001;
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 0);
}

TEST(Thresholds, DistanceRatio) {
  struct {
    double far;
    int mark;
  } cases[] = {{150, 0}, {50, 1}};
  for (auto c : cases) {
    tri* t = unit_area_triangle(vec{0, c.far, 10});
    use_dist = 1;
    distance_thresh = 0.01;
    viewp = vec{0, 0, 10};
    threshold_test(t);
    EXPECT_EQ(split_mark(t), c.mark) << c.far;
  }
}

TEST(Thresholds, CentroidAtTheViewPointKeepsTheMark) {
  tri* t = unit_area_triangle(vec{1, 2, 3});
  use_dist = 1;
  viewp = find_center(t);
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 1);
  // A degenerate triangle there: 0 / 0, and the mark stays as well.
  tri* d = build_mesh({{vec{1, 2, 3}, vec{1, 2, 3}, vec{1, 2, 3}}});
  use_dist = 1;
  viewp = vec{1, 2, 3};
  threshold_test(d);
  EXPECT_EQ(split_mark(d), 1);
}

TEST(Thresholds, EitherTestClearsTheMark) {
  tri* t = unit_area_triangle(vec{0, 0, 0});
  use_thresh = 1;
  area_thresh = 0.5;
  use_dist = 1;
  viewp = vec{0, 0, 1000};
  threshold_test(t);
  EXPECT_EQ(split_mark(t), 0);
}

}  // namespace
