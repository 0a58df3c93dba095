// The node registry: tolerance rules, bins, numbering, connection arrays,
// and the indexed lookup against a literal walk of the bin chains.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "test_files.h"
#include "utils.h"

namespace {

// The registry as it reads literally: 10000 chains, each walked newest first,
// the first node within tolerance on every axis winning.
struct literal_registry {
  std::vector<std::vector<int>> chains = std::vector<std::vector<int>>(NUM_NODE_BINS);
  std::vector<vec> locs;

  int add(const node_bins& bins, const vec& p) {
    std::vector<int>& chain = chains[node_bin_of(&bins, p.x)];
    for (size_t i = chain.size(); i-- > 0;) {
      const vec& q = locs[chain[i]];
      if (std::fabs(q.x - p.x) < 0.00001 && std::fabs(q.y - p.y) < 0.00001 && std::fabs(q.z - p.z) < 0.00001)
        return chain[i];
    }
    locs.push_back(p);
    chain.push_back(int(locs.size()) - 1);
    return int(locs.size()) - 1;
  }
};

// Registers every point with both registries and expects the same node for
// each (nodes are numbered in creation order in both).
void expect_same_nodes(const std::vector<vec>& points, double min_x, double max_x) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, min_x, max_x, 16);
  literal_registry literal;
  int next = 0;
  tri* t = new_tri();
  for (size_t i = 0; i < points.size(); i++) {
    node* n = add_to_nodes_list(t, next, 0, points[i], &bins);
    int want = literal.add(bins, points[i]);
    ASSERT_EQ(n->index, want) << "point " << i << " at " << points[i].x << " " << points[i].y << " "
                              << points[i].z;
  }
  free_node_bins(&bins);
}

node* add(node_bins* bins, int& next, vec p) { return add_to_nodes_list(new_tri(), next, 0, p, bins); }

}  // namespace

// With the x range 0 to 9999 a bin is one unit wide and bin k holds x from
// k - 0.5 to k + 0.5, so positions near 0.25 share bin 0.

TEST(Registry, ToleranceIsStrictAndPerAxis) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 9999, 16);
  int next = 0;
  node* a = add(&bins, next, {0.25, 0.5, 0.5});
  EXPECT_EQ(add(&bins, next, {0.250009, 0.499991, 0.500009}), a);
  // A box test, not a distance: 0.9e-5 off on all three axes still matches.
  EXPECT_EQ(add(&bins, next, {0.250009, 0.500009, 0.500009}), a);
  // Exactly the tolerance apart is not within it.
  node* b = add(&bins, next, {0, 0, 0});
  EXPECT_NE(add(&bins, next, {0.00001, 0, 0}), b);
  EXPECT_EQ(next, 3);
  free_node_bins(&bins);
}

TEST(Registry, MatchingIsNotTransitiveAndKeepsTheFirstPosition) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 9999, 16);
  int next = 0;
  node* p = add(&bins, next, {0.25, 0.5, 0.5});
  node* q = add(&bins, next, {0.250006, 0.5, 0.5});
  EXPECT_EQ(q, p);
  EXPECT_EQ(p->loc.x, 0.25);
  node* r = add(&bins, next, {0.250012, 0.5, 0.5});  // near Q, not near P
  EXPECT_NE(r, p);
  free_node_bins(&bins);
}

TEST(Registry, OnlyTheOneBinIsSearched) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 9999, 16);  // width 1, origin -0.5: bin k holds [k - 0.5, k + 0.5)
  int next = 0;
  node* a = add(&bins, next, {0.4999995, 0, 0});
  node* b = add(&bins, next, {0.5000005, 0, 0});
  EXPECT_EQ(node_bin_of(&bins, 0.4999995), 0);
  EXPECT_EQ(node_bin_of(&bins, 0.5000005), 1);
  EXPECT_NE(a, b);
  free_node_bins(&bins);
}

TEST(Registry, NewestMatchWins) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 9999, 16);
  int next = 0;
  add(&bins, next, {0.25, 0.5, 0.5});
  node* newer = add(&bins, next, {0.250015, 0.5, 0.5});
  EXPECT_EQ(add(&bins, next, {0.2500075, 0.5, 0.5}), newer);
  free_node_bins(&bins);
}

TEST(Registry, BinNumbersStayInTheTable) {
  node_bins bins;
  init_node_bins(&bins, 2, 2, 16);  // every x equal: width 0
  EXPECT_EQ(node_bin_of(&bins, 2), 0);
  EXPECT_EQ(node_bin_of(&bins, 5), 0);
  free_node_bins(&bins);
  init_node_bins(&bins, 0, 1, 16);
  EXPECT_EQ(node_bin_of(&bins, 0), 0);
  EXPECT_EQ(node_bin_of(&bins, 1), 9999);
  EXPECT_EQ(node_bin_of(&bins, 0.5), int((0.5 - bins.origin) / bins.width));
  EXPECT_EQ(node_bin_of(&bins, -100), 0);
  EXPECT_EQ(node_bin_of(&bins, 100), 9999);
  EXPECT_EQ(node_bin_of(&bins, NAN), 0);
  EXPECT_EQ(node_bin_of(&bins, INFINITY), 9999);
  free_node_bins(&bins);
}

TEST(Registry, ListIsNewestFirstAndNumbersCountUp) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 3, 16);
  int next = 0;
  for (int i = 0; i < 4; i++) add(&bins, next, {double(i), 0, 0});
  int expect = 3;
  for (node* n = node_head; n; n = n->next) EXPECT_EQ(n->index, expect--);
  EXPECT_EQ(expect, -1);
  free_node_bins(&bins);
}

