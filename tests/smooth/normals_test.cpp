// Node and corner normals, and growth along them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inout.h"
#include "list_index.h"
#include "smooth_fixtures.h"
#include "smoothutil.h"
#include "test_files.h"

namespace {

// The unit cube, two triangles per face. A face's diagonal gives some of its corners two triangles
// and others one, which makes the weighting matter.
const char* cube =
    "0 0 0 0 0 1 0 1 1\n0 0 0 0 1 1 0 1 0\n1 0 0 1 1 0 1 1 1\n1 0 0 1 1 1 1 0 1\n"
    "0 0 0 1 0 0 1 0 1\n0 0 0 1 0 1 0 0 1\n0 1 0 0 1 1 1 1 1\n0 1 0 1 1 1 1 1 0\n"
    "0 0 0 0 1 0 1 1 0\n0 0 0 1 1 0 1 0 0\n0 0 1 1 0 1 1 1 1\n0 0 1 1 1 1 0 1 1\n";

// A unit square in the plane z = 0, wound so that both triangles have the normal (0, 0, 1).
const char* square = "0 0 0 1 0 0 1 1 0\n0 0 0 1 1 0 0 1 0\n";

void quiet_normals_3(tri* list, int weighting, int sharp, double angle) {
  testing::internal::CaptureStderr();
  compute_normals_3(list, weighting, sharp, angle);
  testing::internal::GetCapturedStderr();
}

void quiet_normals_2(tri* list, int weighting) {
  testing::internal::CaptureStderr();
  compute_normals_2(list, weighting);
  testing::internal::GetCapturedStderr();
}

// Compares by value, so 0 and -0 count as equal and a NaN matches nothing, not even itself.
// same_bits is the stricter test.
bool same(vec a, vec b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

// The node-by-node forms give the bytes of the written algorithms, on a
// mesh with holes, reversed, degenerate and doubled triangles and a big fan,
// small and spanning many chunks of the parallel loops.
TEST(Normals, MatchTheLiteralAlgorithm) {
  for (int level : {2, 5}) {
    tri* list = read_mesh(awkward_raw(level));
    // First on triangles that have no normal entries yet.
    quiet_normals_3(list, WEIGHT_ANGLE, 1, 30);
    // The model writes into the same triangle entries, so the result must be copied out before the
    // model runs.
    std::vector<vec> got = corner_normals(list);
    model_normals_3(list, WEIGHT_ANGLE, 1, 30);
    EXPECT_TRUE(same_bits(got, corner_normals(list))) << "level " << level << ", fresh triangles";
    for (int weighting : {1, 2, 3}) {
      // Here the model runs first and the library second; both overwrite the corner normals, and
      // neither may depend on what was there before.
      model_normals_2(weighting);
      std::vector<vec> want = corner_normals(list);
      quiet_normals_2(list, weighting);
      EXPECT_TRUE(same_bits(corner_normals(list), want)) << "level " << level << ", compute_normals_2 mode " << weighting;
      for (int sharp : {0, 1}) {
        for (double angle : {0.0, 30.0, 45.0, 90.0, 180.0}) {
          model_normals_3(list, weighting, sharp, angle);
          want = corner_normals(list);
          quiet_normals_3(list, weighting, sharp, angle);
          EXPECT_TRUE(same_bits(corner_normals(list), want)) << "level " << level << ", compute_normals_3 mode "
                                                             << weighting << " sharp " << sharp << " angle " << angle;
          // The flags are checked separately because corner_normals shows a triangle without
          // normals only as zero vectors.
          for (int flag : normal_flags(list)) EXPECT_EQ(flag, 1);
        }
      }
    }
  }
}

// With angle weights each of the three faces at a corner contributes 90 degrees in all, either as
// one right angle or as two angles of 45. The sum thus has equal parts along the three axes, and
// its unit vector has components of size 1 / sqrt(3), whichever way the faces are cut.
TEST(Normals, CubeCornersPointAlongTheBodyDiagonals) {
  tri* list = read_mesh(cube);
  quiet_normals_3(list, WEIGHT_ANGLE, 0, 45);
  const double d = 1 / std::sqrt(3.0);
  for (tri* t = list; t; t = t->next) {
    for (int c = 0; c < 3; c++) {
      vec p = t->nodes[c]->loc;
      vec n = t->normal[c];
      // Outward: the triangles run counter-clockwise seen from outside.
      EXPECT_NEAR(n.x, p.x == 0 ? -d : d, 1e-15);
      EXPECT_NEAR(n.y, p.y == 0 ? -d : d, 1e-15);
      EXPECT_NEAR(n.z, p.z == 0 ? -d : d, 1e-15);
    }
  }
  // compute_normals_2 gives the same node normals.
  std::vector<vec> three = corner_normals(list);
  // The comparison is bitwise, so without the sharp-edge test both functions must also add up the
  // triangles in the same order.
  quiet_normals_2(list, WEIGHT_ANGLE);
  EXPECT_TRUE(same_bits(corner_normals(list), three));
}

TEST(Normals, SharpCubeEdgesGiveFaceNormals) {
  tri* list = read_mesh(cube);
  // 90 degrees still splits: cos 90 is about 6e-17, above the faces' dot 0.
  for (double angle : {0.0, 45.0, 90.0}) {
    // Only the two triangles of one face may be summed at a corner; they share a normal, so the
    // result is that face's normal exactly.
    quiet_normals_3(list, WEIGHT_ANGLE, 1, angle);
    for (tri* t = list; t; t = t->next)
      for (int c = 0; c < 3; c++) EXPECT_TRUE(same(t->normal[c], find_tri_normal(t))) << angle;
  }
  // Beyond 90 degrees every face at a corner counts again.
  quiet_normals_3(list, WEIGHT_ANGLE, 1, 91);
  // The cosine of 91 degrees is about -0.017, below the dot product 0 of neighbouring faces, so
  // they join the sum again. Squaring the component makes the check independent of which cube
  // corner comes first in the list.
  EXPECT_NEAR(list->normal[0].x * list->normal[0].x, 1.0 / 3, 1e-15);
}

// Weights only scale equal normals here, so the unit result must be exactly (0, 0, 1) whatever the
// weighting, with no rounding left over.
TEST(Normals, FlatSquareHasThePlaneNormalInEveryMode) {
  tri* list = read_mesh(square);
  for (int weighting : {1, 2, 3}) {
    quiet_normals_2(list, weighting);
    for (tri* t = list; t; t = t->next)
      for (int c = 0; c < 3; c++) EXPECT_TRUE(same(t->normal[c], vec{0, 0, 1}));
    quiet_normals_3(list, weighting, 1, 10);
    for (tri* t = list; t; t = t->next)
      for (int c = 0; c < 3; c++) EXPECT_TRUE(same(t->normal[c], vec{0, 0, 1}));
  }
}

// A triangle without area adds nothing to a sum.  Its own normal is not a
// number, so with the sharp-edge test no other triangle counts for its
// corners and they get that normal; without the test they get the node's.
TEST(Normals, DegenerateTrianglesAddNothing) {
  // The first added triangle has three distinct points on one line, the second has two corners at
  // the same point. Both have zero area, but they reach that case in different ways.
  std::string raw = std::string(square) + "0 0 0 1 0 0 2 0 0\n" + "1 1 0 1 1 0 0 1 0\n";
  tri* list = read_mesh(raw);
  auto degenerate = [](const tri* t) { return find_area(t) == 0; };
  for (int weighting : {1, 2, 3}) {
    for (int sharp : {0, 1}) {
      quiet_normals_3(list, weighting, sharp, 30);
      for (tri* t = list; t; t = t->next) {
        for (int c = 0; c < 3; c++) {
          node* v = t->nodes[c];
          if (v->loc.x == 2) continue;  // only in the degenerate triangle
          // The NaN normal fails the comparison with the angle limit, and the triangle itself has
          // no area to contribute, so the sum stays empty and the fallback is the NaN normal.
          if (degenerate(t) && sharp) {
            EXPECT_TRUE(std::isnan(t->normal[c].x)) << weighting;
          } else {
            EXPECT_TRUE(same(t->normal[c], vec{0, 0, 1})) << weighting << " " << sharp;
          }
        }
      }
    }
    // This function has no sharp-edge test, so the degenerate triangles too receive the normal of
    // the shared node.
    quiet_normals_2(list, weighting);
    for (tri* t = list; t; t = t->next) {
      for (int c = 0; c < 3; c++) {
        if (t->nodes[c]->loc.x == 2) continue;
        EXPECT_TRUE(same(t->normal[c], vec{0, 0, 1}));
      }
    }
  }
}

// Opposed normals that cancel leave each corner its own triangle's normal.
TEST(Normals, CancellingSumsFallBackToTheOwnTriangle) {
  // The same three points wound both ways. Without the sharp-edge test the two normals sum to zero
  // and the fallback applies. With it, the cosine of 200 degrees is about -0.94, above the dot
  // product -1, so the opposed triangle is left out and only the corner's own triangle counts.
  tri* list = read_mesh("0 0 0 1 0 0 0 1 0\n0 0 0 0 1 0 1 0 0\n");
  for (int sharp : {0, 1}) {
    quiet_normals_3(list, WEIGHT_ANGLE, sharp, 200);
    for (tri* t = list; t; t = t->next)
      for (int c = 0; c < 3; c++) EXPECT_TRUE(same(t->normal[c], find_tri_normal(t)));
  }
  quiet_normals_2(list, WEIGHT_ANGLE);
  for (tri* t = list; t; t = t->next)
    for (int c = 0; c < 3; c++) EXPECT_TRUE(same(t->normal[c], find_tri_normal(t)));
}

// The mesh is nearly a unit sphere about the origin, so a node's position is close to its outward
// unit normal and their dot product is close to 1. Normals with the wrong sign would give about
// -1.
TEST(Normals, ClosedMeshNormalsFollowTheCornerOrder) {
  tri* list = read_mesh(icosphere_raw(2, 0.02));
  quiet_normals_2(list, WEIGHT_ANGLE);
  for (tri* t = list; t; t = t->next)
    for (int c = 0; c < 3; c++) EXPECT_GT(dot(t->normal[c], t->nodes[c]->loc), 0.9);
}

// Both normal functions print the same line, so the captured text also fixes the order and number
// of messages.
TEST(Normals, Messages) {
  tri* list = read_mesh(square);
  testing::internal::CaptureStderr();
  compute_normals_2(list, WEIGHT_ANGLE);
  compute_normals_3(list, WEIGHT_ANGLE, 1, 45);
  grow_surface_along_normal(list, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Computing normal vectors.\nComputing normal vectors.\nGrowing boundary...\n");
}

// The tolerance is needed because a node normal averages flat triangles and need not point exactly
// along the radius.
TEST(Grow, UnitSphereGrowsToRadiusOneAndAHalf) {
  tri* list = read_mesh(icosphere_raw(3, 0));
  quiet_normals_2(list, WEIGHT_ANGLE);
  testing::internal::CaptureStderr();
  grow_surface_along_normal(list, 0.5);
  testing::internal::GetCapturedStderr();
  for (node* n = node_head; n; n = n->next) EXPECT_NEAR(length(n->loc), 1.5, 1e-3);
}

TEST(Grow, MovesEachNodeAlongItsFirstCornerNormal) {
  tri* list = read_mesh(icosphere_raw(1, 0.1));
  quiet_normals_3(list, WEIGHT_ANGLE, 1, 20);  // corner normals differ per corner
  std::vector<vec> before = positions();
  std::vector<node*> nodes = list_nodes();
  testing::internal::CaptureStderr();
  grow_surface_along_normal(list, -0.25);
  testing::internal::GetCapturedStderr();
  for (size_t i = 0; i < nodes.size(); i++) {
    // The first use in model_uses order decides the direction. The normal is read after the
    // growth, so the test also relies on growing to leave the stored normals alone.
    const auto first = model_uses(nodes[i])[0];
    vec n = first.first->normal[first.second];
    EXPECT_TRUE(same(nodes[i]->loc, vec{before[i].x + -0.25 * n.x, before[i].y + -0.25 * n.y,
                                        before[i].z + -0.25 * n.z}));
  }
}

TEST(Grow, ZeroDistanceAndLoneNodesStayPut) {
  tri* list = read_mesh(icosphere_raw(1, 0.1));
  // A node in no triangle has no corner normal to follow. It is added before the normals are
  // computed, so that step must cope with it as well.
  node* lone = new_node();
  lone->loc = vec{3, 4, 5};
  lone->next = node_head;
  node_head = lone;
  quiet_normals_2(list, WEIGHT_ANGLE);
  std::vector<vec> before = positions();
  testing::internal::CaptureStderr();
  grow_surface_along_normal(list, 0);
  testing::internal::GetCapturedStderr();
  std::vector<vec> after = positions();
  for (size_t i = 0; i < before.size(); i++) EXPECT_TRUE(same(before[i], after[i]));
  // The second call uses a real distance, since a distance of zero could not show that the lone
  // node is skipped.
  testing::internal::CaptureStderr();
  grow_surface_along_normal(list, 2);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(same(lone->loc, vec{3, 4, 5}));
}

namespace {

// Fans of many triangles around one node, built to meet the tables that
// long fans are worked through: one triangle stacked both ways round; a
// fan on three nodes with its degenerate triangles; a flat disc, a steep
// one, and a disc with every third triangle reversed and some doubled;
// a disc with a corner at infinity and one that is not a number.
std::vector<std::string> long_fans() {
  const vec a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0.5};
  std::string stack, three;
  for (int i = 0; i < 300; i++) {
    stack += i % 7 == 3 ? raw_line(a, c, b) : raw_line(a, b, c);
    three += raw_line(a, i % 3 == 0 ? b : i % 3 == 1 ? c : a, i % 3 == 0 ? c : i % 3 == 1 ? a : b);
  }
  auto disc = [](int count, double centre, double swing, int reversed, int doubled) {
    std::string text;
    for (int i = 0; i < count; i++) {
      auto rim = [&](int k) {
        double t = 2 * 3.141592653589793 * (k % count) / count;
        return vec{std::cos(t), std::sin(t), swing + swing * std::sin(7 * t)};
      };
      vec p = rim(i), q = rim(i + 1);
      text += reversed && i % reversed == 0 ? raw_line(vec{0, 0, centre}, q, p) : raw_line(vec{0, 0, centre}, p, q);
      if (doubled && i % doubled == 0) text += raw_line(vec{0, 0, centre}, p, q);
    }
    return text;
  };
  std::string infinite = disc(200, 0.1, 0.02, 0, 0) + raw_line(vec{0, 0, 0.1}, vec{INFINITY, 0, 0}, vec{1, 0, 0.02}) +
                         raw_line(vec{0, 0, 0.1}, vec{NAN, 1, 0}, vec{1, 0, 0.02}) +
                         raw_line(vec{0, 0, 0.1}, vec{INFINITY, 0, 0}, vec{INFINITY, 0, 0});
  return {stack, three, disc(400, 0.1, 0.02, 0, 0), disc(400, 0.5, 0.125, 0, 0), disc(400, 0.1, 0.02, 3, 5), infinite};
}

}  // namespace

// A fan around a node at infinity whose triangles name it at two corners
// as well: such a triangle has no area but a normal that is not a number,
// and counts at two entries of the fan.
tri* read_fan_at_infinity() {
  std::string obj = "v 0 0 0\nv inf 0 0\n";
  for (int k = 0; k < 100; k++) obj += "v " + std::to_string(k) + " 1 0\n";
  for (int k = 3; k < 102; k++) {
    obj += "f 2 " + std::to_string(k) + " " + std::to_string(k + 1) + "\n";
    if (k % 10 == 0) obj += "f 2 2 " + std::to_string(k) + "\nf 1 2 2\n";
  }
  std::string name = scratch_file(obj, "obj");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_input(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  return list;
}

// Long fans give the bytes of the written algorithm, with the tables used
// only where a fan is long (as the programs run) and everywhere.
TEST(Normals, LongFansMatchTheLiteralAlgorithm) {
  const int kept = long_list_limit;
  std::vector<std::string> fans = long_fans();
  for (int limit : {kept, 0}) {
    long_list_limit = limit;
    for (size_t m = 0; m <= fans.size(); m++) {
      tri* list = m < fans.size() ? read_mesh(fans[m]) : read_fan_at_infinity();
      for (int weighting : {1, 2, 3}) {
        for (double angle : {0.0, 10.0, 45.0, 100.0, 180.0}) {
          model_normals_3(list, weighting, 1, angle);
          std::vector<vec> want = corner_normals(list);
          quiet_normals_3(list, weighting, 1, angle);
          EXPECT_TRUE(same_bits(corner_normals(list), want))
              << "fan " << m << ", limit " << limit << ", mode " << weighting << ", angle " << angle;
        }
      }
    }
  }
  long_list_limit = kept;
}
