// The per-node normals of the four-way passes hold, bit for bit, what
// compute_normals_2 (corner-angle weighting) stores in the corners.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mesh_fixtures.h"
#include "smoothutil.h"

namespace {

// compute_normals_2 reads the reader's two arrays of every node; a pass
// that keeps the nodes' connections has replaced them with its own
// entries.  The same connections in the reader's form while it runs.
void compute_normals_2_on(tri* list) {
  struct arrays {
    node* n;
    tri** conn_tri;
    int* conn_corner;
    std::vector<tri*> tris;
    std::vector<int> corners;
  };
  std::vector<arrays> saved;
  for (node* n = node_head; n; n = n->next) {
    arrays a{n, n->conn_tri, n->conn_corner, {}, {}};
    for (int k = 0; k < n->num_conn_tris; k++) {
      a.tris.push_back(conn_tri_at(n, k));
      a.corners.push_back(conn_corner_at(n, k));
    }
    saved.push_back(std::move(a));
  }
  for (arrays& a : saved) {
    a.n->conn_tri = a.tris.data();
    a.n->conn_corner = a.corners.data();
  }
  compute_normals_2(list, WEIGHT_ANGLE);
  for (arrays& a : saved) {
    a.n->conn_tri = a.conn_tri;
    a.n->conn_corner = a.conn_corner;
  }
}

void expect_same_as_compute_normals_2(tri* list) {
  testing::internal::CaptureStderr();
  compute_node_normals();
  compute_normals_2_on(list);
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
    EXPECT_TRUE(same_bits(node_normal(v), conn_tri_at(v, 0)->normal[conn_corner_at(v, 0)]));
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
