// The MSH reader: nodes taken one per line, triangles from type-2 elements
// only, numbering, order and, in the connectivity build, the corner links.
#include <gtest/gtest.h>

#include <string>

#include "inout.h"
#include "test_files.h"

namespace {

struct read_result {
  std::vector<tri*> tris;
  std::string messages;
};

read_result read(const std::string& text) {
  std::string name = scratch_file(text, "msh");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_msh(name.c_str());
  read_result r{as_vector(list), testing::internal::GetCapturedStderr()};
  for (size_t p; (p = r.messages.find(name)) != std::string::npos;) r.messages.replace(p, name.size(), "F");
  return r;
}

}  // namespace

TEST(MshReader, NodesAreNeverMergedAndOnlyTrianglesCount) {
  read_result r = read(
      "$NOD\n5\n1 0 0 0\n2 1 0 0\n3 0 1 0\n4 1 0 0\n5 7 7 7\n$ENDNOD\n$ELM\n5\n"
      "1 15 1 1 1 1\n2 1 1 1 2 1 2\n3 2 1 1 3 1 2 3\n4 3 1 1 4 1 2 3 4\n5 2 1 1 3 4 3 1\n$ENDELM\n");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(r.tris[0]->index, 1);  // reverse element order; type-2 elements count from 0
  EXPECT_EQ(r.tris[1]->index, 0);
  EXPECT_EQ(count_nodes(), 5);  // the unused node stays in the list
  EXPECT_NE(r.tris[0]->nodes[0], r.tris[1]->nodes[1]);  // same position, two nodes
  EXPECT_EQ(r.tris[0]->nodes[1], r.tris[1]->nodes[2]);
  EXPECT_EQ(r.tris[0]->nodes[0]->index, 3);  // position in the node section
  EXPECT_EQ(node_head->index, 4);
  EXPECT_EQ(node_head->loc.z, 7);
  EXPECT_EQ(r.tris[0]->has_normals, 0);
  EXPECT_EQ(r.messages, "Opening file F...2 tris\n");
#if TARVO_CONN
  node* shared = r.tris[0]->nodes[1];
  ASSERT_EQ(shared->num_conn_tris, 2);
  EXPECT_EQ(shared->conn_tri[0], r.tris[1]);
  EXPECT_EQ(shared->conn_corner[0], 2);
  EXPECT_EQ(shared->conn_tri[1], r.tris[0]);
  EXPECT_EQ(shared->conn_corner[1], 1);
  EXPECT_EQ(node_head->num_conn_tris, 0);
#endif
}

TEST(MshReader, NodeNumbersFromZeroToCountPlus999) {
  // Two lines with one number: triangles take the later node.
  read_result r = read("$NOD\n3\n0 0 0 0\n1002 1 0 0\n1002 2 0 0\n$ENDNOD\n$ELM\n1\n1 2 0 0 3 1002 1002 1002\n$ENDELM\n");
  EXPECT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(r.tris[0]->nodes[0]->loc.x, 2);
  EXPECT_EQ(count_nodes(), 3);
}

TEST(MshReader, NoTrianglesAndProgressDots) {
  read_result r = read("$NOD\n1\n1 0 0 0\n$ENDNOD\n$ELM\n1\n1 15 0 0 1 1\n$ENDELM\n");
  EXPECT_EQ(r.tris.size(), 0u);
  EXPECT_EQ(r.messages, "Opening file F...0 tris\n");
  std::string text = "$NOD\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n$ELM\n10001\n";
  for (int i = 1; i <= 10001; i++) text += std::to_string(i) + " 2 0 0 3 1 2 3\n";
  r = read(text + "$ENDELM\n");
  EXPECT_EQ(r.tris.size(), 10001u);
  EXPECT_EQ(r.messages, "Opening file F.....10001 tris\n");
}

TEST(MshReader, LinesCutShortAtTheEndReadAsZero) {
  // The last element lacks its last corner: it reads as 0, below 1.
  std::string name = scratch_file("$NOD\n2\n1 0 0 0\n2 1 0 0\n$ENDNOD\n$ELM\n1\n1 2 0 0 3 1 2", "msh");
  EXPECT_EXIT(read_msh(name.c_str()), testing::ExitedWithCode(1),
              "ERROR \\(read_obj\\): node index in file is <1\nQuitting.$");
}
