// The STL reader: binary or ASCII by the size rule, corners merged exactly
// as the RAW reader merges the same positions, the grammar of ASCII STL,
// input that is not a regular file, and every way a file can be wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "inout.h"
#include "reader_runs.h"
#include "test_files.h"

namespace {

using facet = std::vector<vec>;  // three corners

std::string binary_stl(const std::vector<facet>& facets, const char* title = "made by a test",
                       long extra_count = 0) {
  std::string s(80, '\0');
  std::memcpy(&s[0], title, std::strlen(title));
  uint32_t n = uint32_t(long(facets.size()) + extra_count);
  s.append(reinterpret_cast<const char*>(&n), 4);
  for (const facet& f : facets) {
    float v[12] = {0, 0, 1};  // a normal that is not used
    for (int k = 0; k < 3; k++) {
      v[3 + 3 * k] = float(f[size_t(k)].x);
      v[4 + 3 * k] = float(f[size_t(k)].y);
      v[5 + 3 * k] = float(f[size_t(k)].z);
    }
    s.append(reinterpret_cast<const char*>(v), sizeof v);
    s.append(2, '\0');
  }
  return s;
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string ascii_stl(const std::vector<facet>& facets) {
  std::string s = "solid test\n";
  for (const facet& f : facets) {
    s += "  facet normal 0 0 1\n    outer loop\n";
    for (const vec& p : f) s += "      vertex " + number(p.x) + " " + number(p.y) + " " + number(p.z) + "\n";
    s += "    endloop\n  endfacet\n";
  }
  return s + "endsolid test\n";
}

std::string raw_text(const std::vector<facet>& facets) {
  std::string s;
  for (const facet& f : facets) {
    for (const vec& p : f) s += number(p.x) + " " + number(p.y) + " " + number(p.z) + " ";
    s += "\n";
  }
  return s;
}

const std::vector<facet> TWO = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}};

// What a reader built: per triangle in list order its index and, per
// corner, the node's number and position.
std::string describe(tri* list) {
  std::string s;
  for (tri* t = list; t; t = t->next) {
    s += std::to_string(t->index) + ":";
    for (int k = 0; k < 3; k++) {
      const node* n = t->nodes[k];
      char buf[120];
      std::snprintf(buf, sizeof buf, " %d(%a %a %a)", n->index, n->loc.x, n->loc.y, n->loc.z);
      s += buf;
    }
    s += t->has_normals ? " normals\n" : "\n";
  }
  return s + std::to_string(count_nodes()) + " nodes\n";
}

std::string read_stl_file(const std::string& name) {
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_stl(name.c_str());
  testing::internal::GetCapturedStderr();
  return describe(list);
}

std::string read_raw_file(const std::string& name) {
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_tin_raw(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  return describe(list);
}

// v rounded to float.  (The volatile keeps g++ 12's vectorizer from
// dropping the rounding of a double that goes to float and back.)
double float_rounded(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

// Positions on a few float values with offsets around the tolerance, over
// an x range so narrow that neighbouring bins are less than the tolerance
// apart: some corners merge, some do not, some only because of their bins.
std::vector<facet> near_corners(unsigned seed, int count) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> offset(-3, 3);
  std::vector<facet> out;
  for (int i = 0; i < count; i++) {
    facet f;
    for (int k = 0; k < 3; k++) {
      vec p{pick(rng) * 0.002, pick(rng) * 0.5, double(pick(rng))};
      p.x += offset(rng) * 0.6e-5;
      p.y += offset(rng) * 0.6e-5;
      f.push_back(vec{float_rounded(p.x), float_rounded(p.y), float_rounded(p.z)});
    }
    out.push_back(f);
  }
  return out;
}

}  // namespace

TEST(StlReader, CornersMergeAsTheRawReaderMergesThem) {
  for (unsigned seed = 1; seed <= 6; seed++) {
    std::vector<facet> facets = near_corners(seed, 400);
    std::string raw = read_raw_file(scratch_file(raw_text(facets), "raw"));
    EXPECT_EQ(read_stl_file(scratch_file(binary_stl(facets), "stl")), raw) << "binary, seed " << seed;
    EXPECT_EQ(read_stl_file(scratch_file(ascii_stl(facets), "stl")), raw) << "ASCII, seed " << seed;
  }
}

