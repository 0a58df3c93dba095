// How many markers a triangle receives, which random numbers that costs, the
// primitive names and the output key check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "inout.h"
#include "marker_fixture.h"

namespace {

// The first seed whose draws, taken right after seeding, satisfy `want`
// (given the first `n` draws, n at most 8).
uint32_t seed_where(int n, const std::function<bool(const int*)>& want) {
  for (uint32_t seed = 1; seed != 0; seed++) {
    tarvo_srand(seed);
    int r[8];
    for (int i = 0; i < n; i++) r[i] = tarvo_rand();
    if (want(r)) return seed;
  }
  ADD_FAILURE() << "no seed gives the draws wanted";
  return 1;
}

// Markers written for `list` right after seeding the generator.
int count_after_seed(uint32_t seed, tri* list, const marker_settings& s) {
  tarvo_srand(seed);
  int written = 0;
  capture_markers(list, s, &written);
  return written;
}

tri* unit_triangle() { return make_list({{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}); }

TEST(MarkerCount, DensityOneMissesOnlyOnTheTwoHighestDraws) {
  tri* t = unit_triangle();
  marker_settings s;
  for (int r : {0, 16000, 32765, 32766, 32767}) {
    uint32_t seed = seed_where(1, [r](const int* d) { return d[0] == r; });
    EXPECT_EQ(count_after_seed(seed, t, s), r < 32766 ? 1 : 0) << "draw " << r;
  }
}

TEST(MarkerCount, FractionalPassDecidesTheLastMarker) {
  tri* t = unit_triangle();
  marker_settings s;
  s.density = 2.5;  // two sure passes, then m = 0.5 > (r + 1) / 32767 for r <= 16382
  for (int r : {16382, 16383}) {
    uint32_t seed = seed_where(3, [r](const int* d) { return d[2] == r; });
    EXPECT_EQ(count_after_seed(seed, t, s), r == 16382 ? 3 : 2) << "third draw " << r;
  }
  // A large mean: every pass but the last places its marker.
  s.density = 40;
  tarvo_srand(1);
  EXPECT_GE(count_after_seed(1, t, s), 39);
}

TEST(MarkerCount, AreaWiseDensityScalesWithTheArea) {
  // Area 0.25 at density 2: one marker when the single draw is at most 16382.
  tri* t = make_list({{{0, 0, 0}, {1, 0, 0}, {0, 0.5, 0}}});
  marker_settings s;
  s.per_element = 0;
  s.density = 2;
  for (int r : {16382, 16383}) {
    uint32_t seed = seed_where(1, [r](const int* d) { return d[0] == r; });
    EXPECT_EQ(count_after_seed(seed, t, s), r == 16382 ? 1 : 0) << "draw " << r;
  }
  // Area 2 at density 1.5: three passes, the first two sure.
  tri* big = make_list({{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}});
  s.density = 1.5;
  uint32_t seed = seed_where(3, [](const int* d) { return d[2] <= 16382; });
  EXPECT_EQ(count_after_seed(seed, big, s), 3);
}

// A sliver whose Heron product rounds below zero: its area is not a number.
tri* sliver() { return make_list({{{0, 0, 0}, {1.1, 1.1, 1.1}, {0.9, 0.9, 0.9}}}); }

TEST(MarkerCount, EmptyCountsDrawNothing) {
  ASSERT_TRUE(std::isnan(find_area(sliver())));
  struct {
    const char* what;
    double density;
    int per_element;
    tri* list;
  } cases[] = {
      {"density 0", 0, 1, random_list(5, 11)},
      {"negative density", -2, 1, random_list(5, 11)},
      {"density not a number", std::numeric_limits<double>::quiet_NaN(), 1, random_list(5, 11)},
      {"area-wise, density 0", 0, 0, random_list(5, 11)},
      {"area not a number", 3, 1, sliver()},
      {"area not a number, area-wise", 3, 0, sliver()},
      {"zero area, area-wise", 3, 0, make_list({{{1, 1, 1}, {1, 1, 1}, {2, 3, 4}}})},
  };
  for (const auto& c : cases) {
    marker_settings s;
    s.density = c.density;
    s.per_element = c.per_element;
    s.random_size = 1;
    tarvo_srand(1);
    int written = -1;
    EXPECT_EQ(capture_markers(c.list, s, &written), "") << c.what;
    EXPECT_EQ(written, 0) << c.what;
    EXPECT_EQ(tarvo_rand(), 16838) << c.what << ": the first draw is still to come";
  }
}

TEST(MarkerCount, SliverLeavesTheOtherTrianglesUnchanged) {
  tri* a = random_list(6, 12);
  tri* b = random_list(6, 12);
  // Put the sliver in the middle of the second list.
  tri* s3 = b->next->next;
  tri* cut = sliver();
  cut->next = s3->next;
  s3->next = cut;
  marker_settings s;
  s.random_size = 1;
  s.random_position = 1;
  s.density = 2.5;
  tarvo_srand(1);
  std::vector<primitive> plain = parse_primitives(capture_markers(a, s));
  tarvo_srand(1);
  std::vector<primitive> with_sliver = parse_primitives(capture_markers(b, s));
  ASSERT_EQ(plain.size(), with_sliver.size());
  for (size_t i = 0; i < plain.size(); i++) EXPECT_EQ(plain[i].values, with_sliver[i].values);
}

TEST(MarkerNames, EachSolidCountsOnAcrossTheRun) {
  tri* list = random_list(3, 13);
  for (int kind : {MARKER_SPHERE, MARKER_RECTANGLE, MARKER_CONE}) {
    marker_settings s;
    s.kind = kind;
    s.density = 2;
    std::vector<primitive> first = parse_primitives(capture_markers(list, s));
    std::vector<primitive> second = parse_primitives(capture_markers(list, s));
    int per_marker[] = {1, 4, 6};
    const char* cone_prefix = "ouioui";
    auto number = [&](const primitive& p, size_t i) {
      char want = kind == MARKER_SPHERE ? 's' : kind == MARKER_RECTANGLE ? 'p' : cone_prefix[i % 6];
      EXPECT_EQ(p.name[0], want) << p.name;
      return std::stoi(p.name.substr(1));  // "p7_3" reads as 7
    };
    std::vector<primitive> all = first;
    all.insert(all.end(), second.begin(), second.end());
    ASSERT_FALSE(all.empty());
    int start = number(all[0], 0);
    for (size_t i = 0; i < all.size(); i++) {
      EXPECT_EQ(number(all[i], i), start + int(i) / per_marker[kind]) << all[i].name;
    }
  }
}

TEST(MarkerText, PolygonPrintsItsCornersInOrderWithG) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(write_rad_rectangle(7, 3, {0.5, -0.0, 1e-7}, {123456789, 1.0 / 3, -2},
                                {0, 0, 0}, {1e300, -1.5, 100000}),
            0);
  out_flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "def polygon p7_3 0 0 12\n"
            " 0.5 -0 1e-07\n"
            " 1.23457e+08 0.333333 -2\n"
            " 0 0 0\n"
            " 1e+300 -1.5 100000\n");
}

TEST(MarkerText, OnlyRadianceKeysPass) {
  check_format_key("rad");
  check_format_key("radi");  // three characters are compared
  for (const char* key : {"obj", "ra", "", "Rad"}) {
    EXPECT_EXIT(check_format_key(key), testing::ExitedWithCode(1),
                "No output file format or unsupported file format given\nQuitting.\n")
        << key;
  }
}

}  // namespace
