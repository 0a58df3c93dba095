// The OBJ reader: face and normal rules, and a comparison with a plain
// character-by-character reading of the format on large generated files
// (lines that cross buffer ends, short lines that take tokens from the next
// lines, every kind of line the reader skips).
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "inout.h"
#include "test_files.h"

namespace {

struct read_result {
  std::vector<tri*> tris;  // list order
  std::string messages;
};

read_result read(const std::string& text, int reverse = 0) {
  std::string name = scratch_file(text, "obj");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_obj(name.c_str(), reverse);
  read_result r{as_vector(list), testing::internal::GetCapturedStderr()};
  for (size_t p; (p = r.messages.find(name)) != std::string::npos;) r.messages.replace(p, name.size(), "F");
  return r;
}

vec at(const tri* t, int corner) { return t->nodes[corner]->loc; }

bool same(vec a, vec b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool same_or_nan(vec a, vec b) {
  auto eq = [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); };
  return eq(a.x, b.x) && eq(a.y, b.y) && eq(a.z, b.z);
}

const char* SQUARE = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

}  // namespace

TEST(ObjReader, SlashesAreIgnoredAndSharedCornersAreOneNode) {
  read_result r = read(std::string(SQUARE) + "f 1 2 3\nf 1/5 3/6/7 4//2\n");
  ASSERT_EQ(r.tris.size(), 2u);
  tri* first = r.tris[1];  // file order is reversed
  EXPECT_EQ(first->index, 0);
  EXPECT_TRUE(same(at(first, 0), vec{0, 0, 0}));
  EXPECT_TRUE(same(at(first, 2), vec{1, 1, 0}));
  EXPECT_EQ(r.tris[0]->nodes[0], first->nodes[0]);  // shared corners are one node
  EXPECT_EQ(r.tris[0]->nodes[1], first->nodes[2]);
  EXPECT_EQ(count_nodes(), 4);
  EXPECT_EQ(r.tris[0]->nodes[2]->index, 3);  // numbered in order of first use
  EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F...2 tris\n");
}

namespace {

// Six vertices, vertex k at (k, k * k, 0), and three normals, normal k
// along x with length k: a corner's vertex and normal numbers can be read
// off its position and normal.
const char* SIX = "v 1 1 0\nv 2 4 0\nv 3 9 0\nv 4 16 0\nv 5 25 0\nv 6 36 0\n";
const char* NORMALS = "vn 1 0 0\nvn 2 0 0\nvn 3 0 0\n";

struct fan_case {
  const char* name;
  std::string text;
  int reverse;
  // Per triangle in file order: its corners' vertex numbers, then their
  // normal numbers (0 0 0: no normals).
  std::vector<std::array<int, 6>> tris;
};

}  // namespace

