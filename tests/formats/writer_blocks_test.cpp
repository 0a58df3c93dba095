// The OBJ writer and the shared-vertex table of PLY and glTF cut a list
// into blocks that the threads share; whatever the blocks, their bytes and
// tables must be those of the one walk over the list.  The meshes here
// make that hard: nodes first used in one block and used again many blocks
// later, triangles with a corner twice, corner normals that equal their
// node's first normal, differ from it, or differ only in the sign of a
// zero, and triangles without normals among ones with them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "inout.h"
#include "triangle_blocks.h"

namespace {

enum normals_kind {
  NO_NORMALS,
  NODE_NORMALS,    // every corner the normal of its node
  CORNER_NORMALS,  // node normals, but some corners their own
  SOME_WITHOUT,    // corner normals, and every third triangle none
  FEW_WITH,        // only every 50th triangle has normals
};

struct mesh_case {
  const char* name;
  int triangles;
  int nodes;
  int reach;  // a corner takes one of the `reach` nodes made last, or any (0)
  normals_kind normals;
};

// A mesh built in memory.  The list runs through the triangles in order.
struct mesh {
  std::vector<node> nodes;
  std::vector<tri> tris;
  std::vector<vec> normals;  // three per triangle
  tri* list = nullptr;
};

void build(const mesh_case& c, mesh* m) {
  std::mt19937 rng(unsigned(c.triangles * 31 + c.nodes * 7 + c.reach + int(c.normals)));
  std::uniform_real_distribution<double> u(-2, 2);
  m->nodes.assign(size_t(c.nodes), node{});
  std::vector<vec> node_normal(size_t(c.nodes));
  for (int i = 0; i < c.nodes; i++) {
    // Zeros of both signs, so that normals and positions tie in value.
    double z = i % 5 == 0 ? (i % 10 == 0 ? -0.0 : 0.0) : u(rng);
    m->nodes[size_t(i)].loc = vec{u(rng), u(rng), z};
    node_normal[size_t(i)] = vec{u(rng), z, 1};
  }
  m->tris.assign(size_t(c.triangles), tri{});
  m->normals.assign(3 * size_t(c.triangles), vec{0, 0, 0});
  int made = 0;  // nodes in use so far, to draw the near ones from
  for (int i = 0; i < c.triangles; i++) {
    tri& t = m->tris[size_t(i)];
    for (int k = 0; k < 3; k++) {
      int pick;
      if (c.reach == 0 || made == 0 || rng() % 4 == 0) {
        pick = int(rng() % unsigned(c.nodes));
      } else {
        int back = int(rng() % unsigned(c.reach < made ? c.reach : made));
        pick = made - 1 - back;
      }
      if (made < c.nodes && rng() % 3 == 0) pick = made;  // a node used for the first time
      if (pick >= made) made = pick + 1;
      if (k > 0 && rng() % 40 == 0) pick = int(t.nodes[k - 1] - m->nodes.data());  // a corner twice
      t.nodes[k] = &m->nodes[size_t(pick)];
    }
    vec* n = &m->normals[3 * size_t(i)];
    t.normal = n;
    bool with = c.normals == NODE_NORMALS || c.normals == CORNER_NORMALS ||
                (c.normals == SOME_WITHOUT && i % 3 != 0) || (c.normals == FEW_WITH && i % 50 == 0);
    t.has_normals = with;
    for (int k = 0; k < 3; k++) {
      vec own = node_normal[size_t(t.nodes[k] - m->nodes.data())];
      if (c.normals != NODE_NORMALS) {
        unsigned r = rng() % 6;
        if (r == 0) own = vec{u(rng), u(rng), u(rng)};
        if (r == 1) own.y = own.y == 0 ? -own.y : own.y;  // flips the sign of a zero only
        if (r == 2) own = vec{double(rng() % 2), 0, 0};   // few distinct values: shared by corners
      }
      n[k] = own;
    }
    t.next = i + 1 < c.triangles ? &m->tris[size_t(i) + 1] : nullptr;
  }
  m->list = c.triangles > 0 ? &m->tris[0] : nullptr;
}

const mesh_case cases[] = {
    {"empty", 0, 1, 0, NO_NORMALS},
    {"one triangle", 1, 3, 0, NODE_NORMALS},
    {"nodes from anywhere, no normals", 3000, 1500, 0, NO_NORMALS},
    {"nearby nodes, no normals", 3000, 2000, 30, NO_NORMALS},
    {"node normals", 2500, 1200, 20, NODE_NORMALS},
    {"corner normals", 2500, 1200, 20, CORNER_NORMALS},
    {"corner normals, nodes from anywhere", 2000, 300, 0, CORNER_NORMALS},
    {"some triangles without normals", 2500, 1200, 40, SOME_WITHOUT},
    {"few triangles with normals", 2500, 1200, 40, FEW_WITH},
};

const size_t block_sizes[] = {1, 2, 7, 100, 1024, 5000};

struct written {
  std::string bytes;
  std::string messages;
  std::vector<int> indexes;
};

written obj_of(mesh& m, size_t block) {
  char a0[] = "tarvorecode", a1[] = "in.tin", a2[] = "-oobj";
  char* argv[] = {a0, a1, a2};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int count = write_obj_blocks(m.list, 3, argv, block);
  out_flush();
  written w;
  w.bytes = testing::internal::GetCapturedStdout();
  w.messages = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count, int(m.tris.size()));
  for (const node& n : m.nodes) w.indexes.push_back(n.index);
  return w;
}

