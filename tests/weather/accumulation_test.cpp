// The flow accumulation against the literal chain walk: every total must be
// the same to the last bit, on random forests and on random terrains as they
// change under basin filling and erosion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "erodeutil.h"
#include "terrain.h"

namespace {

// The accumulation as the model states it: for each node in list order with
// direct inflow, add that inflow to every node of its chain.
std::vector<double> walk_chains(const std::vector<int>& down, const std::vector<double>& direct) {
  std::vector<double> total = direct;
  for (size_t i = 0; i < down.size(); i++) {
    if (!(direct[i] > 0)) continue;
    for (int w = down[i]; w >= 0; w = down[w]) total[w] += direct[i];
  }
  return total;
}

// The same sums in another order: each node hands what reached it from
// above, plus its own inflow, to its downstream node.  Used only to show
// that the order shows in the bits.
std::vector<double> add_up_the_tree(const std::vector<int>& down, const std::vector<double>& direct) {
  size_t n = down.size();
  std::vector<double> above(n, 0.0);
  std::vector<int> pending(n, 0), ready;
  for (size_t i = 0; i < n; i++) {
    if (down[i] >= 0) pending[down[i]]++;
  }
  for (size_t i = 0; i < n; i++) {
    if (pending[i] == 0) ready.push_back(int(i));
  }
  while (!ready.empty()) {
    int v = ready.back();
    ready.pop_back();
    if (down[v] < 0) continue;
    above[down[v]] += (direct[v] > 0 ? direct[v] : 0) + above[v];
    if (--pending[down[v]] == 0) ready.push_back(down[v]);
  }
  std::vector<double> total(n);
  for (size_t i = 0; i < n; i++) total[i] = direct[i] + above[i];
  return total;
}

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t count_bit_differences(const std::vector<double>& a, const std::vector<double>& b) {
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); i++) differ += !same_bits(a[i], b[i]);
  return differ;
}

// Inflows of widely mixed magnitudes, with some zero and negative ones
// (which start no walk).
double random_inflow() {
  double u = random_unit();
  if (u < 0.1) return 0;
  if (u < 0.15) return -random_unit();
  return std::ldexp(0.5 + random_unit(), int(random_unit() * 40) - 20);
}

// A random forest on n nodes: nodes get distinct random heights and each
// links to a random lower node (or, in `chain` mode, mostly to the node just
// below it, which gives long chains), or, a share `roots` of them, to none.
std::vector<int> random_forest(int n, bool chain, double roots = 0.05) {
  std::vector<int> order(n);
  for (int i = 0; i < n; i++) order[i] = i;
  for (int i = n; i > 1; i--) std::swap(order[i - 1], order[size_t(random_unit() * i)]);
  std::vector<int> down(n, -1);
  for (int k = 1; k < n; k++) {
    double u = random_unit();
    if (u < roots) continue;  // a root
    int lower = chain && u < 0.9 ? k - 1 : int(random_unit() * k);
    down[order[k]] = order[lower];
  }
  return down;
}

TEST(AccumulateFlow, MatchesTheChainWalkOnRandomForests) {
  tarvo_srand(11);
  size_t order_shows = 0;
  for (int round = 0; round < 60; round++) {
    int n = 1 + int(random_unit() * (round < 30 ? 40 : 3000));
    std::vector<int> down = random_forest(n, round % 2 == 1);
    std::vector<double> direct(n);
    for (double& d : direct) d = random_inflow();
    std::vector<double> total(n);
    accumulate_flow(n, down.data(), direct.data(), total.data());
    std::vector<double> want = walk_chains(down, direct);
    ASSERT_EQ(count_bit_differences(total, want), 0u) << "round " << round << ", " << n << " nodes";
    order_shows += count_bit_differences(add_up_the_tree(down, direct), want);
  }
  // Summing in another order changes bits on these inputs, so the equality
  // above is a real test of the order.
  EXPECT_GT(order_shows, 100u);
}

// Forests large enough to be shared out among the threads: many small trees,
// a few large ones that reach over several ranges of places, and one tree.
TEST(AccumulateFlow, MatchesTheChainWalkOnLargeForests) {
  tarvo_srand(12);
  const double roots[] = {0.05, 0.0002, 0.0};
  for (int round = 0; round < 6; round++) {
    int n = 20000 + int(random_unit() * 30000);
    std::vector<int> down = random_forest(n, round % 2 == 1, roots[round / 2]);
    std::vector<double> direct(n);
    for (double& d : direct) d = random_inflow();
    std::vector<double> total(n);
    accumulate_flow(n, down.data(), direct.data(), total.data());
    ASSERT_EQ(count_bit_differences(total, walk_chains(down, direct)), 0u) << "round " << round << ", " << n << " nodes";
  }
}

