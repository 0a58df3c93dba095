// The shared vertices of the indexed formats.
#include <gtest/gtest.h>

#include "inout.h"
#include "test_files.h"

namespace {

// Three triangles over four nodes: a and b share the edge n1-n2.
struct mesh {
  node n[4];
  tri t[3];
  vec normals[3][3];
  tri* list;
  mesh() {
    for (int i = 0; i < 4; i++) n[i] = node{}, n[i].loc = vec{double(i), 0, 0};
    int corners[3][3] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 0}};
    for (int i = 0; i < 3; i++) {
      t[i] = tri{};
      for (int k = 0; k < 3; k++) t[i].nodes[k] = &n[corners[i][k]];
      t[i].normal = normals[i];
      t[i].next = i < 2 ? &t[i + 1] : nullptr;
    }
    list = &t[0];
  }
  void set_normal(int i, int k, vec v) {
    t[i].has_normals = 1;
    normals[i][k] = v;
  }
};

}  // namespace

TEST(VertexTable, OneVertexPerNodeInOrderOfFirstUse) {
  mesh m;
  vertex_table vt;
  build_vertex_table(m.list, false, &vt);
  ASSERT_EQ(vt.nodes.size(), 4u);
  EXPECT_EQ(vt.nodes[0], &m.n[0]);
  EXPECT_EQ(vt.nodes[3], &m.n[3]);
  std::vector<uint32_t> expect{0, 1, 2, 2, 1, 3, 3, 1, 0};
  EXPECT_EQ(vt.corners, expect);
  EXPECT_TRUE(vt.normals.empty());
}

TEST(VertexTable, SplitsANodeWhoseCornersDifferInNormal) {
  mesh m;
  vec up{0, 0, 1}, side{1, 0, 0}, negzero{-0.0, 0, 1};
  for (int i = 0; i < 3; i++)
    for (int k = 0; k < 3; k++) m.set_normal(i, k, up);
  m.set_normal(1, 1, side);     // node 1 in triangle 1: a second vertex
  m.set_normal(2, 1, negzero);  // differs from up only in the sign of zero
  vertex_table vt;
  build_vertex_table(m.list, true, &vt);
  std::vector<uint32_t> expect{0, 1, 2, 2, 3, 4, 4, 5, 0};
  EXPECT_EQ(vt.corners, expect);
  ASSERT_EQ(vt.nodes.size(), 6u);
  EXPECT_EQ(vt.nodes[3], &m.n[1]);
  EXPECT_EQ(vt.normals[3].x, 1.0);
  EXPECT_EQ(vt.nodes[5], &m.n[1]);
  EXPECT_TRUE(std::signbit(vt.normals[5].x));
}

TEST(VertexTable, ATriangleWithoutNormalsUsesTheZeroNormal) {
  mesh m;
  vec up{0, 0, 1};
  for (int k = 0; k < 3; k++) m.set_normal(0, k, up);
  vertex_table vt;
  build_vertex_table(m.list, true, &vt);
  // Triangle 1 has no normals: nodes 2 and 1 get vertices of their own.
  std::vector<uint32_t> expect{0, 1, 2, 3, 4, 5, 5, 4, 6};
  EXPECT_EQ(vt.corners, expect);
  EXPECT_EQ(vt.normals[3].z, 0.0);
}

TEST(VertexTable, EmptyList) {
  vertex_table vt;
  build_vertex_table(nullptr, true, &vt);
  EXPECT_TRUE(vt.nodes.empty());
  EXPECT_TRUE(vt.corners.empty());
}
