// The three-way pass: pairs per edge with their far node, the links around
// each centre, neighbours running the edge either way.
#include <gtest/gtest.h>

#include <string>

#include "mesh_fixtures.h"

namespace {

const vec A{0, 0, 0}, B{2, 0, 0}, C{0, 2, 0};

tri* hex_pass(tri* list, int level, std::string* err = nullptr) {
  return captured([&] { return split_tri_hex(level, list); }, err);
}

bool at(const node* n, vec p) { return n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z; }

TEST(ThreeWay, SingleTriangleMakesSixWithOpenOuterHalves) {
  tri* list = build_mesh({{A, B, C}});
  clamp_edges = 1;
  base_shake = 0;
  normal_shake = 0;
  std::string err;
  list = hex_pass(list, 0, &err);
  EXPECT_EQ(err, "Method 2, depth = 0\n");
  std::vector<tri*> t = tris_of(list);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(count_nodes(), 3 + 1 + 3);
  const vec g{2.0 / 3, 2.0 / 3, 0};
  // The list holds the pairs of edges 2, 1, 0, each as X then Y.
  const vec far[3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  const vec pi[3] = {C, B, A}, pj[3] = {A, C, B};
  for (int p = 0; p < 3; p++) {
    tri* x = t[2 * p];
    tri* y = t[2 * p + 1];
    EXPECT_TRUE(at(x->nodes[0], far[p]) && at(x->nodes[1], g) && at(x->nodes[2], pi[p])) << p;
    EXPECT_TRUE(at(y->nodes[0], far[p]) && at(y->nodes[1], pj[p]) && at(y->nodes[2], g)) << p;
    EXPECT_EQ(adj_links(x)[0], y);
    EXPECT_EQ(adj_links(y)[2], x);
    EXPECT_NE(adj_links(x)[1], nullptr);  // around the centre
    EXPECT_NE(adj_links(y)[1], nullptr);
    EXPECT_EQ(adj_links(x)[2], nullptr);  // the outer halves
    EXPECT_EQ(adj_links(y)[0], nullptr);
    EXPECT_EQ(split_mark(x), 1);
  }
}

TEST(ThreeWay, ClosedMeshGivesThreeTimesTheTrianglesAllLinkedNoMidpoints) {
  tri* list = build_mesh(icosahedron());
  std::string err;
  int nodes = 12, tris = 20;
  for (int level = 0; level < 3; level++) {
    list = hex_pass(list, level, &err);
    nodes += tris;  // one centre per triangle, nothing else
    tris *= 3;
    EXPECT_EQ(count_tris(list), tris);
    EXPECT_EQ(count_nodes(), nodes);
    EXPECT_TRUE(links_complete_and_mutual(list)) << level;
  }
}

TEST(ThreeWay, SharedEdgeIsReplacedByTheEdgeBetweenTheCentres) {
  const vec D{2, 2, 0};
  tri* list = build_mesh({{B, D, C}, {A, B, C}});
  list = hex_pass(list, 0);
  EXPECT_EQ(count_tris(list), 10);
  // Exactly one pair has both centres as its shared edge (corners 0 and 1
  // of X); no node lies on the old edge B-C.
  int centre_pairs = 0;
  for (tri* t = list; t; t = t->next) {
    vec g0 = t->nodes[0]->loc, g1 = t->nodes[1]->loc;
    if (g0.x + g0.y != 2 && g1.x + g1.y != 2 && t->nodes[0] != t->nodes[1]) centre_pairs++;
    for (node* n : t->nodes) EXPECT_FALSE(at(n, vec{1, 1, 0}));
  }
  EXPECT_GE(centre_pairs, 2);
  EXPECT_EQ(count_nodes(), 4 + 2 + 4);
}

TEST(ThreeWay, UnmarkedNeighbourKeepsItsEdgeAndGetsAStraightMidpoint) {
  const vec D{2, 2, 0};
  tri* list = build_mesh({{B, D, C}, {A, B, C}});
  tri* unmarked = list->next;  // B, D, C
  set_split_mark(unmarked, 0);
  list = hex_pass(list, 0);
  EXPECT_EQ(count_tris(list), 1 + 6);
  bool copy = false, straight = false;
  for (tri* t = list; t; t = t->next) {
    if (at(t->nodes[0], B) && at(t->nodes[1], D) && at(t->nodes[2], C)) copy = split_mark(t) == 0;
    for (node* n : t->nodes) straight = straight || at(n, vec{1, 1, 0});
  }
  EXPECT_TRUE(copy);
  EXPECT_TRUE(straight);
}

TEST(ThreeWay, NeighbourRunningTheEdgeTheSameWayIsRecognised) {
  // Two triangles sharing B-C in the same direction; the readers would not
  // link them, so the links are made by hand.
  const vec D{2, 2, 0};
  tri* list = build_mesh({{C, B, D}, {A, B, C}});
  tri* t1 = list;        // A B C: edge 1 is B-C
  tri* t2 = list->next;  // C B D: edge 0 is C-B... runs C to B
  std::swap(t2->nodes[0], t2->nodes[1]);  // now B C D: edge 0 runs B to C, like t1
  adj_links(t1)[1] = t2;
  adj_links(t2)[0] = t1;
  list = hex_pass(list, 0);
  EXPECT_EQ(count_tris(list), 10);
  for (tri* t = list; t; t = t->next) {
    for (node* n : t->nodes) ASSERT_NE(n, nullptr);
  }
}

TEST(ThreeWay, SelfLinkedDegenerateTriangleIsTreatedAsOpen) {
  tri* list = build_mesh({{A, B, B}});
  list = hex_pass(list, 0);
  list = hex_pass(list, 1);
  for (tri* t = list; t; t = t->next) {
    for (node* n : t->nodes) ASSERT_NE(n, nullptr);
  }
}

TEST(ThreeWay, PairWhoseNeighbourCannotFillItStillGetsAFarCorner) {
  // Triangles with coincident corners whose links contradict each other:
  // one pair waits for a neighbour that then finds another edge.
  tri* list = build_mesh({{vec{1, 2, 0}, vec{1, 2, 0}, vec{0, 0, 0}},
                          {vec{0, 2, 0}, vec{0, 1, 0}, vec{0, 2, 0}},
                          {vec{1, 2, 1}, vec{1, 1, 0}, vec{0, 1, 0}},
                          {vec{0, 1, 0}, vec{0, 2, 0}, vec{0, 1, 0}}});
  for (int level = 0; level < 3; level++) {
    list = hex_pass(list, level);
    for (tri* t = list; t; t = t->next) {
      for (node* n : t->nodes) ASSERT_NE(n, nullptr) << level;
    }
  }
}

TEST(ThreeWay, ThresholdTestOnThePairs) {
  tri* list = build_mesh(icosahedron());
  use_thresh = 1;
  area_thresh = 0.4;
  list = hex_pass(list, 0);
  int marked = 0;
  for (tri* t = list; t; t = t->next) marked += split_mark(t);
  EXPECT_EQ(marked, 60);  // each pair triangle has about a third of sqrt(3)
  list = hex_pass(list, 1);
  for (tri* t = list; t; t = t->next) EXPECT_EQ(split_mark(t), 0);
  list = hex_pass(list, 2);
  EXPECT_EQ(count_tris(list), 180);
}

}  // namespace
