// The four-way passes: the layouts of full splits and conforming cuts,
// shared midpoints, links, node upkeep, and the properties they promise.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "mesh_fixtures.h"

namespace {

const vec A{0, 0, 0}, B{2, 0, 0}, C{0, 2, 0};

tri* run_pass(tri* list, int level, std::string* err = nullptr) {
  return captured(
      [&] { return perturb_older_nodes ? split_tri_5(level, list) : split_tri(level, list); }, err);
}

bool is(const node* n, vec p) { return n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z; }

TEST(FourWay, SingleTriangleLayout) {
  tri* list = build_mesh({{A, B, C}});
  clamp_edges = 1;  // straight midpoints, no node moves
  std::string err;
  list = run_pass(list, 0, &err);
  EXPECT_EQ(err, "Method 3, depth = 0\nComputing normal vectors.\nComputing normal vectors.\n");
  std::vector<tri*> c = tris_of(list);
  ASSERT_EQ(c.size(), 4u);
  for (int k = 0; k < 4; k++) EXPECT_EQ(tri_key(c[k]), k);
  const vec m0{1, 0, 0}, m1{1, 1, 0}, m2{0, 1, 0};
  const vec layout[4][3] = {{A, m0, m2}, {m0, B, m1}, {m2, m1, C}, {m1, m2, m0}};
  for (int k = 0; k < 4; k++) {
    for (int j = 0; j < 3; j++) EXPECT_TRUE(is(c[k]->nodes[j], layout[k][j])) << k << " " << j;
    EXPECT_EQ(split_mark(c[k]), 1);
    EXPECT_DOUBLE_EQ(find_area(c[k]), 0.5);
  }
  tri* expected_adj[4][3] = {{nullptr, c[3], nullptr}, {nullptr, nullptr, c[3]}, {c[3], nullptr, nullptr},
                             {c[2], c[0], c[1]}};
  for (int k = 0; k < 4; k++) {
    for (int j = 0; j < 3; j++) EXPECT_EQ(adj_links(c[k])[j], expected_adj[k][j]);
  }
  EXPECT_EQ(count_nodes(), 6);
}

TEST(FourWay, ExactRegularSubdivisionWithoutShakes) {
  tri* list = build_mesh(icosahedron());
  use_spline = 0;
  base_shake = 0;
  normal_shake = 0;
  // The positions a regular subdivision gives, level by level.
  std::vector<tri_corners> expect = icosahedron();
  for (int level = 0; level < 2; level++) {
    std::vector<tri_corners> next;
    for (const tri_corners& t : expect) {
      vec m0 = midpt(t[0], t[1]), m1 = midpt(t[1], t[2]), m2 = midpt(t[2], t[0]);
      next.push_back({t[0], m0, m2});
      next.push_back({m0, t[1], m1});
      next.push_back({m2, m1, t[2]});
      next.push_back({m1, m2, m0});
    }
    expect = next;
    list = run_pass(list, level, nullptr);
  }
  auto key = [](vec p) { return std::make_tuple(p.x, p.y, p.z); };
  std::set<std::tuple<double, double, double>> want, got;
  for (const tri_corners& t : expect) {
    for (const vec& p : t) want.insert(key(p));
  }
  for (tri* t = list; t; t = t->next) {
    for (node* n : t->nodes) got.insert(key(n->loc));
  }
  EXPECT_EQ(count_tris(list), 320);
  EXPECT_EQ(got, want);
}

TEST(FourWay, ClampedSingleTriangleDoesNotMove) {
  tri* list = build_mesh({{A, vec{3, 0.5, 0.25}, vec{1, 2, -1}}});
  double area = find_area(list);
  clamp_edges = 1;
  list = run_pass(list, 0);
  for (tri* t = list; t; t = t->next) EXPECT_NEAR(find_area(t), area / 4, 1e-12);
  const vec corners[3] = {A, vec{3, 0.5, 0.25}, vec{1, 2, -1}};
  std::vector<tri*> c = tris_of(list);
  for (int k = 0; k < 3; k++) EXPECT_TRUE(is(c[k]->nodes[k], corners[k]));
  EXPECT_TRUE(is(c[0]->nodes[1], midpt(corners[0], corners[1])));
}

TEST(FourWay, TwoMarkedTrianglesShareTheirMidpoint) {
  // T1 comes first in the list (the fixture lists in reverse order).
  const vec D{2, 2, 0};
  tri* list = build_mesh({{B, D, C}, {A, B, C}});
  tri* t1 = list;
  tri* t2 = list->next;
  clamp_edges = 1;
  list = run_pass(list, 0);
  std::vector<tri*> c = tris_of(list);
  ASSERT_EQ(c.size(), 8u);
  // T2's group first; T1's four children (numbered 0 to 3) after it.
  EXPECT_EQ(adj_links(t2)[0], c[0]);
  EXPECT_EQ(adj_links(t1)[0], c[4]);
  EXPECT_EQ(tri_key(c[4]), 0);
  EXPECT_EQ(tri_key(c[0]), 4);
  EXPECT_EQ(count_nodes(), 4 + 5);
  // T1's edge 1 (B to C) and T2's edge 2 (C to B): one midpoint for both.
  EXPECT_EQ(c[4 + 1]->nodes[2], c[0 + 2]->nodes[0]);
  // The children along the shared edge are linked to each other.
  int across = 0;
  for (int k = 4; k < 8; k++) {
    for (int j = 0; j < 3; j++) across += adj_links(c[k])[j] && tri_key(adj_links(c[k])[j]) >= 4;
  }
  EXPECT_EQ(across, 2);
}

// A central triangle (edges A-B, B-C, C-A) with a neighbour across each edge.
std::vector<tri_corners> star() {
  const vec a{0, 0, 0}, b{2, 0, 0}, c{1, 2, 0};
  return {{a, b, c}, {b, a, vec{1, -2, 0}}, {c, b, vec{3, 2, 0}}, {a, c, vec{-1, 2, 0}}};
}

TEST(FourWay, UnmarkedTriangleIsCutToMatchItsMarkedNeighbours) {
  for (int centre_first = 0; centre_first < 2; centre_first++) {
    for (int marked = 0; marked <= 3; marked++) {
      std::vector<tri_corners> s = star();
      if (centre_first) std::swap(s[0], s[3]);  // the fixture reverses the order
      tri* list = build_mesh(s);
      for (tri* t = list; t; t = t->next) set_split_mark(t, 0);
      // Mark the first `marked` neighbours of the central triangle.
      tri* centre = nullptr;
      for (tri* t = list; t; t = t->next) {
        if (is(t->nodes[0], vec{0, 0, 0}) && is(t->nodes[1], vec{2, 0, 0})) centre = t;
      }
      ASSERT_NE(centre, nullptr);
      for (int i = 0; i < marked; i++) set_split_mark(adj_links(centre)[i], 1);
      std::string err;
      list = run_pass(list, 0, &err);
      EXPECT_EQ(err.find("Could not"), std::string::npos);
      // Replacements of the centre: its new list group (it follows through next).
      int pieces = 0;
      tri* first = adj_links(centre)[0];
      for (tri* t = first; t && t->nodes[0] != nullptr && pieces < 5; t = t->next) {
        vec g = find_center(t);
        bool inside = g.y > 0 && g.y < 2 * g.x && g.y < 4 - 2 * g.x;
        if (!inside) break;
        EXPECT_EQ(split_mark(t), 0);
        pieces++;
      }
      EXPECT_EQ(pieces, marked + 1) << "marked " << marked << " centre first " << centre_first;
      EXPECT_EQ(count_tris(list), 4 * marked + (marked + 1) + (3 - marked));
    }
  }
}

// Every corner of the list is named by exactly one connection entry of its
// node, and every entry names a corner of the list.
void expect_connections_match(tri* list) {
  std::map<std::pair<const tri*, int>, int> seen;
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) seen[{t, k}] = 0;
  }
  for (node* n = node_head; n; n = n->next) {
    for (int k = 0; k < n->num_conn_tris; k++) {
      auto it = seen.find({conn_tri_at(n, k), conn_corner_at(n, k)});
      ASSERT_NE(it, seen.end());
      EXPECT_EQ(conn_tri_at(n, k)->nodes[conn_corner_at(n, k)], n);
      it->second++;
    }
  }
  for (const auto& s : seen) EXPECT_EQ(s.second, 1);
}

