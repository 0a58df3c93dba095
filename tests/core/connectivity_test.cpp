// Neighbour links, neighbour nodes and orientation repair.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Every reader attaches a triangle to its corners' nodes as it makes it, so
// a node's triangle list runs in the order the triangles were made (the
// reverse of the list), and the uses of one triangle (a triangle with two
// corners on one node) come together.  The smoothing code of the simple
// build finds the same lists from the triangle list alone.
TEST(NodeTriangleLists, FollowTheOrderTheTrianglesWereMade) {
  const std::string raw =
      "0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n0 0 0 0 0 0 1 1 0\n1 1 0 2 1 0 1 2 0\n0 1 0 1 1 0 1 1 0\n"
      "# a comment\n2 1 0 1 0 0 1 1 0\n0 0 0 1 0 0 0 1 0\n";
  const std::string tin = "n 0 0 1 0 0 1 0 0 1\nt 0 0 0 1 0 0 0 1 0\nt 1 0 0 1 1 0 0 1 0\nt 0 0 0 0 0 0 1 1 0\n"
                          "t 1 1 0 2 1 0 1 2 0\n";
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 1 0\nvn 0 0 1\n"
      "f 1 2 3\nf 2 5 3\nf 1 1 3\nf 1 3 4\nf 3//1 2//1 5//1\nf 4 3 3\n";
  const std::string msh =
      "$NOD\n5\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n5 2 1 0\n$ENDNOD\n$ELM\n5\n"
      "1 2 0 0 3 1 2 3\n2 2 0 0 3 1 3 4\n3 2 0 0 3 2 2 5\n4 2 0 0 3 3 5 2\n5 2 0 0 3 4 1 3\n$ENDELM\n";
  const struct {
    const std::string* text;
    const char* extension;
    int reverse;
  } files[] = {{&raw, "raw", 0}, {&tin, "tin", 0}, {&obj, "obj", 0}, {&obj, "obj", 1}, {&msh, "msh", 0}};
  for (const auto& f : files) {
    std::string name = scratch_file(*f.text, f.extension);
    reset_store();
    testing::internal::CaptureStderr();
    std::vector<tri*> made = as_vector(read_input(name.c_str(), f.reverse));
    testing::internal::GetCapturedStderr();
    std::reverse(made.begin(), made.end());
    ASSERT_GT(made.size(), 3u) << f.extension;
    for (node* v = node_head; v; v = v->next) {
      // (position in the making order, corner) of every use, as attached
      // and as found from the triangles.
      std::vector<std::pair<size_t, int>> attached, found;
      for (int k = 0; k < v->num_conn_tris; k++) {
        size_t at = size_t(std::find(made.begin(), made.end(), v->conn_tri[k]) - made.begin());
        attached.push_back({at, v->conn_corner[k]});
      }
      for (size_t at = 0; at < made.size(); at++)
        for (int c = 0; c < 3; c++)
          if (made[at]->nodes[c] == v) found.push_back({at, c});
      for (size_t k = 1; k < attached.size(); k++) EXPECT_LE(attached[k - 1].first, attached[k].first) << f.extension;
      std::sort(attached.begin(), attached.end());
      EXPECT_EQ(attached, found) << f.extension << " reverse " << f.reverse;
    }
  }
}
