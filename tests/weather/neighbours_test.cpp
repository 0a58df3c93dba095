// The neighbour lists of tarvoweather's build, which keeps no connection
// arrays: each node's neighbours in order of first appearance over its
// triangles in the order they were made, corners in order, as the
// connectivity build gathers them from its arrays.
#include <gtest/gtest.h>

#include <cmath>

#include "terrain.h"

namespace {

// The lists by that rule, spelt out: for every node (by number), its
// triangles in making order.
std::vector<std::vector<int>> expected_lists(tri* list, size_t nodes) {
  std::vector<tri*> made;
  for (tri* t = list; t; t = t->next) made.push_back(t);
  std::vector<std::vector<int>> lists(nodes);
  for (size_t m = made.size(); m-- > 0;) {
    for (int j = 0; j < 3; j++) {
      std::vector<int>& l = lists[size_t(made[m]->nodes[j]->index)];
      for (int k : {(j + 1) % 3, (j + 2) % 3}) {
        int n = made[m]->nodes[k]->index;
        bool present = false;
        for (int e : l) present = present || e == n;
        if (!present) l.push_back(n);
      }
    }
  }
  return lists;
}

void expect_lists(tri* list) {
  std::vector<node*> nodes = listed_nodes();
  std::vector<std::vector<int>> want = expected_lists(list, nodes.size());
  for (node* n : nodes) {
    ASSERT_EQ(n->num_conn_nodes, int(want[size_t(n->index)].size())) << "node " << n->index;
    for (int k = 0; k < n->num_conn_nodes; k++) ASSERT_EQ(n->conn_node[k]->index, want[size_t(n->index)][size_t(k)]);
  }
}

}  // namespace

TEST(WeatherNeighbours, TerrainsLargeEnoughForEveryThread) {
  // 20000 triangles, shuffled: the nodes' lists are shared out among the
  // threads by node number.
  expect_lists(build_mesh(random_terrain(NOISE, 101, 101, 0.1)));
}

TEST(WeatherNeighbours, LongListsAndRepeatedCalls) {
  // A fan of 60 triangles around one node (its list outgrows the scan),
  // with a degenerate triangle that names the centre twice; the lists are
  // gathered anew when asked again.
  std::vector<corners> tris;
  for (int i = 0; i < 60; i++) {
    double a = i * 0.1, b = (i + 1) * 0.1;
    tris.push_back({vec{0, 0, 0}, vec{std::cos(a), std::sin(a), 0}, vec{std::cos(b) * (i % 2 ? 2 : 1), std::sin(b), 0}});
  }
  tris.push_back({vec{0, 0, 0}, vec{3, 3, 0}, vec{0, 0, 0}});
  tri* list = build_mesh(tris);
  expect_lists(list);
  set_node_connectivity(list);
  expect_lists(list);
}

TEST(WeatherNeighbours, NodesNotNumberedOnceEach) {
  // Node numbers that are not 0 .. N-1 once each (no reader makes such) are
  // no help for sharing the nodes out: the lists come out the same.
  tri* list = build_mesh(random_terrain(VALLEY, 70, 70, 0.2));
  std::vector<node*> nodes = listed_nodes();
  std::vector<std::vector<int>> want = expected_lists(list, nodes.size());
  std::vector<int> numbers;
  for (node* n : nodes) numbers.push_back(n->index);
  for (node* n : nodes) n->index = n->index / 2;
  set_node_connectivity(list);
  for (size_t i = 0; i < nodes.size(); i++) nodes[i]->index = numbers[i];
  for (node* n : nodes) {
    ASSERT_EQ(n->num_conn_nodes, int(want[size_t(n->index)].size()));
    for (int k = 0; k < n->num_conn_nodes; k++) ASSERT_EQ(n->conn_node[k]->index, want[size_t(n->index)][size_t(k)]);
  }
}