TEST(FourWay, ClosedMeshGivesFourTimesTheTrianglesAllLinked) {
  tri* list = build_mesh(icosahedron());
  std::string err, all;
  for (int level = 0; level < 3; level++) {
    list = run_pass(list, level, &err);
    all += err;
    EXPECT_TRUE(links_complete_and_mutual(list)) << level;
    expect_connections_match(list);
  }
  EXPECT_EQ(count_tris(list), 20 * 64);
  EXPECT_EQ(all.find("Could not"), std::string::npos);
  EXPECT_EQ(count_nodes(), 642);
}

// What a refinement leaves for the writers and the node moves, with
// triangles and connection entries named by their places in the list.
struct refined {
  std::string err;
  std::vector<vec> corners;                         // list order
  std::vector<std::vector<std::pair<int, int>>> uses;  // per node, node list order
  std::vector<vec> normals;                         // per node with entries
};

refined refine_to(const std::vector<tri_corners>& mesh, int depth, bool last_links, bool thresholds) {
  tri* list = build_mesh(mesh);
  if (thresholds) {
    use_thresh = 1;
    area_thresh = 0.3;
  }
  refined r;
  for (int level = 0; level < depth; level++) {
    links_wanted = level + 1 < depth || last_links;
    std::string err;
    list = run_pass(list, level, &err);
    r.err += err;
  }
  std::map<const tri*, int> place;
  for (tri* t = list; t; t = t->next) {
    place[t] = int(place.size());
    for (int k = 0; k < 3; k++) r.corners.push_back(t->nodes[k]->loc);
  }
  for (node* n = node_head; n; n = n->next) {
    std::vector<std::pair<int, int>> u;
    for (int k = 0; k < n->num_conn_tris; k++) u.push_back({place.at(conn_tri_at(n, k)), conn_corner_at(n, k)});
    r.uses.push_back(u);
  }
  testing::internal::CaptureStderr();
  compute_node_normals();
  testing::internal::GetCapturedStderr();
  for (node* n = node_head; n; n = n->next) {
    if (n->num_conn_tris > 0) r.normals.push_back(node_normal(n));
  }
  return r;
}