TEST(ObjReader, FacesOfMoreCornersAreFans) {
  const std::string six = SIX;
  const std::string with_normals = six + NORMALS;
  const fan_case cases[] = {
      {"pentagon", six + "f 1 2 3 4 5\n", 0, {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {1, 4, 5, 0, 0, 0}}},
      {"comment after the corners", six + "f 1 2 3 4 # 5 6\nf 4 5 6 #7\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {4, 5, 6, 0, 0, 0}}},
      {"a word ends the corners", six + "f 1 2 3 4 x 5\nf 1 2 3 f 4 5 6\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {1, 2, 3, 0, 0, 0}}},
      {"a sign or a dot alone is no corner", six + "f 1 2 3 +4\nf 1 2 3 - 4\nf 1 2 3 -x\nf 1 2 3 .5\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}}},
      {"the next line is not read", six + "f 1 2 3\n4 5\nf 1 2 3 4\n5\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}}},
      {"a short line's corners follow its third reference", six + "f 1 2\n 3 4\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}}},
      {"carriage returns, tabs and the end of the file", six + "f 1 2 3\t4 \r\nf 3 4 5 6", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {3, 4, 5, 0, 0, 0}, {3, 5, 6, 0, 0, 0}}},
      {"texture and normal numbers", with_normals + "f 1/1/1 2/1/2 3/1/3 4/2/1 5//2\n", 0,
       {{1, 2, 3, 1, 2, 3}, {1, 3, 4, 1, 3, 1}, {1, 4, 5, 1, 1, 2}}},
      {"the normal flag is cleared by the first triangle", with_normals + "vn 4 0 0\nf 1 2 3 4\n", 0,
       {{1, 2, 3, 1, 2, 3}, {1, 3, 4, 0, 0, 0}}},
      {"reversed", with_normals + "f 1 2 3 4 5\nf 1//1 2//2 3//3 4//1\n", 1,
       {{3, 2, 1, 3, 2, 1}, {4, 3, 1, 0, 0, 0}, {5, 4, 1, 0, 0, 0}, {3, 2, 1, 3, 2, 1}, {4, 3, 1, 1, 3, 1}}},
      {"-1 is the last vertex", six + "f -6 -5 -4 -3\nf 1 -1 2\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}, {1, 6, 2, 0, 0, 0}}},
      {"long numbers in the int range", six + "f 000000000001 2 3 0000000000004\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 3, 4, 0, 0, 0}}},
      {"normal numbers beyond the int range name no normal",
       with_normals + "f 1//1 2//2 3//4294967297\nf 1//1 2//2 3//-99999999999999999999\nf 1//1 2//2 3//3\n", 0,
       {{1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}, {1, 2, 3, 1, 2, 3}}},
      {"counted back from the face line", "v 1 1 0\nv 2 4 0\nv 3 9 0\nf -3 -2 -1\nv 4 16 0\nf -1 -2 -3\n", 0,
       {{1, 2, 3, 0, 0, 0}, {4, 3, 2, 0, 0, 0}}},
      {"relative normals", with_normals + "f 1//-1 2//-2 3//-3 4//-1\nf 1//-4 2//1 3//1\nf 1//0 2//1 3//1\n", 0,
       {{1, 2, 3, 3, 2, 1}, {1, 3, 4, 3, 1, 3}, {1, 2, 3, 0, 0, 0}, {1, 2, 3, 0, 0, 0}}},
  };
  for (const fan_case& c : cases) {
    SCOPED_TRACE(c.name);
    read_result r = read(c.text, c.reverse);
    ASSERT_EQ(r.tris.size(), c.tris.size());
    EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F..." + std::to_string(c.tris.size()) + " tris\n");
    for (size_t i = 0; i < c.tris.size(); i++) {
      const std::array<int, 6>& want = c.tris[i];
      const tri* t = r.tris[r.tris.size() - 1 - i];
      EXPECT_EQ(t->index, int(i));
      for (int k = 0; k < 3; k++) EXPECT_EQ(at(t, k).x, want[size_t(k)]) << "triangle " << i << " corner " << k;
      EXPECT_EQ(t->has_normals, want[3] ? 1 : 0) << "triangle " << i;
      for (int k = 0; k < 3 && t->has_normals; k++) {
        EXPECT_EQ(t->normal[k].x, want[size_t(3 + k)]) << "triangle " << i << " corner " << k;
      }
    }
  }
}

TEST(ObjReader, FanCornersAreOneNodeAndCountForTheDots) {
  // One face of 10003 corners: 10001 triangles around the node of its first
  // corner, two progress dots.
  std::string text;
  std::string face = "f";
  for (int i = 1; i <= 10003; i++) {
    text += "v " + std::to_string(i) + " 0 0\n";
    face += " " + std::to_string(i);
  }
  read_result r = read(text + face + "\n");
  ASSERT_EQ(r.tris.size(), 10001u);
  EXPECT_EQ(r.messages, "Prescanning F...\nOpening file F.....10001 tris\n");
  EXPECT_EQ(count_nodes(), 10003);
  for (const tri* t : r.tris) EXPECT_EQ(t->nodes[0], r.tris[0]->nodes[0]);
  EXPECT_EQ(at(r.tris[0], 2).x, 10003);
}

TEST(ObjReader, UnusedAndCoincidentVertices) {
  read_result r = read("v 5 5 5\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 0.000001 0 0\nf 2 3 4\nf 5 3 4\n");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(count_nodes(), 3);  // vertex 1 is never used; 5 merges into 2
  EXPECT_EQ(r.tris[0]->nodes[0], r.tris[1]->nodes[0]);
  EXPECT_EQ(at(r.tris[0], 0).x, 0);  // the node keeps the first position
}

TEST(ObjReader, ReverseFlagKeepsEachVertexsNormal) {
  read_result r = read(std::string(SQUARE) + "vn 1 0 0\nvn 2 0 0\nvn 3 0 0\nf 1 2 3\n", 1);
  ASSERT_EQ(r.tris.size(), 1u);
  tri* t = r.tris[0];
  EXPECT_TRUE(same(at(t, 0), vec{1, 1, 0}));
  EXPECT_TRUE(same(at(t, 2), vec{0, 0, 0}));
  ASSERT_EQ(t->has_normals, 1);
  EXPECT_EQ(t->normal[0].x, 3);
  EXPECT_EQ(t->normal[2].x, 1);
}

TEST(ObjReader, NormalsByVertexNumberOnlyAfterANormalLine) {
  // The first face takes normals because the file has "vn" lines; the flag
  // is then cleared until the next "vn" line.
  read_result r = read(std::string(SQUARE) +
                       "vn 0 0 1\nvn 0 0 2\nvn 0 0 3\nf 1 2 3\nf 1 3 4\nvn 0 0 4\nf 1 3 4\nf 2 3 4\n");
  ASSERT_EQ(r.tris.size(), 4u);
  EXPECT_EQ(r.tris[3]->has_normals, 1);
  EXPECT_EQ(r.tris[3]->normal[1].z, 2);
  EXPECT_EQ(r.tris[2]->has_normals, 0);
  EXPECT_EQ(r.tris[1]->has_normals, 1);
  EXPECT_EQ(r.tris[1]->normal[2].z, 4);
  EXPECT_EQ(r.tris[0]->has_normals, 0);
}

TEST(ObjReader, NormalNumbersInTheReferences) {
  read_result r = read(std::string(SQUARE) +
                       "vn 0 0 1\nvn 0 0 2\nvn 0 0 3\n"
                       "f 1//3 2/1/2 3//1\n"  // all three name a normal: those
                       "f 2 3 4\n"            // no flag any more, none named: no normals
                       "f 1//1 2// 3//3\n"    // one empty field: the flag rule, flag cleared
                       "vn 0 0 9\n"
                       "f 1//1 2 3//3\n"      // only some named: by vertex number
                       "f 1//5 2//2 3//3\n"   // a named normal not read yet: no normals
                       "f 1//0 2//2 3//3\n"   // a named normal below 1: no normals
                       "f 1//x 2//2 3//3\n");  // "x" names normal 0
  ASSERT_EQ(r.tris.size(), 7u);
  tri* t = r.tris[6];
  ASSERT_EQ(t->has_normals, 1);
  EXPECT_EQ(t->normal[0].z, 3);
  EXPECT_EQ(t->normal[1].z, 2);
  EXPECT_EQ(t->normal[2].z, 1);
  EXPECT_EQ(r.tris[5]->has_normals, 0);
  EXPECT_EQ(r.tris[4]->has_normals, 0);
  ASSERT_EQ(r.tris[3]->has_normals, 1);
  EXPECT_EQ(r.tris[3]->normal[1].z, 2);
  EXPECT_EQ(r.tris[2]->has_normals, 0);
  EXPECT_EQ(r.tris[1]->has_normals, 0);
  EXPECT_EQ(r.tris[0]->has_normals, 0);
}

TEST(ObjReader, VertexNumberAboveTheNormalCountGivesNoNormals) {
  read_result r = read(std::string(SQUARE) + "vn 0 0 1\nvn 0 0 1\nf 1 2 3\n");
  ASSERT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(r.tris[0]->has_normals, 0);
}

TEST(ObjReader, NormalsNamedBeforeTheirLineGiveNoNormals) {
  // The flag is set from the start when the file has "vn" lines anywhere.
  read_result r = read(std::string(SQUARE) + "f 1 2 3\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nf 1 2 3\n");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(r.tris[1]->has_normals, 0);
  EXPECT_EQ(r.tris[0]->has_normals, 1);
}

TEST(ObjReader, LineRules) {
  // Blank lines, comments, texture coordinates, groups, carriage returns,
  // "v" lines of two numbers at the end of the file.
  read_result r = read(
      "\n\n# v 9 9 9\nv 0 0 0\r\nvt 0.5 0.5\r\n\ng part\nv\t1 0 0 7\nvp 3 3 3\nv 0 1 0\nusemtl x\ns 1\n"
      "f 1 2 3\r\no thing\n\nf 3 2 1 \nv 2 3");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_TRUE(same(at(r.tris[1], 1), vec{1, 0, 0}));
  EXPECT_TRUE(same(at(r.tris[0], 0), vec{0, 1, 0}));
  EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F...2 tris\n");
}

TEST(ObjReader, ShortLinesTakeTokensFromTheNextLines) {
  // A face of two references takes its third from the next line; a normal
  // line of two numbers takes the "v" of the next line as its third and
  // swallows that vertex line.  Vertices after such lines are read afresh.
  read_result r = read(
      "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n3\nv 5 5 5\nvn 1 2\nv 7 7 7\nv 6 6 6\nf 1 2 5\nv 0 0\n8 8\nf 1 2 6\n");
  ASSERT_EQ(r.tris.size(), 3u);
  EXPECT_TRUE(same(at(r.tris[2], 2), vec{0, 1, 0}));
  EXPECT_TRUE(same(at(r.tris[1], 2), vec{6, 6, 6}));  // vertex 5: "v 7 7 7" was swallowed
  EXPECT_TRUE(same(at(r.tris[0], 2), vec{0, 0, 8}));  // "v 0 0" takes its z from the next line
}

TEST(ObjReader, WriteAndReadBackKeepsEveryNormal) {
  // A closed mesh whose triangles all carry (smooth) normals, written by
  // write_obj: its faces name their normals, so every triangle reads back
  // with its normals, although most of its vertices were written before the
  // previous face.
  read_result first = read(
      "v 1 0 0\nv 0 1 0\nv -1 0 0\nv 0 -1 0\nv 0 0 1\nv 0 0 -1\n"
      "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 2 1 6\nf 3 2 6\nf 4 3 6\nf 1 4 6\n");
  ASSERT_EQ(first.tris.size(), 8u);
  for (tri* t : first.tris) {
    vec* n = tri_normals(t);
    for (int k = 0; k < 3; k++) n[k] = vec{at(t, k).x * 0.5, at(t, k).y * 0.5, at(t, k).z * 0.5};
    t->has_normals = 1;
  }
  char arg0[] = "prog";
  char* argv[] = {arg0};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write_obj(first.tris[0], 1, argv);
  out_flush();
  std::string text = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  read_result again = read(text);
  ASSERT_EQ(again.tris.size(), 8u);
  for (size_t i = 0; i < 8; i++) {
    const tri* a = first.tris[7 - i];  // reading reverses the order
    const tri* b = again.tris[i];
    ASSERT_EQ(b->has_normals, 1) << i;
    for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(same(at(a, k), at(b, k)));
      EXPECT_TRUE(same(a->normal[k], b->normal[k]));
    }
  }
}

TEST(ObjReader, ProgressDots) {
  std::string text;
  for (int i = 0; i < 5001; i++) text += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\n";
  for (int i = 0; i < 5000; i++) text += "f " + std::to_string(2 * i + 1) + " " + std::to_string(2 * i + 2) + " " +
                                         std::to_string(2 * i + 3) + "\n";
  read_result r = read(text);
  // 10002 vertices: dots before vertices 0, 5000 and 10000; 5000 faces: one dot.
  EXPECT_EQ(r.messages, "Prescanning F...\nOpening file F....5000 tris\n");
}

// ------------------------------------------------------------------------
// A plain reading of the format, one character at a time over the whole
// text, with the node registry's rule spelt out as a walk of the bin chains.

namespace {

struct plain_corner {
  int node;  // creation number
  vec loc;
};

struct plain_tri {
  plain_corner corner[3];
  bool has_normals;
  vec normal[3];
};

struct plain_reader {
  const std::string& s;
  size_t i = 0;
  explicit plain_reader(const std::string& text) : s(text) {}
  int get() { return i < s.size() ? static_cast<unsigned char>(s[i++]) : -1; }
  void skip_line() {
    while (i < s.size() && s[i] != '\n') i++;
    skip_feeds();
  }
  void skip_feeds() {
    while (i < s.size() && s[i] == '\n') i++;
  }
  void skip_rest(int c) {
    if (c == '\n') {
      skip_feeds();
    } else {
      skip_line();
    }
  }
  bool token(std::string* t) {
    while (i < s.size() && is_space(static_cast<unsigned char>(s[i]))) i++;
    if (i == s.size()) return false;
    size_t b = i;
    while (i < s.size() && !is_space(static_cast<unsigned char>(s[i]))) i++;
    *t = s.substr(b, i - b);
    return true;
  }
  vec three_numbers() {
    double v[3] = {0, 0, 0};
    std::string t;
    for (int k = 0; k < 3 && token(&t); k++) v[k] = std::strtod(t.c_str(), nullptr);
    return vec{v[0], v[1], v[2]};
  }
};

// The leading integer as strtol gives it; 0 (which names nothing) when it
// lies beyond the range of int.
int leading_int(const std::string& t) {
  long v = std::strtol(t.c_str(), nullptr, 10);
  return v < INT_MIN || v > INT_MAX ? 0 : int(v);
}

bool is_corner(const std::string& t) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return digit(t[0]) || (t[0] == '-' && t.size() > 1 && digit(t[1]));
}

bool within(vec a, vec b) {
  return std::fabs(a.x - b.x) < 0.00001 && std::fabs(a.y - b.y) < 0.00001 && std::fabs(a.z - b.z) < 0.00001;
}

std::vector<plain_tri> plain_read_obj(const std::string& text, int reverse, std::string* messages) {
  plain_reader r(text);
  vec mn{9.999e9, 9.999e9, 9.999e9}, mx{-9.999e9, -9.999e9, -9.999e9};
  int vertices = 0;
  bool flag = false;
  *messages = "Prescanning F";
  for (;;) {
    int c = r.get();
    if (c < 0) break;
    if (c == 'v') {
      int c2 = r.get();
      if (c2 < 0) break;
      if (is_space(c2)) {
        update_minmax(r.three_numbers(), mn, mx);
        if (vertices++ % 5000 == 0) *messages += ".";
      } else if (c2 == 'n') {
        flag = true;
      }
      r.skip_line();
    } else {
      r.skip_rest(c);
    }
  }
  *messages += "\nOpening file F...";
  node_bins bins;
  init_node_bins(&bins, mn.x, mx.x, 16);
  std::vector<std::vector<int>> chains(NUM_NODE_BINS);
  std::vector<vec> nodes, positions, normals;
  std::vector<plain_tri> tris;
  r.i = 0;
  for (;;) {
    int c = r.get();
    if (c < 0) break;
    if (c == 'v') {
      int c2 = r.get();
      if (c2 < 0) break;
      if (is_space(c2)) {
        positions.push_back(r.three_numbers());
      } else if (c2 == 'n') {
        flag = true;
        normals.push_back(r.three_numbers());
      }
      r.skip_line();
      continue;
    }
    if (c != 'f') {
      r.skip_rest(c);
      continue;
    }
    // The references: three (crossing lines if need be), then every corner
    // on the rest of the line up to the first other token.
    struct plain_ref {
      int vertex = 0;
      bool named = false;
      int normal = 0;
    };
    std::vector<plain_ref> refs;
    std::string t;
    auto add_ref = [&](const std::string& token) {
      plain_ref ref;
      ref.vertex = leading_int(token);
      size_t a = token.find('/');
      size_t b = a == std::string::npos ? a : token.find('/', a + 1);
      if (b != std::string::npos && b + 1 < token.size()) {
        ref.named = true;
        ref.normal = leading_int(token.substr(b + 1));
      }
      refs.push_back(ref);
    };
    for (int k = 0; k < 3; k++) {
      if (r.token(&t)) {
        add_ref(t);
      } else {
        refs.push_back(plain_ref{});
      }
    }
    for (;;) {
      while (r.i < text.size() && text[r.i] != '\n' && is_space(static_cast<unsigned char>(text[r.i]))) r.i++;
      if (r.i == text.size() || text[r.i] == '\n') break;
      r.token(&t);
      if (!is_corner(t)) break;
      add_ref(t);
    }
    r.skip_line();
    // Relative numbers count back from the lines read before the face.
    auto absolute = [](int number, size_t count) { return number < 0 ? int(count) + 1 + number : number; };
    for (size_t j = 1; j + 1 < refs.size(); j++) {
      const plain_ref* ref[3] = {&refs[0], &refs[j], &refs[j + 1]};
      int vertex[3];
      plain_tri pt{};
      for (int k = 0; k < 3; k++) {
        EXPECT_NE(ref[k]->vertex, 0);
        vertex[k] = absolute(ref[k]->vertex, positions.size());
        EXPECT_GE(vertex[k], 1);
        EXPECT_LE(vertex[k], int(positions.size()));
        vec p = positions.at(size_t(vertex[k] - 1));
        std::vector<int>& chain = chains[size_t(node_bin_of(&bins, p.x))];
        int found = -1;
        for (size_t m = chain.size(); m-- > 0;) {
          if (within(nodes[size_t(chain[m])], p)) {
            found = chain[m];
            break;
          }
        }
        if (found < 0) {
          found = int(nodes.size());
          nodes.push_back(p);
          chain.push_back(found);
        }
        int corner = reverse ? 2 - k : k;
        pt.corner[corner] = plain_corner{found, nodes[size_t(found)]};
      }
      int named[3];
      for (int k = 0; k < 3; k++) named[k] = absolute(ref[k]->normal, normals.size());
      const int* number = nullptr;
      if (ref[0]->named && ref[1]->named && ref[2]->named) {
        number = named;
      } else if (flag) {
        number = vertex;
      }
      flag = false;
      if (number) {
        pt.has_normals = true;
        for (int k = 0; k < 3; k++) {
          if (number[k] < 1 || number[k] > int(normals.size())) pt.has_normals = false;
        }
        for (int k = 0; k < 3 && pt.has_normals; k++) pt.normal[reverse ? 2 - k : k] = normals[size_t(number[k] - 1)];
      }
      tris.push_back(pt);
      if (tris.size() % 5000 == 0) *messages += ".";
    }
  }
  free_node_bins(&bins);
  *messages += std::to_string(tris.size()) + " tris\n";
  return tris;
}

// A file of every kind of line, long enough to cross many buffer ends.
std::string generated_obj(unsigned seed, size_t bytes) {
  std::mt19937 g(seed);
  auto pick = [&](int n) { return int(g() % unsigned(n)); };
  const char* blanks[] = {" ", "  ", "\t", " \t "};
  const char* ends[] = {"\n", "\n", "\n", "\r\n", "\n\n", " \n"};
  auto number = [&]() {
    static const char* odd[] = {"1e-3", "-2.5E+1", "0x10", "+.5", "-0", "7.", "1e400", "-.25e-2", "nan", "x"};
    if (pick(20) == 0) return std::string(odd[pick(10)]);
    std::string s = pick(2) ? "-" : "";
    s += std::to_string(pick(3)) + "." + std::to_string(pick(100000));
    if (pick(10) == 0) s += std::string(size_t(pick(30)), '7');  // long digit runs
    return s;
  };
  std::string text;
  int vertices = 0, normals = 0;
  while (text.size() < bytes) {
    int kind = pick(100);
    const char* sp = blanks[pick(4)];
    if (kind < 35 || vertices < 3) {
      // Vertices, some of them near or at earlier positions.
      text += std::string("v") + sp + number() + sp + number() + sp + number();
      if (pick(15) == 0) text += sp + number();
      text += ends[pick(6)];
      vertices++;
    } else if (kind < 45) {
      text += std::string("vn") + sp + number() + sp + number() + sp + number() + ends[pick(6)];
      normals++;
    } else if (kind < 85) {
      // Triangles, quads and polygons; references absolute or counted back
      // from the last vertex (normal); now and then words after the corners.
      int refs = 3 + (pick(4) == 0 ? 1 + pick(pick(10) == 0 ? 70 : 4) : 0);
      text += "f";
      int style = pick(6);
      for (int k = 0; k < refs; k++) {
        int v = 1 + pick(vertices);
        text += sp + std::to_string(pick(5) == 0 ? v - vertices - 1 : v);
        int n = 1 + pick(normals + 3);
        std::string normal = pick(60) == 0 ? "4294967297" : std::to_string(pick(5) == 0 ? -n : n);
        if (style == 1) text += "/" + std::to_string(pick(9));
        if (style == 2) text += "//" + normal;
        if (style == 3) text += "/" + std::to_string(pick(9)) + "/" + normal;
        if (style == 4 && k == 1) text += "//";
      }
      static const char* tails[] = {" # 1 2", " x 3", " +4 5", " - 6", " -x", "\t#", " .5 1", " f 1 2 3"};
      if (pick(6) == 0) text += tails[pick(8)];
      text += ends[pick(6)];
    } else if (kind < 88) {
      // A face of two references whose third is the next line, now and then
      // with a fourth after it.
      text += "f " + std::to_string(1 + pick(vertices)) + " " + std::to_string(1 + pick(vertices)) + "\n " +
              std::to_string(1 + pick(vertices));
      if (pick(3) == 0) text += " " + std::to_string(1 + pick(vertices));
      text += "\n";
    } else if (kind < 89) {
      // A normal line whose third number is on the next line.
      text += "vn 1 2\n  3\n";
      normals++;
    } else if (kind < 90) {
      // A vertex line whose last number is on the next line.
      text += "v 1 " + number() + "\n" + number() + "\n";
      vertices++;
    } else if (kind < 93) {
      text += "# comment v 1 2 3 f 1 2 3\n";
    } else if (kind < 95) {
      text += "vt 0.5 0.25\n";
    } else if (kind < 97) {
      text += pick(2) ? "g group\n" : "usemtl stone\n";
    } else if (kind < 99) {
      text += "\n";
    } else {
      // A long token that is sure to cross some buffer end.
      text += "# " + std::string(size_t(2000 + pick(5000)), 'x') + "\n";
    }
  }
  return text;
}

void expect_same_as_plain_reading(const std::string& text, int reverse) {
  std::string expected_messages;
  std::vector<plain_tri> expected = plain_read_obj(text, reverse, &expected_messages);
  read_result r = read(text, reverse);
  EXPECT_EQ(r.messages, expected_messages);
  ASSERT_EQ(r.tris.size(), expected.size());
  std::vector<node*> by_number;
  for (size_t i = 0; i < expected.size(); i++) {
    const plain_tri& e = expected[i];
    const tri* t = r.tris[expected.size() - 1 - i];
    ASSERT_EQ(t->index, int(i));
    for (int k = 0; k < 3; k++) {
      ASSERT_EQ(t->nodes[k]->index, e.corner[k].node) << "triangle " << i << " corner " << k;
      ASSERT_TRUE(same_or_nan(t->nodes[k]->loc, e.corner[k].loc));
    }
    ASSERT_EQ(t->has_normals, e.has_normals ? 1 : 0) << "triangle " << i;
    for (int k = 0; k < 3 && e.has_normals; k++) ASSERT_TRUE(same_or_nan(t->normal[k], e.normal[k])) << i;
  }
#if TARVO_CONN
  // Every corner is attached to its node, in file order.
  size_t node_total = size_t(count_nodes());
  std::vector<std::vector<std::pair<int, int>>> uses(node_total);
  for (size_t i = 0; i < expected.size(); i++) {
    const tri* t = r.tris[expected.size() - 1 - i];
    int order[3] = {0, 1, 2};
    if (reverse) order[0] = 2, order[2] = 0;
    for (int k : order) uses[size_t(t->nodes[k]->index)].push_back({t->index, k});
  }
  for (node* n = node_head; n; n = n->next) {
    const auto& u = uses[size_t(n->index)];
    ASSERT_EQ(n->num_conn_tris, int(u.size()));
    for (size_t j = 0; j < u.size(); j++) {
      ASSERT_EQ(n->conn_tri[j]->index, u[j].first);
      ASSERT_EQ(n->conn_corner[j], u[j].second);
    }
  }
#endif
}

}  // namespace

TEST(ObjReaderAgainstPlainReading, GeneratedFiles) {
  for (unsigned seed = 1; seed <= 4; seed++) {
    SCOPED_TRACE(seed);
    expect_same_as_plain_reading(generated_obj(seed, 3u << 20), seed % 2);
  }
}

TEST(ObjReaderAgainstPlainReading, SmallFiles) {
  for (unsigned seed = 100; seed < 400; seed++) {
    SCOPED_TRACE(seed);
    expect_same_as_plain_reading(generated_obj(seed, 300), 0);
  }
}