TEST(AccumulateFlow, EmptyAndSingleNode) {
  accumulate_flow(0, nullptr, nullptr, nullptr);
  int down = -1;
  double direct = 2.5, total = 0;
  accumulate_flow(1, &down, &direct, &total);
  EXPECT_EQ(total, 2.5);
}

// find_flow as the model states it, computed beside the node records.
struct literal_flow {
  std::vector<node*> downstream;
  std::vector<double> total, direct;
};

literal_flow literal_find_flow(tri* list) {
  std::vector<node*> nodes = listed_nodes();
  std::unordered_map<node*, size_t> number;
  for (size_t i = 0; i < nodes.size(); i++) number[nodes[i]] = i;
  literal_flow f;
  f.total.assign(nodes.size(), 0.0);
  vec up = norm(vec{0, 0, 1});
  for (tri* t = list; t; t = t->next) {
    node* low = t->nodes[0];
    if (t->nodes[1]->loc.z < low->loc.z) low = t->nodes[1];
    if (t->nodes[2]->loc.z < low->loc.z) low = t->nodes[2];
    double rain = find_area(t) * dot(find_tri_normal(t), up);
    if (rain >= 0) f.total[number[low]] += rain;
  }
  for (node* v : nodes) {
    node* d = v->conn_node[0];
    for (int k = 1; k < v->num_conn_nodes; k++) {
      if (v->conn_node[k]->loc.z < d->loc.z) d = v->conn_node[k];
    }
    f.downstream.push_back(v->loc.z > d->loc.z ? d : nullptr);
  }
  f.direct = f.total;
  for (size_t i = 0; i < nodes.size(); i++) {
    if (!(f.direct[i] > 0)) continue;
    for (node* w = f.downstream[i]; w; w = f.downstream[number[w]]) f.total[number[w]] += f.direct[i];
  }
  return f;
}

// Compares find_flow with the literal model after every pass of basin
// filling and every erosion step, as the program runs them.
void check_terrain(terrain_kind kind, int nx, int ny, double down_share, int passes) {
  tri* list = build_mesh(random_terrain(kind, nx, ny, down_share));
  std::vector<node*> nodes = listed_nodes();
  for (int pass = 0; pass < passes; pass++) {
    literal_flow want = literal_find_flow(list);
    find_flow(list);
    for (size_t i = 0; i < nodes.size(); i++) {
      ASSERT_EQ(nodes[i]->downstream, want.downstream[i]) << "pass " << pass << " node " << i;
      ASSERT_TRUE(same_bits(nodes[i]->total_flow, want.total[i])) << "pass " << pass << " node " << i;
      ASSERT_TRUE(same_bits(direct_inflow(nodes[i]), want.direct[i])) << "pass " << pass << " node " << i;
    }
    fill_basins();
    if (pass % 4 == 3) {
      find_flow(list);
      erode_surface(list, 0.001);
    }
  }
}

TEST(FindFlow, MatchesTheLiteralModelOnRandomTerrains) {
  tarvo_srand(5);
  check_terrain(NOISE, 12, 9, 0.0, 40);
  check_terrain(LEVELS, 10, 10, 0.1, 20);
  check_terrain(VALLEY, 90, 40, 0.0, 30);
  check_terrain(VALLEY, 200, 60, 0.05, 6);
  check_terrain(FLAT, 6, 5, 0.0, 10);
  check_terrain(NOISE, 8, 8, 1.0, 5);
}

TEST(FindDownstream, GivesTheLinksOfFindFlow) {
  tarvo_srand(3);
  tri* list = build_mesh(random_terrain(NOISE, 15, 15, 0.0));
  std::vector<node*> nodes = listed_nodes();
  for (int pass = 0; pass < 5; pass++) {
    find_flow(list);
    std::vector<node*> links;
    for (node* n : nodes) links.push_back(n->downstream);
    for (node* n : nodes) n->downstream = n;  // stale
    find_downstream();
    for (size_t i = 0; i < nodes.size(); i++) ASSERT_EQ(nodes[i]->downstream, links[i]);
    fill_basins();
  }
}

}  // namespace