TEST(FourWay, ALastLevelWithoutLinksLeavesTheSameMesh) {
  // Closed and fully split (the level the threads build together), and
  // open with thresholds (the walk's cuts and copies).
  const std::vector<tri_corners> open = {{A, B, C}, {B, vec{2, 2, 0.5}, C}, {C, vec{2, 2, 0.5}, vec{0, 4, 0}}};
  for (bool thresholds : {false, true}) {
    SCOPED_TRACE(thresholds);
    const std::vector<tri_corners>& mesh = thresholds ? open : icosahedron();
    refined linked = refine_to(mesh, 3, true, thresholds);
    refined lean = refine_to(mesh, 3, false, thresholds);
    EXPECT_EQ(lean.err, linked.err);
    ASSERT_EQ(lean.corners.size(), linked.corners.size());
    for (size_t i = 0; i < lean.corners.size(); i++) EXPECT_TRUE(same_bits(lean.corners[i], linked.corners[i])) << i;
    EXPECT_TRUE(lean.uses == linked.uses);
    ASSERT_EQ(lean.normals.size(), linked.normals.size());
    for (size_t i = 0; i < lean.normals.size(); i++) EXPECT_TRUE(same_bits(lean.normals[i], linked.normals[i])) << i;
  }
}

TEST(FourWay, ThresholdsStopTheSplitting) {
  tri* list = build_mesh({{A, B, C}});
  use_spline = 0;
  base_shake = 0;
  normal_shake = 0;
  use_thresh = 1;
  area_thresh = 0.6;  // the children have area 0.5
  list = run_pass(list, 0);
  for (tri* t = list; t; t = t->next) EXPECT_EQ(split_mark(t), 0);
  list = run_pass(list, 1);
  list = run_pass(list, 2);
  EXPECT_EQ(count_tris(list), 4);
}

