// The RAW and TIN reader: record and token rules, normals, merging, order,
// messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inout.h"
#include "test_files.h"

namespace {

struct read_result {
  std::vector<tri*> tris;
  std::string messages;
};

read_result read(const std::string& text, const std::string& ext) {
  std::string name = scratch_file(text, ext);
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_tin_raw(name.c_str(), ext == "tin" ? 1 : 0);
  read_result r{as_vector(list), testing::internal::GetCapturedStderr()};
  // Drop the file name from the messages.
  for (size_t p; (p = r.messages.find(name)) != std::string::npos;) r.messages.replace(p, name.size(), "F");
  return r;
}

vec at(tri* t, int corner) { return t->nodes[corner]->loc; }

}  // namespace

TEST(RawReader, SharesCornersAndReversesTheOrder) {
  read_result r = read("0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n", "raw");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(r.tris[0]->index, 1);  // the head is the last triangle of the file
  EXPECT_EQ(r.tris[1]->index, 0);
  EXPECT_EQ(count_nodes(), 4);
  EXPECT_EQ(r.tris[0]->nodes[0], r.tris[1]->nodes[1]);
  EXPECT_EQ(r.tris[0]->nodes[2], r.tris[1]->nodes[2]);
  EXPECT_EQ(r.tris[0]->nodes[1]->index, 3);  // numbered in order of first appearance
  EXPECT_EQ(r.tris[0]->has_normals, 0);
  EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F...2 tris\n");
}

TEST(RawReader, RecordRules) {
  // A comment, a header of words, a triangle split over lines, a record cut
  // short at the end of the file.
  read_result r = read(
      "# a comment 1 2 3 4 5 6 7 8 9\nsolid made by hand\n0 0 0\n1 0 0\n  0 1 0\n\n\n2 2 2 3 3 3 4 4\n", "raw");
  ASSERT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(at(r.tris[0], 1).x, 1);
  EXPECT_EQ(at(r.tris[0], 2).y, 1);
}

TEST(RawReader, DroppedRecordsResumeAfterTheirLastToken) {
  // The building pass drops a header word by word and goes on after the last
  // word it read, not at the next line: a "#" that follows is then read as a
  // token, and the numbers after it form a triangle.  The prescan skips the
  // rest of each line instead and never sees that triangle.
  read_result r = read("solid\n# 1 2 3 4 5 6 7 8 9\n", "raw");
  ASSERT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(at(r.tris[0], 2).z, 9);
  EXPECT_EQ(r.messages, "Prescanning F\nOpening file F...1 tris\n");
}

TEST(RawReader, ExtraNumbersStartTheNextTriangle) {
  // The prescan drops the three extra numbers; the building pass reads them
  // as the start of a second triangle, completed by the next line.
  read_result r = read("0 0 0 1 0 0 0 1 0 5 5 5\n6 6 6 7 7 7\n", "raw");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(at(r.tris[0], 0).x, 5);
  EXPECT_EQ(at(r.tris[0], 2).z, 7);
  EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F...2 tris\n");
}

TEST(RawReader, TokenRules) {
  read_result r = read("1e308 -1e308 1e-320 +inf -inf +nan ,5 +.5 0x10\n", "raw");
  ASSERT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(at(r.tris[0], 0).x, 1e308);
  EXPECT_EQ(at(r.tris[0], 0).y, -1e308);
  EXPECT_EQ(at(r.tris[0], 0).z, 1e-320);
  EXPECT_EQ(at(r.tris[0], 1).x, INFINITY);
  EXPECT_EQ(at(r.tris[0], 1).y, -INFINITY);
  EXPECT_TRUE(std::isnan(at(r.tris[0], 1).z));
  EXPECT_EQ(at(r.tris[0], 2).x, 0);  // "," begins a number whose value is 0
  EXPECT_EQ(at(r.tris[0], 2).y, 0.5);
  EXPECT_EQ(at(r.tris[0], 2).z, 16);
  // A token that does not begin like a number ends the record: "inf" and
  // "nan" do not, "+inf" and "-nan" do.
  for (const char* t : {"x9", "inf", "nan"}) {
    r = read(std::string("1 2 3 4 5 6 7 8 ") + t + "\n", "raw");
    EXPECT_EQ(r.tris.size(), 0u) << t;
  }
}

TEST(RawReader, EmptyAndCommentOnlyFiles) {
  for (const char* text : {"", "# only\n# comments\n", "\n\n\n"}) {
    read_result r = read(text, "raw");
    EXPECT_EQ(r.tris.size(), 0u);
    EXPECT_EQ(r.messages, "Prescanning F\nOpening file F...0 tris\n");
  }
}

TEST(RawReader, ProgressDotsEvery5000Records) {
  std::string text;
  for (int i = 0; i < 10001; i++) text += std::to_string(i) + " 0 0 " + std::to_string(i) + " 1 0 0 0 1\n";
  read_result r = read(text, "raw");
  EXPECT_EQ(r.tris.size(), 10001u);
  EXPECT_EQ(r.messages, "Prescanning F...\nOpening file F.....10001 tris\n");
}