TEST(Registry, WithoutTableTheWholeListIsSearched) {
  reset_store();
  int next = 0;
  node* a = add(nullptr, next, {0, 0, 0});
  node* b = add(nullptr, next, {100, 0, 0});
  EXPECT_EQ(add(nullptr, next, {0.000001, 0, 0}), a);
  EXPECT_EQ(add(nullptr, next, {100, 0.000001, 0}), b);
  EXPECT_EQ(next, 2);
}

TEST(Registry, ConnectionArraysGrowByDoubling) {
  reset_store();
  node_bins bins;
  init_node_bins(&bins, 0, 1, 16);
  int next = 0;
  std::vector<tri*> ts;
  node* n = nullptr;
  for (int i = 0; i < 5; i++) {
    ts.push_back(new_tri());
    n = add_to_nodes_list(ts.back(), next, i % 3, vec{0.5, 0.5, 0.5}, &bins);
    int expect_max[] = {1, 2, 4, 4, 8};
    EXPECT_EQ(n->max_conn_tris, expect_max[i]);
  }
  ASSERT_EQ(n->num_conn_tris, 5);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(n->conn_tri[i], ts[i]);
    EXPECT_EQ(n->conn_corner[i], i % 3);
  }
  free_node_bins(&bins);
}

TEST(Registry, DumpOfAnEmptyStorePrintsNothing) {
  reset_store();
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_node_list(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Registry, UpdateMinmaxStartsFromTheFirstPoint) {
  vec mn{9e9, 9e9, 9e9}, mx{-9e9, -9e9, -9e9};
  update_minmax({1, -2, 3}, mn, mx);
  EXPECT_EQ(mn.x, 1);
  EXPECT_EQ(mx.x, 1);
  EXPECT_EQ(mn.y, -2);
  EXPECT_EQ(mx.z, 3);
  update_minmax({NAN, 5, 0}, mn, mx);  // not a number widens nothing
  EXPECT_EQ(mn.x, 1);
  EXPECT_EQ(mx.y, 5);
}

// The indexed lookup against the literal chain walk.

TEST(RegistryIndex, NearCoincidentClusters) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> offset(-2.5e-5, 2.5e-5);
  std::uniform_int_distribution<int> pick(0, 49);
  std::vector<vec> base;
  for (int i = 0; i < 50; i++) base.push_back({i * 0.013, (i % 7) * 0.021, (i % 3) * 0.1});
  std::vector<vec> points;
  for (int i = 0; i < 40000; i++) {
    vec b = base[pick(rng)];
    int kind = i % 4;
    if (kind == 0) points.push_back(b);
    if (kind == 1) points.push_back({b.x + offset(rng), b.y + offset(rng), b.z + offset(rng)});
    if (kind == 2) points.push_back({b.x + 1e-5, b.y - 0.99999e-5, b.z});
    if (kind == 3 && !points.empty()) points.push_back(points[rng() % points.size()]);
  }
  expect_same_nodes(points, 0, 49 * 0.013);
}

TEST(RegistryIndex, PointsStraddlingBinBorders) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> tiny(-3e-6, 3e-6);
  double min_x = -1, max_x = 1;
  node_bins probe;
  init_node_bins(&probe, min_x, max_x, 1);
  std::vector<vec> points;
  for (int i = 0; i < 30000; i++) {
    int k = int(rng() % 10000);
    double border = probe.origin + k * probe.width;
    points.push_back({border + tiny(rng), 0.25 + tiny(rng), -0.5 + tiny(rng)});
  }
  free_node_bins(&probe);
  expect_same_nodes(points, min_x, max_x);
}

TEST(RegistryIndex, PointsStraddlingGridCells) {
  // The index files nodes in cells of 2^-13; points on both sides of cell
  // borders must still find each other.
  std::mt19937_64 rng(13);
  std::uniform_real_distribution<double> tiny(-1.2e-5, 1.2e-5);
  std::vector<vec> points;
  for (int i = 0; i < 30000; i++) {
    double cx = double(int(rng() % 64)) / 8192, cy = double(int(rng() % 8)) / 8192, cz = -double(int(rng() % 8)) / 8192;
    points.push_back({cx + tiny(rng), cy + tiny(rng), cz + tiny(rng)});
  }
  expect_same_nodes(points, -0.01, 0.01);
}

TEST(RegistryIndex, LargeTinyAndOddCoordinates) {
  std::mt19937_64 rng(17);
  std::vector<double> bases = {0, 1e-300, -1e-300, 5e-324, 1e10, -1e10, 6.9e10, 1e12, 1e15, 1e300, -1e300};
  std::uniform_real_distribution<double> rel(-3e-5, 3e-5);
  std::vector<vec> points;
  for (int i = 0; i < 20000; i++) {
    double b = bases[rng() % bases.size()];
    double d = (i % 5 == 0) ? 0 : rel(rng);
    points.push_back({b + d, bases[rng() % bases.size()] + (i % 3 ? 0 : d), b});
    if (i % 97 == 0) points.push_back({NAN, 0, 0});
    if (i % 89 == 0) points.push_back({INFINITY, 1, 1});
    if (i % 83 == 0) points.push_back({0, -INFINITY, 1});
  }
  expect_same_nodes(points, -1e300, 1e300);
  expect_same_nodes(points, -1, 1);  // most points far outside the table: clamped bins
}

TEST(RegistryIndex, TerrainGridColumnsShareBins) {
  // A grid whose columns each fill one bin: the case the index exists for.
  std::vector<vec> points;
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < 120; i++)
      for (int j = 0; j < 120; j++) points.push_back({double(i), double(j), std::sin(i * 0.1) * std::cos(j * 0.1)});
  expect_same_nodes(points, 0, 119);
}
