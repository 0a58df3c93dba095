// The tables of long connection lists find the entries a full scan finds:
// the neighbour links and the orientation repair on fans built to have many
// candidates for every search, with the tables used everywhere against
// none at all.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "inout.h"
#include "list_index.h"
#include "test_files.h"

namespace {

std::string line(double ax, double ay, double az, double bx, double by, double bz, double cx, double cy, double cz) {
  char text[256];
  std::snprintf(text, sizeof text, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", ax, ay, az, bx, by, bz, cx,
                cy, cz);
  return text;
}

// Meshes whose nodes carry hundreds of triangles: one triangle stacked with
// both orientations in a pattern; a fan on three nodes with degenerate
// triangles; a disc with some triangles reversed, some doubled and some
// repeated reversed; two discs sharing their centre.
std::vector<std::string> hostile_meshes() {
  std::string stack, three, disc, twin;
  for (int i = 0; i < 400; i++) {
    stack += (i * 7) % 5 < 2 ? line(0, 0, 0, 0, 1, 0, 1, 0, 0) : line(0, 0, 0, 1, 0, 0, 0, 1, 0);
    int r = i % 3;
    three += r == 0 ? line(0, 0, 0, 1, 0, 0, 0, 1, 0) : r == 1 ? line(0, 0, 0, 0, 1, 0, 0, 0, 0) : line(0, 0, 0, 0, 0, 0, 1, 0, 0);
  }
  const double pi = 3.141592653589793;
  for (int i = 0; i < 300; i++) {
    double a = 2 * pi * i / 300, b = 2 * pi * (i + 1) / 300;
    double px = std::cos(a), py = std::sin(a), qx = std::cos(b), qy = std::sin(b);
    bool turned = (i * 11) % 7 < 3;
    disc += turned ? line(0, 0, 1, qx, qy, 0, px, py, 0) : line(0, 0, 1, px, py, 0, qx, qy, 0);
    if (i % 4 == 0) disc += line(0, 0, 1, px, py, 0, qx, qy, 0);
    if (i % 9 == 0) disc += line(0, 0, 1, qx, qy, 0, px, py, 0);
    twin += line(0, 0, 0, px, py, 1, qx, qy, 1) + line(0, 0, 0, qx, qy, -1, px, py, -1);
  }
  return {stack, three, disc, twin};
}

// What the links and the repair leave: each triangle's neighbours and
// corners (by number), the count of flips, and each node's corner list.
std::vector<int> state_after_reading(const std::string& raw) {
  std::string name = scratch_file(raw, "raw");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_input(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  std::vector<int> s;
  auto record = [&](tri* l) {
    for (tri* t = l; t; t = t->next) {
      for (int i = 0; i < 3; i++) s.push_back(t->adj[i] ? t->adj[i]->index : -1);
      for (int i = 0; i < 3; i++) s.push_back(t->nodes[i]->index);
    }
    for (node* n = node_head; n; n = n->next) {
      for (int k = 0; k < n->num_conn_tris; k++) s.push_back(n->conn_tri[k]->index * 3 + n->conn_corner[k]);
    }
  };
  record(list);
  s.push_back(fix_orientation());
  record(list);
  return s;
}

}  // namespace

TEST(LongLists, FirstPositionIsTheScansFirstMatch) {
  int keys[3];
  first_positions table;
  int order[] = {2, 0, 2, 1, 0, 2};
  for (int p = 0; p < 6; p++) table.add(&keys[order[p]], p);
  table.finish();
  EXPECT_EQ(table.find(&keys[0]), 1);
  EXPECT_EQ(table.find(&keys[1]), 3);
  EXPECT_EQ(table.find(&keys[2]), 0);
  int other;
  EXPECT_EQ(table.find(&other), -1);
  std::vector<int> seen;
  table.each_position(&keys[2], [&](int p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 5}));
}

TEST(LongLists, LinksAndRepairMatchTheFullScan) {
  const int kept = long_list_limit;
  for (const std::string& mesh : hostile_meshes()) {
    long_list_limit = INT_MAX;
    std::vector<int> scanned = state_after_reading(mesh);
    for (int limit : {0, 1, kept}) {
      long_list_limit = limit;
      EXPECT_EQ(state_after_reading(mesh), scanned) << "limit " << limit;
    }
  }
  long_list_limit = kept;
}
