// The flow model on small meshes whose flows and heights can be worked out
// by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "erodeutil.h"
#include "terrain.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Corners at heights 0, 1 and 2, counter-clockwise seen from above.
const corners rising = {vec{0, 0, 0}, vec{1, 0, 1}, vec{0, 1, 2}};

struct single_triangle {
  tri* list;
  node *low, *middle, *high;
};

single_triangle make_single(const corners& c) {
  single_triangle s;
  s.list = build_mesh({c});
  s.low = s.list->nodes[0];
  s.middle = s.list->nodes[1];
  s.high = s.list->nodes[2];
  return s;
}

TEST(FindFlow, OneRisingTriangle) {
  single_triangle s = make_single(rising);
  EXPECT_EQ(find_flow(s.list), 0);
  // The projected area, 0.5, is collected at the lowest corner, a pit.
  double rain = find_area(s.list) * find_tri_normal(s.list).z;
  EXPECT_NEAR(rain, 0.5, 1e-15);
  EXPECT_EQ(s.low->total_flow, rain);
  EXPECT_EQ(direct_inflow(s.low), rain);
  EXPECT_EQ(s.low->downstream, nullptr);
  // The other two drain to it and carry nothing themselves.
  EXPECT_EQ(s.middle->downstream, s.low);
  EXPECT_EQ(s.high->downstream, s.low);
  EXPECT_EQ(s.middle->total_flow, 0.0);
  EXPECT_EQ(s.high->total_flow, 0.0);

  // Only the pit is raised, to 0.0005 above its lowest neighbour.
  EXPECT_EQ(fill_basins(), 1);
  EXPECT_EQ(s.low->loc.z, 1 + 0.0005);
  EXPECT_EQ(s.middle->loc.z, 1.0);
  EXPECT_EQ(s.high->loc.z, 2.0);
}

TEST(FindFlow, ChainsCarryTheRainDownhill) {
  // A strip of four triangles on a plane falling along x: each node's total
  // is its own rain plus everything above it.
  auto at = [](double x, double y) { return vec{x, y, 4 - 1.5 * x + 0.5 * y}; };
  std::vector<corners> strip;
  for (int x = 0; x < 2; x++) {
    strip.push_back({at(x, 0), at(x + 1, 0), at(x + 1, 1)});
    strip.push_back({at(x, 0), at(x + 1, 1), at(x, 1)});
  }
  tri* list = build_mesh(strip);
  find_flow(list);
  double sum_direct = 0, bottom_total = -1;
  for (node* n = node_head; n; n = n->next) {
    EXPECT_GE(n->total_flow, direct_inflow(n));
    sum_direct += direct_inflow(n);
    if (!n->downstream) bottom_total = n->total_flow;
  }
  // One outlet collects the rain of the whole strip, its projected area 2.
  EXPECT_NEAR(sum_direct, 2.0, 1e-12);
  EXPECT_NEAR(bottom_total, 2.0, 1e-12);
}

TEST(FindFlow, DownwardFacingTerrainCollectsNothing) {
  tarvo_srand(2);
  tri* list = build_mesh(random_terrain(NOISE, 6, 6, 1.0));
  std::vector<double> heights;
  for (node* n = node_head; n; n = n->next) heights.push_back(n->loc.z);
  find_flow(list);
  erode_surface(list, 1.0);
  size_t i = 0;
  for (node* n = node_head; n; n = n->next, i++) {
    EXPECT_EQ(n->total_flow, 0.0);
    EXPECT_EQ(n->loc.z, heights[i]);
  }
}

TEST(FindFlow, TiesGoToTheEarlierNeighbour) {
  // The top corner has two neighbours at the same lowest height; its
  // neighbour list holds them in corner order.
  single_triangle a = make_single({vec{0, 0, 1}, vec{1, 0, 0}, vec{0, 1, 0}});
  find_flow(a.list);
  EXPECT_EQ(a.low->downstream, a.middle);
  single_triangle b = make_single({vec{0, 0, 1}, vec{0, 1, 0}, vec{1, 0, 0}});
  find_flow(b.list);
  EXPECT_EQ(b.low->downstream, b.middle);
  // Level neighbours have no downstream node.
  EXPECT_EQ(b.middle->downstream, nullptr);
  EXPECT_EQ(b.high->downstream, nullptr);
}