TEST(StlReader, BinaryOrAsciiByTheSizeRule) {
  std::string binary_solid = binary_stl(TWO, "solid but binary");
  std::string ascii = ascii_stl(TWO);
  std::string expected = read_raw_file(scratch_file(raw_text(TWO), "raw"));
  EXPECT_EQ(read_stl_file(scratch_file(binary_solid, "stl")), expected);
  EXPECT_EQ(read_stl_file(scratch_file(ascii, "stl")), expected);
  // An ASCII file whose size happens to fit its "count" is binary.
  std::string lucky = "solid x\n" + std::string(72, ' ');
  uint32_t one = 1;
  lucky.append(reinterpret_cast<const char*>(&one), 4);
  lucky.append(50, '\0');
  EXPECT_EQ(read_stl_file(scratch_file(lucky, "stl")), "0: 0(0x0p+0 0x0p+0 0x0p+0) 0(0x0p+0 0x0p+0 0x0p+0) "
                                                       "0(0x0p+0 0x0p+0 0x0p+0)\n1 nodes\n");
  EXPECT_EQ(read_stl_file(scratch_file(binary_stl({}), "stl")), "0 nodes\n");
}

TEST(StlReader, AsciiLayout) {
  // Several solids, names after endsolid, tabs, carriage returns, numbers in
  // every notation strtod knows, no line feed at the end.
  std::string text =
      "solid\tfirst one\r\n facet normal 0 0 0\r\n outer loop\r\n vertex 0 0 0\r\n vertex 1e0 0 0\r\n"
      " vertex 0 +1 0\r\n endloop\r\n endfacet\r\nendsolid first one\r\nsolid\nendsolid\n"
      "solid again\nfacet normal -nan inf 1\nouter loop vertex 1 0 0 vertex 0x1p0 1 0\n"
      "vertex 0 1.0 .0 endloop endfacet endsolid";
  EXPECT_EQ(read_stl_file(scratch_file(text, "stl")), read_raw_file(scratch_file(raw_text(TWO), "raw")));
}

