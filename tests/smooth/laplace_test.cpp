// Laplacian smoothing.
#include <gtest/gtest.h>

#include <string>

#include "smooth_fixtures.h"
#include "smoothutil.h"

namespace {

// Smooths the nodes in place and returns what was printed to stderr, so one call lets a test check
// both the movement and the progress text.
std::string laplace(tri* list, int passes) {
  testing::internal::CaptureStderr();
  three_d_laplace(list, passes);
  return testing::internal::GetCapturedStderr();
}


// Coordinates are compared exactly, so look a node up before smoothing moves it. The first match
// in node_head order wins; nullptr means there is none.
node* node_at(double x, double y, double z) {
  for (node* n = node_head; n; n = n->next)
    if (n->loc.x == x && n->loc.y == y && n->loc.z == z) return n;
  return nullptr;
}

std::string dots(int n) { return "Smoothing surface" + std::string(n, '.') + "\n"; }

}  // namespace

// On the small mesh and on one that spans many chunks of the parallel loop.
TEST(Laplace, MatchesTheLiteralAlgorithm) {
  for (int level : {2, 5}) {
    tri* list = read_mesh(awkward_raw(level));
    node* lone = new_node();  // in no triangle: no neighbours
    lone->loc = vec{9, 9, 9};
    lone->next = node_head;
    node_head = lone;
    // Both algorithms overwrite the node positions, so each run is put back to this start before
    // it begins.
    std::vector<vec> start = positions();
    for (int passes : {1, 3, 7}) {
      set_positions(start);
      model_laplace(passes);
      std::vector<vec> want = positions();
      set_positions(start);
      EXPECT_EQ(laplace(list, passes), dots(passes));
      EXPECT_TRUE(same_bits(positions(), want)) << "level " << level << ", " << passes << " passes";
    }
    EXPECT_EQ(lone->loc.x, 9);
  }
}

// The other two corners are the neighbours of the top node. Their x sum is 2, so x becomes (1 +
// 0.1 * 2 / 2) / 1.1, which is about 1; their y sum is 0, so y becomes 1 / 1.1. The expected
// values repeat the order of the arithmetic because EXPECT_EQ allows no rounding difference.
TEST(Laplace, NodeBetweenTwoNeighbours) {
  tri* list = read_mesh("0 0 0 2 0 0 1 1 0\n");
  node* top = node_at(1, 1, 0);
  laplace(list, 1);
  EXPECT_EQ(top->loc.x, (1 + 0.1 * 2 / 2) / 1.1);
  EXPECT_EQ(top->loc.y, 1 / 1.1);
  EXPECT_DOUBLE_EQ(top->loc.y, 10.0 / 11);
  EXPECT_EQ(top->loc.z, 0);
}

// All cells are cut along the same diagonal, so an interior node has six neighbours in opposite
// pairs and their mean is the node itself. Elsewhere (b + 0.1 * mean) / 1.1 equals b + (mean - b)
// / 11, the form checked below.
TEST(Laplace, FlatGridMovesOnlyItsBoundary) {
  std::string raw;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      vec a{double(i), double(j), 0}, b{i + 1.0, double(j), 0}, c{i + 1.0, j + 1.0, 0}, d{double(i), j + 1.0, 0};
      raw += raw_line(a, b, c) + raw_line(a, c, d);
    }
  tri* list = read_mesh(raw);
  std::vector<node*> nodes = list_nodes();
  std::vector<vec> before = positions();
  std::vector<vec> mean;
  // The means must be taken before smoothing, which moves the neighbours too.
  for (node* n : nodes) {
    vec s{0, 0, 0};
    const std::vector<node*> nb = model_neighbours(n);
    for (node* m : nb) s = plus(s, m->loc);
    mean.push_back(vscale(1.0 / double(nb.size()), s));
  }
  laplace(list, 1);
  for (size_t i = 0; i < nodes.size(); i++) {
    vec b = before[i], p = nodes[i]->loc;
    bool interior = b.x > 0 && b.x < 4 && b.y > 0 && b.y < 4;
    if (interior) {
      EXPECT_NEAR(p.x, b.x, 1e-15);
      EXPECT_NEAR(p.y, b.y, 1e-15);
    } else {
      EXPECT_NEAR(p.x, b.x + (mean[i].x - b.x) / 11, 1e-15);
      EXPECT_NEAR(p.y, b.y + (mean[i].y - b.y) / 11, 1e-15);
    }
    EXPECT_EQ(p.z, 0);
  }
}

// A negative count behaves like zero: not even the start of the progress line is printed.
TEST(Laplace, NoPassesNoMessageNoMove) {
  tri* list = read_mesh("0 0 0 2 0 0 1 1 0\n");
  std::vector<vec> before = positions();
  EXPECT_EQ(laplace(list, 0), "");
  EXPECT_EQ(laplace(list, -4), "");
  EXPECT_TRUE(same_bits(positions(), before));
}

// Every one of the apex's 31 neighbours pulls, none is dropped.
TEST(Laplace, LargeFansKeepEveryNeighbour) {
  std::string raw;
  for (int i = 0; i < 30; i++)
    raw += raw_line(vec{0, 0, 1}, vec{double(i), 0, 0}, vec{i + 1.0, 0, 0});
  tri* list = read_mesh(raw);
  node* apex = node_at(0, 0, 1);
  ASSERT_EQ(model_neighbours(apex).size(), 31u);
  laplace(list, 1);
  // Neighbours' x run 0..30: their sum is 465.
  EXPECT_EQ(apex->loc.x, (0 + 0.1 * 465 / 31) / 1.1);
  EXPECT_EQ(apex->loc.z, (1 + 0.1 * 0 / 31) / 1.1);
}

// Once a pass moves nothing, the remaining passes only print their dots;
// the result is that of running them all.
TEST(Laplace, SettledMeshRunsOutItsPassesAtOnce) {
  const char* cube =
      "0 0 0 0 0 1 0 1 1\n0 0 0 0 1 1 0 1 0\n1 0 0 1 1 0 1 1 1\n1 0 0 1 1 1 1 0 1\n"
      "0 0 0 1 0 0 1 0 1\n0 0 0 1 0 1 0 0 1\n0 1 0 0 1 1 1 1 1\n0 1 0 1 1 1 1 1 0\n"
      "0 0 0 0 1 0 1 1 0\n0 0 0 1 1 0 1 0 0\n0 0 1 1 0 1 1 1 1\n0 0 1 1 1 1 0 1 1\n";
  tri* list = read_mesh(cube);
  std::vector<vec> start = positions();
  // The model really runs all 20000 passes, so it shows whether stopping the work early changes
  // any bit.
  model_laplace(20000);
  std::vector<vec> want = positions();
  set_positions(start);
  EXPECT_EQ(laplace(list, 20000), dots(20000));
  EXPECT_TRUE(same_bits(positions(), want));
}
