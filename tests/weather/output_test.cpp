// The flow report and the water scene of the Radiance writer.
#include <gtest/gtest.h>

#include <string>

#include "erodeutil.h"
#include "inout.h"
#include "terrain.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The three nodes of one triangle, in list order (newest first).
struct three_nodes {
  tri* list;
  node *first, *second, *third;
};

// The node list runs newest first, so first is the corner at height 2, second the one at 1 and
// third the one at 0. No flow is computed here: callers fill in links and totals by hand.
three_nodes triangle_with_flows() {
  three_nodes s;
  s.list = build_mesh({{vec{0, 0, 0}, vec{1, 0, 1}, vec{0, 1, 2}}});
  s.first = node_head;
  s.second = s.first->next;
  s.third = s.second->next;
  return s;
}

TEST(WriteFlowData, EmptyNodeList) {
  // The report takes no argument and walks the global list, which may still hold an earlier test's
  // nodes.
  node_head = nullptr;
  CaptureStderr();
  EXPECT_EQ(write_flow_data(), 0);
  EXPECT_EQ(GetCapturedStderr(), "\nFlow data at time= 0.0\nWrote flow for 0 nodes.\n\n");
}

TEST(WriteFlowData, OneLinePerNode) {
  three_nodes s = triangle_with_flows();
  s.first->downstream = s.third;
  s.first->total_flow = 1.25;
  // The report prints new_loc.x as the node's direct inflow.
  s.first->new_loc.x = 0.5;
  s.second->downstream = s.third;
  s.second->total_flow = 0;
  s.second->new_loc.x = 0;
  s.third->downstream = nullptr;
  // Flows are printed to six decimals: this one rounds to 3.123457, and the 1e-7 below shows as
  // 0.000000.
  s.third->total_flow = 3.1234567;
  s.third->new_loc.x = 1e-7;
  CaptureStderr();
  EXPECT_EQ(write_flow_data(), 3);
  EXPECT_EQ(GetCapturedStderr(),
            "\nFlow data at time= 0.0\n"
            "node at z= 2, downstream z= 0, total flow of 1.250000, and direct inflow of 0.500000\n"
            "node at z= 1, downstream z= 0, total flow of 0.000000, and direct inflow of 0.000000\n"
            "node at z= 0, no downstream node, total flow of 3.123457, and direct inflow of 0.000000\n"
            "Wrote flow for 3 nodes.\n\n");
}

// Returns the scene written to stdout and hands the stderr messages back through the pointer. The
// flush must come before the capture ends, or buffered scene text would be missing from the
// result.
std::string rad_of(tri* list, std::string* messages) {
  CaptureStdout();
  CaptureStderr();
  write_rad(list);
  out_flush();
  *messages = GetCapturedStderr();
  return GetCapturedStdout();
}

TEST(WriteRad, WaterObjectsShareOneSequence) {
  three_nodes s = triangle_with_flows();
  // At the threshold: no water.  A flow of 4 with a downstream node: sphere
  // and cylinder of radius 0.02.  A flow of 1 at a pit: a sphere of 0.01
  // with the next number.
  s.first->total_flow = 0.0001;
  s.first->downstream = s.third;
  // The expected radii fit 0.01 times the square root of the flow: 0.02 for 4 and 0.01 for 1.
  s.second->total_flow = 4;
  s.second->downstream = s.third;
  s.third->total_flow = 1;
  s.third->downstream = nullptr;
  std::string messages;
  // Water follows the polygons in node list order. The cylinder's seven numbers are its two ends,
  // the node and its downstream node, and then the radius.
  EXPECT_EQ(rad_of(s.list, &messages),
            "default polygon p0\n0 0 9 0 0 0 1 0 1 0 1 2\n"
            "water sphere w_0\n0 0 4 1.000000 0.000000 1.000000 0.020000\n"
            "water cylinder w_1\n0 0 7 1.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.020000\n"
            "water sphere w_2\n0 0 4 0.000000 0.000000 0.000000 0.010000\n");
  EXPECT_EQ(messages, "Writing triangles to stdout\nWrote Radiance ASCII information, 1 triangles\n");
}

TEST(WriteRad, DryTerrainGivesPolygonsOnly) {
  tarvo_srand(9);
  // 51 by 51 nodes: 5000 triangles, all facing down, so one progress dot
  // and no water.
  tri* list = build_mesh(random_terrain(NOISE, 51, 51, 1.0));
  // Sets the flow totals that decide which nodes get water.
  find_flow(list);
  std::string messages;
  std::string scene = rad_of(list, &messages);
  EXPECT_EQ(scene.find("water"), std::string::npos);
  // Polygons are numbered from 0, so 50 * 50 * 2 triangles end at p4999.
  EXPECT_EQ(scene.rfind("default polygon p4999\n", scene.size() - 1) != std::string::npos, true);
  EXPECT_EQ(scene.find("default polygon p5000\n"), std::string::npos);
  EXPECT_EQ(messages, "Writing triangles to stdout.\nWrote Radiance ASCII information, 5000 triangles\n");
}

TEST(WriteRad, EmptyList) {
  // The null argument empties only the triangle list; the nodes hang on this separate global.
  node_head = nullptr;
  std::string messages;
  EXPECT_EQ(rad_of(nullptr, &messages), "");
  EXPECT_EQ(messages, "Writing triangles to stdout\nWrote Radiance ASCII information, 0 triangles\n");
}

}  // namespace
