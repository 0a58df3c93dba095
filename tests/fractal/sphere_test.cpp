// Sphere forcing, given and taken from the mesh.
#include <gtest/gtest.h>

#include <string>

#include "mesh_fixtures.h"

namespace {

// Moves every corner by the same vector, so that the origin and the mesh's mean differ and a test
// can tell which one the sphere is centred on.
std::vector<tri_corners> shifted_icosahedron(vec by) {
  std::vector<tri_corners> m = icosahedron();
  for (tri_corners& t : m) {
    for (vec& p : t) p = plus(p, by);
  }
  return m;
}

TEST(Sphere, GivenRadiusAfterEveryLevel) {
  for (int hex = 0; hex < 2; hex++) {
    tri* list = build_mesh(shifted_icosahedron(vec{3, -1, 2}));
    force_sphere = 1;
    sphere_rad = 2.5;
    use_hex_splitting = hex;
    testing::internal::CaptureStderr();
    for (int level = 0; level < 3; level++) {
      list = hex ? split_tri_hex(level, list) : split_tri_5(level, list);
      // Checked after each level, because the next split starts from these nodes.
      for (tri* t = list; t; t = t->next) {
        for (node* n : t->nodes) EXPECT_NEAR(length(n->loc), 2.5, 1e-12);
      }
    }
    finish_refinement(list);
    testing::internal::GetCapturedStderr();
    for (tri* t = list; t; t = t->next) {
      ASSERT_EQ(t->has_normals, 1);
      for (int k = 0; k < 3; k++) {
        vec p = t->nodes[k]->loc;
        EXPECT_NEAR(t->normal[k].x, p.x / 2.5, 1e-12);
        EXPECT_NEAR(t->normal[k].y, p.y / 2.5, 1e-12);
        EXPECT_NEAR(t->normal[k].z, p.z / 2.5, 1e-12);
      }
    }
  }
}

TEST(Sphere, FromTheMeshAroundItsMean) {
  tri* list = build_mesh(shifted_icosahedron(vec{10, 0, 0}));
  list->nodes[0]->loc.x += 0.5;  // one node sticks out
  node* far = list->nodes[0];
  vec far_before = far->loc;
  EXPECT_EQ(make_sphere(list), 12);
  // Twelve nodes enter the mean, so moving one by 0.5 shifts it by 0.5 / 12, about 0.042. The
  // expected radius is the distance from there to the displaced node, which therefore stays put
  // but for rounding.
  vec mean{10 + 0.5 / 12, 0, 0};
  double r = length(from(mean, far_before));
  EXPECT_TRUE(same_bits(far->loc, far_before) || length(from(far->loc, far_before)) < 1e-12);
  for (node* n = node_head; n; n = n->next) {
    EXPECT_NEAR(length(from(mean, n->loc)), r, 1e-12);
    EXPECT_EQ(n->index, 1);
  }
  sphere_corner_normals(list);
  vec p = list->nodes[1]->loc;
  EXPECT_NEAR(list->normal[1].x, p.x / length(p), 1e-15);  // away from the origin, not from the mean
}

TEST(Sphere, GivenRadiusReturnsZeroAndNodeAtTheCentreStays) {
  tri* list = build_mesh({{vec{0, 0, 0}, vec{1, 0, 0}, vec{0, 1, 0}}});
  sphere_rad = 2;
  // A given radius returns 0, not a node count. The corner at the origin has no direction to be
  // scaled along, while the two at distance 1 go out to 2.
  EXPECT_EQ(make_sphere(list), 0);
  EXPECT_EQ(list->nodes[0]->loc.x, 0);
  EXPECT_EQ(list->nodes[1]->loc.x, 2);
  EXPECT_EQ(list->nodes[2]->loc.y, 2);
}

TEST(Sphere, NodeSharedByManyTrianglesMovesOnce) {
  tri* list = build_mesh(icosahedron());
  sphere_rad = 1;
  make_sphere(list);
  sphere_corner_normals(list);
  for (node* n = node_head; n; n = n->next) {
    EXPECT_NEAR(length(n->loc), 1, 1e-15);
    // conn_tri[k] and conn_corner[k] together name one triangle corner using this node; comparing
    // bits demands the identical normal in all of them.
    for (int k = 0; k < n->num_conn_tris; k++) {
      EXPECT_TRUE(same_bits(n->conn_tri[k]->normal[n->conn_corner[k]], norm(n->loc)));
    }
  }
}

}  // namespace
