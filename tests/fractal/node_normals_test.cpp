// The per-node normals of the four-way passes hold, bit for bit, what
// compute_normals_2 (corner-angle weighting) stores in the corners.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh_fixtures.h"
#include "smoothutil.h"

namespace {

void expect_same_as_compute_normals_2(tri* list) {
  testing::internal::CaptureStderr();
  compute_node_normals();
  compute_normals_2(list, WEIGHT_ANGLE);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Computing normal vectors.\nComputing normal vectors.\n");
  int n = 0;
  for (tri* t = list; t; t = t->next, n++) {
    ASSERT_EQ(t->has_normals, 1);
    for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(same_bits(corner_normal(t, k), t->normal[k])) << "triangle " << n << " corner " << k;
    }
  }
  // A node move reads the normal of the node's first corner.
  for (node* v = node_head; v; v = v->next) {
    if (v->num_conn_tris == 0) continue;
    EXPECT_TRUE(same_bits(node_normal(v), v->conn_tri[0]->normal[v->conn_corner[0]]));
  }
}

TEST(NodeNormals, Icosahedron) { expect_same_as_compute_normals_2(build_mesh(icosahedron())); }

TEST(NodeNormals, RefinedRoughMesh) {
  tri* list = build_mesh(icosahedron());
  testing::internal::CaptureStderr();
  list = split_tri_5(0, list);
  list = split_tri_5(1, list);
  testing::internal::GetCapturedStderr();
  expect_same_as_compute_normals_2(list);
}

TEST(NodeNormals, DegenerateAndCancellingTriangles) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<std::vector<tri_corners>> meshes = {
      // a zero-area triangle next to a proper one
      {{vec{0, 0, 0}, vec{1, 0, 0}, vec{2, 0, 0}}, {vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}}},
      // a triangle whose corners are one node
      {{vec{0, 0, 0}, vec{0, 0, 0}, vec{0, 0, 0}}, {vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}}},
      // the same triangle both ways round: the normals cancel
      {{vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}}, {vec{0, 0, 0}, vec{0, 1, 0}, vec{1, 0, 0}}},
      // a position that is not a number
      {{vec{0, 0, 0}, vec{1, 0, 0}, vec{nan, 1, 0}}, {vec{1, 0, 0}, vec{1, 1, 0}, vec{nan, 1, 0}}},
  };
  for (const auto& m : meshes) expect_same_as_compute_normals_2(build_mesh(m));
}

}  // namespace