TEST(StlReader, MessagesAndProgressDots) {
  std::vector<facet> facets(5001, facet{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  for (const std::string& text : {binary_stl(facets), ascii_stl(facets)}) {
    reader_run r = run_reader([](const char* n) { read_stl(n); }, text, "stl");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, "Prescanning F..\nOpening file F....5001 tris\n");
  }
}

TEST(StlReader, BadFiles) {
  std::string two = binary_stl(TWO);
  std::string ascii = ascii_stl(TWO);
  auto cut = [](const std::string& s, size_t n) { return s.substr(0, s.size() - n); };
  auto replaced = [&](const char* from, const char* to) {
    std::string s = ascii;
    s.replace(s.find(from), std::strlen(from), to);
    return s;
  };
  const std::string neither = "Prescanning F\nERROR (read_stl): the file is neither binary STL ";
  const std::string not_solid = " nor ASCII STL (it does not begin with \"solid\")\nQuitting.";
  struct bad {
    const char* what;
    std::string text;
    std::string messages;
  };
  const bad cases[] = {
      {"empty", "", neither + "(it is shorter than the 84-byte header)" + not_solid},
      {"short", "abc", neither + "(it is shorter than the 84-byte header)" + not_solid},
      {"last facet cut", cut(two, 1), neither + "(its 2 facets need 184 bytes, it holds 183)" + not_solid},
      {"count too high", binary_stl(TWO, "x", 1), neither + "(its 3 facets need 234 bytes, it holds 184)" + not_solid},
      {"a byte too many", two + "x", neither + "(its 2 facets need 184 bytes, it holds 185)" + not_solid},
      {"ASCII cut", cut(ascii, 37), "Prescanning F.\nERROR (read_stl): the file ends inside ASCII facet 2\nQuitting."},
      {"no endsolid", cut(ascii, 14), "Prescanning F.\nERROR (read_stl): the file ends before \"endsolid\"\nQuitting."},
      {"a fourth vertex", replaced("endloop", "vertex 0 0 0 endloop"),
       "Prescanning F\nERROR (read_stl): ASCII facet 1: \"endloop\" expected\nQuitting."},
      {"two vertices", replaced("      vertex 0 1 0\n    endloop", "endloop"),
       "Prescanning F\nERROR (read_stl): ASCII facet 1: \"vertex\" expected\nQuitting."},
      {"not a number", replaced("vertex 1 0 0", "vertex 1 0 0x"),
       "Prescanning F\nERROR (read_stl): ASCII facet 1: a vertex coordinate is not a number\nQuitting."},
      {"upper case", replaced("facet normal", "FACET NORMAL"),
       "Prescanning F\nERROR (read_stl): ASCII facet 1: \"facet\" or \"endsolid\" expected\nQuitting."},
      {"text after the end", ascii + "junk\n",
       "Prescanning F.\nERROR (read_stl): text after \"endsolid\" that begins no other \"solid\"\nQuitting."},
  };
  for (const bad& b : cases) {
    reader_run r = run_reader([](const char* n) { read_stl(n); }, b.text, "stl");
    EXPECT_EQ(r.status, 1) << b.what;
    EXPECT_EQ(r.messages, b.messages) << b.what;
  }
}

TEST(StlReader, InputThatIsNotARegularFile) {
  // A pipe can be read once: the reader keeps what it read, and decides on
  // binary or ASCII once it has seen the end.
  std::vector<facet> facets = near_corners(9, 300);
  std::string expected = read_raw_file(scratch_file(raw_text(facets), "raw"));
  for (const std::string& text : {binary_stl(facets), ascii_stl(facets), binary_stl(facets, "solid")}) {
    std::string fifo = scratch_file("", "stl");
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      for (size_t done = 0; done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += size_t(n);
      }
      close(fd);
    });
    std::string got = read_stl_file(fifo);
    writer.join();
    unlink(fifo.c_str());
    EXPECT_EQ(got, expected);
  }
}

TEST(StlReader, FacetsWithCornersThatAreNotFiniteAreLeftOut) {
  // Left out of the triangles and of the x extent: the far corner would
  // otherwise widen the bins so that x = 0.000047 and 0.000053 (within the
  // tolerance, in two bins of the extent 0 to 1) shared one, and merged.
  const double nan = std::nan(""), inf = INFINITY;
  const std::vector<facet> facets = {{{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                                     {{0.000047, 0, 0}, {0.000053, 0, 0}, {0, 0, 1}},
                                     {{1e30, 0, 0}, {1, 0, 0}, {0, -inf, 0}},
                                     {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
  const std::vector<facet> kept = {facets[1], facets[3]};
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "ASCII");
    std::string text = binary ? binary_stl(facets) : ascii_stl(facets);
    reader_run r = run_reader([](const char* n) { read_stl(n); }, text, "stl");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.messages, "Prescanning F.\nOpening file F...2 tris\nLeft out 2 triangles whose corners are not finite\n");
    std::string got = read_stl_file(scratch_file(text, "stl"));
    EXPECT_EQ(got, read_stl_file(scratch_file(binary ? binary_stl(kept) : ascii_stl(kept), "stl")));
    EXPECT_EQ(got.substr(got.rfind('\n', got.size() - 2) + 1), "6 nodes\n");
  }
}

#if TARVO_CONN
TEST(StlReader, EveryCornerIsAttachedToItsNode) {
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_stl(scratch_file(binary_stl(TWO), "stl").c_str());
  testing::internal::GetCapturedStderr();
  std::vector<tri*> tris = as_vector(list);
  ASSERT_EQ(tris.size(), 2u);
  node* shared = tris[1]->nodes[1];  // (1, 0, 0): corner 1 of the first facet, 0 of the second
  ASSERT_EQ(shared->num_conn_tris, 2);
  EXPECT_EQ(shared->conn_tri[0], tris[1]);
  EXPECT_EQ(shared->conn_corner[0], 1);
  EXPECT_EQ(shared->conn_tri[1], tris[0]);
  EXPECT_EQ(shared->conn_corner[1], 0);
}
#endif