bool same_bits(const vec& a, const vec& b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; }

}  // namespace

TEST(WriterBlocks, ObjBytesAndNodeNumbersAreTheWalks) {
  for (const mesh_case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh m;
    build(c, &m);
    written walk = obj_of(m, 0);
    for (size_t block : block_sizes) {
      SCOPED_TRACE(block);
      written w = obj_of(m, block);
      EXPECT_TRUE(w.bytes == walk.bytes);
      EXPECT_EQ(w.messages, walk.messages);
      // Nodes the list uses carry their vertex numbers; the others keep
      // what they had, which is the same for both.
      EXPECT_TRUE(w.indexes == walk.indexes);
    }
  }
}

TEST(WriterBlocks, ObjNormalsFollowTheirRules) {
  // What the mesh of corner normals asks of the writer, seen in its text:
  // every face with normals names normals that exist, and the counts of
  // "v" and "vn" lines match the numbers the faces use.
  mesh m;
  build(cases[5], &m);
  written w = obj_of(m, 7);
  int v = 0, vn = 0, highest_v = 0, highest_vn = 0;
  size_t at = 0;
  while (at < w.bytes.size()) {
    size_t end = w.bytes.find('\n', at);
    std::string line = w.bytes.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 2, "v ") == 0) v++;
    if (line.compare(0, 3, "vn ") == 0) vn++;
    if (line.compare(0, 2, "f ") != 0) continue;
    int a[6];
    ASSERT_EQ(std::sscanf(line.c_str(), "f %d//%d %d//%d %d//%d", &a[0], &a[1], &a[2], &a[3], &a[4], &a[5]), 6);
    for (int k = 0; k < 3; k++) {
      EXPECT_LE(a[2 * k], v);
      EXPECT_LE(a[2 * k + 1], vn);
      highest_v = std::max(highest_v, a[2 * k]);
      highest_vn = std::max(highest_vn, a[2 * k + 1]);
    }
  }
  EXPECT_EQ(highest_v, v);
  EXPECT_EQ(highest_vn, vn);
  EXPECT_GT(vn, v);  // corners of their own
}