TEST(TinReader, NormalLinesApplyToTheNextTriangle) {
  read_result r = read(
      "n 0 0 1 0 0 1 0 0 1\nt 0 0 0 1 0 0 0 1 0\nt 1 0 0 1 1 0 0 1 0\nx ignored line\nn 1 0 0 0 1 0 0 0 1\n"
      "t 5 5 5 6 6 6 7 7 7\nn 9 9 9 9 9 9 9 9 9\n",
      "tin");
  ASSERT_EQ(r.tris.size(), 3u);
  tri* first = r.tris[2];
  EXPECT_EQ(first->has_normals, 1);
  EXPECT_EQ(first->normal[2].z, 1);
  EXPECT_EQ(r.tris[1]->has_normals, 0);
  EXPECT_EQ(r.tris[0]->has_normals, 1);
  EXPECT_EQ(r.tris[0]->normal[1].y, 1);
  // The "n" records count for the building pass's dots: one before the first triangle.
  EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F....3 tris\n");
}

TEST(TinReader, BlankLinesNeverSwallowTheNextLine) {
  read_result r = read("\nt 0 0 0 1 0 0 0 1 0\n\n\nt 1 2 x\n\nt 1 0 0 1 1 0 0 1 0\n", "tin");
  ASSERT_EQ(r.tris.size(), 2u);
  EXPECT_EQ(at(r.tris[0], 1).y, 1);
  EXPECT_EQ(at(r.tris[1], 1).x, 1);
}

TEST(TinReader, DroppedRecordContinuesAfterItsLastToken) {
  // "t 1 2 3" then the next "t" ends it as a token; reading goes on after
  // that "t", so the rest of that line is skipped too.
  read_result r = read("t 1 2 3\nt 0 0 0 1 0 0 0 1 0\nt 1 0 0 1 1 0 0 1 0\n", "tin");
  ASSERT_EQ(r.tris.size(), 1u);
  EXPECT_EQ(at(r.tris[0], 1).y, 1);
}

namespace {

// A strip of triangles k = 0 .. n-1 over the points p(j): triangle k is
// p(k), p(k+1), p(k+2), so node j is p(j) and triangle k has nodes k, k+1
// and k+2.  Each triangle's corners are printed with `corner` and joined by
// `between`; the record ends with `end`; `before` comes before each record
// (a TIN normal line, a comment).
vec strip_point(int j) { return vec{j * 0.5, (j % 2) * 1.0, 0.25 * (j % 3)}; }

std::string strip_text(int n, const char* before, const char* between, const char* end) {
  std::string text;
  char buf[64];
  for (int k = 0; k < n; k++) {
    text += before;
    for (int c = 0; c < 3; c++) {
      vec p = strip_point(k + c);
      std::snprintf(buf, sizeof buf, "%g %g %g", p.x, p.y, p.z);
      text += buf;
      text += c < 2 ? between : end;
    }
  }
  return text;
}

// Checks the triangles, nodes and normals of a strip of n triangles, and
// the messages with `dots` dots from the building pass.
void expect_strip(const read_result& r, int n, bool normals, int dots) {
  ASSERT_EQ(r.tris.size(), size_t(n));
  EXPECT_EQ(count_nodes(), n + 2);
  for (int k = 0; k < n; k++) {
    const tri* t = r.tris[size_t(n - 1 - k)];
    ASSERT_EQ(t->index, k);
    for (int c = 0; c < 3; c++) {
      ASSERT_EQ(t->nodes[c]->index, k + c) << "triangle " << k;
      vec p = strip_point(k + c);
      ASSERT_TRUE(t->nodes[c]->loc.x == p.x && t->nodes[c]->loc.y == p.y && t->nodes[c]->loc.z == p.z);
    }
    ASSERT_EQ(t->has_normals, normals ? 1 : 0);
    if (normals) {
      ASSERT_EQ(t->normal[2].z, 1.0) << "triangle " << k;
    }
  }
  std::string prescan_dots(size_t((n + 4999) / 5000), '.');
  EXPECT_EQ(r.messages, "Prescanning F" + prescan_dots + "\nOpening file F..." + std::string(size_t(dots), '.') +
                            std::to_string(n) + " tris\n");
}

}  // namespace

TEST(RawReader, FilesOfManyWindowsInEveryLayout) {
  // Files of several megabytes are read in windows whose blocks are parsed
  // apart; every layout must give the same triangles and messages, however
  // the records fall on the seams.
  const int n = 150000;
  struct layout {
    const char* name;
    const char* before;
    const char* between;
    const char* end;
  };
  const layout layouts[] = {
      {"a record per line", "", " ", "\n"},
      {"lines ending in a blank", "", " ", " \n"},
      {"carriage returns", "", " ", "\r\n"},
      {"a corner per line", "", "\n", "\n"},
      {"comments and blank lines between", "# next\n\n", " ", "\n\n"},
  };
  for (const layout& l : layouts) {
    SCOPED_TRACE(l.name);
    expect_strip(read(strip_text(n, l.before, l.between, l.end), "raw"), n, false, n / 5000);
  }
}

TEST(TinReader, FilesOfManyWindowsKeepEveryNormal) {
  // Every triangle line follows its own normal line, also where a window
  // ends between the two.
  const int n = 150000;
  read_result r = read(strip_text(n, "n 0 0 1 0 0 1 0 0 1\nt ", " ", "\n"), "tin");
  // The normal records count for the dots too: the one of triangle k when
  // k is a multiple of 5000.
  expect_strip(r, n, true, (n + 4999) / 5000 + n / 5000);
}