TEST(FourWay, UnmarkedMeshStillMovesEveryNode) {
  tri* list = build_mesh(icosahedron());
  for (tri* t = list; t; t = t->next) set_split_mark(t, 0);
  std::vector<vec> before;
  for (node* n = node_head; n; n = n->next) before.push_back(n->loc);
  std::string err;
  list = run_pass(list, 0, &err);
  list = run_pass(list, 1, &err);
  EXPECT_EQ(err, "Method 3, depth = 1\nComputing normal vectors.\n");
  EXPECT_EQ(count_tris(list), 20);
  size_t i = 0;
  for (node* n = node_head; n; n = n->next, i++) EXPECT_FALSE(same_bits(n->loc, before[i]));
}

TEST(FourWay, ClampHoldsNodesOnEdgesLeftWholeByACut) {
  tri* list = build_mesh(icosahedron());
  for (tri* t = list; t; t = t->next) set_split_mark(t, 0);
  tri* marked = list;
  set_split_mark(marked, 1);
  clamp_edges = 1;
  std::set<node*> held;
  for (int i = 0; i < 3; i++) {
    held.insert(marked->nodes[i]);
    tri* n = adj_links(marked)[i];
    for (node* x : n->nodes) held.insert(x);
  }
  ASSERT_EQ(held.size(), 6u);
  std::map<node*, vec> before;
  for (node* n = node_head; n; n = n->next) before[n] = n->loc;
  list = run_pass(list, 0);
  EXPECT_EQ(count_tris(list), 4 + 3 * 2 + 16);
  int moved = 0;
  for (auto& b : before) {
    bool same = same_bits(b.first->loc, b.second);
    EXPECT_EQ(same, held.count(b.first) == 1);
    moved += !same;
  }
  EXPECT_EQ(moved, 6);
}

TEST(FourWay, EdgeSharedByThreeTrianglesGivesLinkMessages) {
  const vec a{0, 0, 0}, b{1, 0, 0};
  tri* list = build_mesh({{b, a, vec{0.5, -1, 0}}, {a, b, vec{0.5, 1, 0}}, {b, a, vec{0.5, 0, 1}}});
  std::string err;
  list = run_pass(list, 0, &err);
  EXPECT_EQ(count_tris(list), 12);
  EXPECT_EQ(err,
            "Method 3, depth = 0\nComputing normal vectors.\nCould not find adjacent child 1.\n"
            "Could not find adjacent child 2.\nComputing normal vectors.\n");
}

TEST(MethodOne, DisplacesOnlyNewMidpoints) {
  const vec D{2, 2, 0};
  tri* list = build_mesh({{B, D, C}, {A, B, C}});
  perturb_older_nodes = 0;
  base_shake = 0;
  normal_shake = 1;
  std::map<node*, vec> before;
  for (node* n = node_head; n; n = n->next) before[n] = n->loc;
  std::string err;
  list = run_pass(list, 0, &err);
  EXPECT_EQ(err, "Method 1, depth = 0\n");
  EXPECT_EQ(count_tris(list), 8);
  for (auto& b : before) EXPECT_TRUE(same_bits(b.first->loc, b.second));
  // The shared midpoint of B-C moves along the normal to the edge and the
  // diagonal A-D: straight out of the plane.
  node* m = nullptr;
  for (node* n = node_head; n; n = n->next) {
    if (n->loc.x == 1 && n->loc.y == 1) m = n;
  }
  ASSERT_NE(m, nullptr);
  EXPECT_NE(m->loc.z, 0);
  EXPECT_LE(std::fabs(m->loc.z), 0.5 + 1e-4);
}

}  // namespace