TEST(WriterBlocks, VertexTablesAreTheWalks) {
  for (const mesh_case& c : cases) {
    SCOPED_TRACE(c.name);
    mesh m;
    build(c, &m);
    for (bool with_normals : {false, true}) {
      SCOPED_TRACE(with_normals);
      vertex_table walk;
      build_vertex_table_blocks(m.list, with_normals, &walk, 0);
      for (size_t block : block_sizes) {
        SCOPED_TRACE(block);
        vertex_table t;
        build_vertex_table_blocks(m.list, with_normals, &t, block);
        EXPECT_EQ(t.with_normals, with_normals);
        EXPECT_TRUE(t.nodes == walk.nodes);
        EXPECT_TRUE(t.corners == walk.corners);
        ASSERT_EQ(t.normals.size(), walk.normals.size());
        for (size_t i = 0; i < t.normals.size(); i++) EXPECT_TRUE(same_bits(t.normals[i], walk.normals[i])) << i;
      }
    }
  }
}

TEST(WriterBlocks, BoundsKeepTheFirstOfTiedZeros) {
  // Many triangles whose corners all lie at x = 0 or 1: the low x is first
  // met as -0 and later as +0 (or the other way round), in other blocks.
  // The glTF bounds and the page's bounding box keep the first one.
  for (bool negative_first : {true, false}) {
    SCOPED_TRACE(negative_first);
    const int triangles = 5000;
    std::vector<node> nodes(3 * triangles, node{});
    std::vector<tri> tris(triangles, tri{});
    for (int i = 0; i < triangles; i++) {
      bool early = i < triangles / 2;
      double zero = early == negative_first ? -0.0 : 0.0;
      for (int k = 0; k < 3; k++) {
        node& n = nodes[size_t(3 * i + k)];
        n.loc = vec{k == 0 ? zero : 1.0, double(i), double(k)};
        tris[size_t(i)].nodes[k] = &n;
      }
      tris[size_t(i)].next = i + 1 < triangles ? &tris[size_t(i) + 1] : nullptr;
    }
    std::vector<unsigned char> glb;
    glb_counts counts;
    ASSERT_TRUE(build_glb(&tris[0], &glb, &counts));
    std::string json(glb.begin() + 20, glb.begin() + 20 + (glb[12] | glb[13] << 8 | glb[14] << 16));
    EXPECT_NE(json.find(negative_first ? "\"min\":[-0,0,0]" : "\"min\":[0,0,0]"), std::string::npos);

    char a0[] = "tarvorecode";
    char* argv[] = {a0};
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    write_html(&tris[0], 1, argv);
    out_flush();
    std::string page = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_NE(page.find(negative_first ? "bounding box x -0 to 1," : "bounding box x 0 to 1,"), std::string::npos);
    EXPECT_NE(page.find("5000 triangles, 15000 nodes"), std::string::npos);
  }
}

TEST(WriterBlocks, GlbPiecesOfAnySizeMakeTheWholeFile) {
  // The glTF file is made a range of bytes at a time; ranges of any length
  // and start, cut through its records and sections, must give the file
  // made whole.  Small and large vertex counts (2- and 4-byte indices),
  // with normals and without.
  const mesh_case glb_cases[] = {
      {"one triangle with normals", 1, 3, 0, NODE_NORMALS},
      {"corner normals", 2500, 1200, 20, CORNER_NORMALS},
      {"no normals, 4-byte indices", 40000, 70000, 0, NO_NORMALS},
  };
  for (const mesh_case& c : glb_cases) {
    SCOPED_TRACE(c.name);
    mesh m;
    build(c, &m);
    std::vector<unsigned char> whole;
    glb_counts counts;
    ASSERT_TRUE(build_glb(m.list, &whole, &counts));
    glb_counts again;
    glb_source* source = make_glb_source(m.list, &again);
    ASSERT_NE(source, nullptr);
    ASSERT_EQ(glb_source_size(source), whole.size());
    for (size_t step : {size_t(1), size_t(5), size_t(13), size_t(4096), whole.size()}) {
      SCOPED_TRACE(step);
      std::vector<unsigned char> pieces(whole.size(), 0xee);
      for (size_t at = 0; at < whole.size(); at += step) {
        size_t n = std::min(step, whole.size() - at);
        glb_source_bytes(source, at, n, pieces.data() + at);
      }
      EXPECT_TRUE(pieces == whole);
    }
    free_glb_source(source);
  }
}
