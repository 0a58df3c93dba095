// Neighbour links, neighbour nodes and orientation repair.
#include <gtest/gtest.h>

#include <string>

#include "inout.h"
#include "test_files.h"

namespace {

std::vector<tri*> read_raw(const std::string& text) {
  std::string name = scratch_file(text, "raw");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_input(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  return as_vector(list);
}

node* node_at(double x, double y, double z) {
  for (node* n = node_head; n; n = n->next)
    if (n->loc.x == x && n->loc.y == y && n->loc.z == z) return n;
  return nullptr;
}

const char* octahedron =
    "1 0 0 0 1 0 0 0 1\n0 1 0 -1 0 0 0 0 1\n-1 0 0 0 -1 0 0 0 1\n0 -1 0 1 0 0 0 0 1\n"
    "0 1 0 1 0 0 0 0 -1\n-1 0 0 0 1 0 0 0 -1\n0 -1 0 -1 0 0 0 0 -1\n1 0 0 0 -1 0 0 0 -1\n";

}  // namespace

TEST(Adjacency, OnlyConsistentNeighboursAreLinked) {
  std::vector<tri*> t = read_raw("0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n");
  // Edge 1 of the first (1,0,0)-(0,1,0) is edge 2 of the second, run the other way.
  EXPECT_EQ(t[1]->adj[1], t[0]);
  EXPECT_EQ(t[0]->adj[2], t[1]);
  EXPECT_EQ(t[1]->adj[0], nullptr);
  t = read_raw("0 0 0 1 0 0 0 1 0\n0 1 0 1 1 0 1 0 0\n");
  for (tri* u : t)
    for (tri* a : u->adj) EXPECT_EQ(a, nullptr);
}

TEST(Adjacency, ClosedMeshIsFullyLinkedAndConsistent) {
  std::vector<tri*> t = read_raw(octahedron);
  ASSERT_EQ(t.size(), 8u);
  for (tri* u : t)
    for (tri* a : u->adj) EXPECT_NE(a, nullptr);
  EXPECT_EQ(fix_orientation(), 0);
}

TEST(NeighbourNodes, GridInteriorHasSixAndTriangleCornerTwo) {
  std::string grid;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      auto p = [](int x, int y) { return std::to_string(x) + " " + std::to_string(y) + " 0 "; };
      grid += p(i, j) + p(i + 1, j) + p(i + 1, j + 1) + "\n" + p(i, j) + p(i + 1, j + 1) + p(i, j + 1) + "\n";
    }
  read_raw(grid);
  testing::internal::CaptureStderr();
  set_node_connectivity();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Setting up node connectivity data...\n");
  EXPECT_EQ(node_at(1, 1, 0)->num_conn_nodes, 6);
  EXPECT_EQ(node_at(0, 0, 0)->num_conn_nodes, 3);
  read_raw("0 0 0 1 0 0 0 1 0\n");
  set_node_connectivity();
  node* c = node_at(1, 0, 0);
  ASSERT_EQ(c->num_conn_nodes, 2);
  EXPECT_EQ(c->conn_node[0], node_at(0, 1, 0));  // corner +1 first, then corner +2
  EXPECT_EQ(c->conn_node[1], node_at(0, 0, 0));
}

TEST(NeighbourNodes, LargeFansKeepEveryNeighbour) {
  // A fan of 64 triangles around one apex: 64 neighbours, none dropped.
  std::string fan;
  for (int i = 0; i < 64; i++)
    fan += "0 0 1 " + std::to_string(i) + " 0 0 " + std::to_string(i + 1) + " 0 0\n";
  read_raw(fan);
  set_node_connectivity();
  EXPECT_EQ(node_at(0, 0, 1)->num_conn_nodes, 65);
  EXPECT_EQ(node_at(5, 0, 0)->num_conn_nodes, 3);
}

TEST(Orientation, FlipTwiceRestores) {
  std::vector<tri*> t = read_raw("0 0 0 1 0 0 0 1 0\n");
  node* n1 = t[0]->nodes[1];
  node* n2 = t[0]->nodes[2];
  flip_tri(t[0]);
  EXPECT_EQ(t[0]->nodes[1], n2);
  EXPECT_EQ(n2->conn_corner[0], 1);
  EXPECT_EQ(n1->conn_corner[0], 2);
  flip_tri(t[0]);
  EXPECT_EQ(t[0]->nodes[1], n1);
  EXPECT_EQ(n1->conn_corner[0], 1);
  EXPECT_EQ(n2->conn_corner[0], 2);
}

TEST(Orientation, MajorityVoteRepairsAReversedTriangle) {
  // Four triangles around (0,0,0); the third one is reversed.
  std::vector<tri*> t = read_raw(
      "0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 -1 0 0\n0 0 0 0 -1 0 -1 0 0\n0 0 0 0 -1 0 1 0 0\n");
  EXPECT_GE(fix_orientation(), 1);
  for (tri* u : t) EXPECT_GT(find_tri_normal(u).z, 0);
}

TEST(Orientation, LargeFansAreRepaired) {
  std::string fan;
  for (int i = 0; i < 40; i++) {
    std::string a = std::to_string(i) + " 0 0 ", b = std::to_string(i + 1) + " 0 0 ";
    fan += "0 0 1 " + (i == 7 ? b + a : a + b) + "\n";
  }
  std::vector<tri*> t = read_raw(fan);
  fix_orientation();
  double sign = find_tri_normal(t[0]).y;
  for (tri* u : t) EXPECT_EQ(find_tri_normal(u).y, sign);
}