TEST(FillBasins, ReadsHeightsAsTheyAreRaised) {
  // Flat ground: every node is level with its lowest neighbour.  The list
  // runs newest first (high, middle, low), and each node sees the heights
  // its predecessors in the pass were raised to.
  single_triangle s = make_single({vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}});
  find_flow(s.list);
  fill_basins();
  EXPECT_EQ(s.high->loc.z, 0.0005);
  EXPECT_EQ(s.middle->loc.z, 0.0005);
  EXPECT_EQ(s.low->loc.z, 0.0005 + 0.0005);
}

TEST(RunBasinPasses, MatchesTheLiteralPasses) {
  // The same terrain twice: once through the records, once through the
  // compact passes; heights and links must agree to the last bit.
  for (terrain_kind kind : {NOISE, LEVELS, VALLEY, FLAT}) {
    for (int passes : {1, 7, 100}) {
      tarvo_srand(20 + passes + 100 * kind);
      std::vector<corners> terrain = random_terrain(kind, 30, 17, 0.0);
      build_mesh(terrain);
      for (int pass = 0; pass < passes; pass++) {
        find_downstream();
        fill_basins();
      }
      std::vector<node*> literal = listed_nodes();
      build_mesh(terrain);
      std::vector<node*> compact = listed_nodes();
      CaptureStderr();
      EXPECT_EQ(run_basin_passes(passes), 1);
      EXPECT_EQ(GetCapturedStderr(), std::string(size_t(passes), '.'));
      ASSERT_EQ(literal.size(), compact.size());
      for (size_t i = 0; i < literal.size(); i++) {
        ASSERT_EQ(std::memcmp(&literal[i]->loc.z, &compact[i]->loc.z, sizeof(double)), 0)
            << "kind " << kind << ", " << passes << " passes, node " << i;
        node* want = literal[i]->downstream;
        node* got = compact[i]->downstream;
        ASSERT_EQ(want ? want->index : -1, got ? got->index : -1);
      }
    }
  }
}

TEST(FindFlow, DegenerateTriangleAddsNoRain) {
  // A triangle whose corners lie on one line has no normal: it rains on
  // nothing, and its corners' flows stay numbers.
  tri* list = build_mesh({rising, {vec{5, 0, 0}, vec{6, 0, 1}, vec{7, 0, 2}}});
  find_flow(list);
  double total = 0;
  for (node* n = node_head; n; n = n->next) {
    EXPECT_FALSE(std::isnan(n->total_flow));
    total += direct_inflow(n);
  }
  EXPECT_NEAR(total, 0.5, 1e-15);
}

TEST(ErodeSurface, LowersByRateTimesFlow) {
  single_triangle s = make_single(rising);
  find_flow(s.list);
  double flow = s.low->total_flow;
  EXPECT_EQ(erode_surface(s.list, 0.25), 1);
  EXPECT_EQ(s.low->loc.z, 0 - 0.25 * flow);
  EXPECT_EQ(s.middle->loc.z, 1.0);
}

TEST(FindFlowDeathTest, NodeWithoutNeighboursEndsTheRun) {
  single_triangle s = make_single(rising);
  node* lone = new_node();
  lone->loc = vec{2.5, 1, 0};
  lone->next = node_head;
  node_head = lone;
  const char* message =
      "^Node at x=2\\.500000 has no adjacent nodes set\\.\nThis is a problem\\. Exiting\\.\n$";
  EXPECT_EXIT(find_flow(s.list), testing::ExitedWithCode(1), message);
  EXPECT_EXIT(find_downstream(), testing::ExitedWithCode(1), message);
  // The compact passes stop in their first pass, after its dot.
  EXPECT_EXIT(run_basin_passes(100), testing::ExitedWithCode(1),
              "^\\.Node at x=2\\.500000 has no adjacent nodes set\\.\nThis is a problem\\. Exiting\\.\n$");
}

}  // namespace
