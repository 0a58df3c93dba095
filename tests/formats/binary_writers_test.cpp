// The binary STL and PLY writers: their bytes, the way back through the
// readers, the output keys that choose them, and their refusal to write
// to a terminal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "inout.h"
#include "test_files.h"

namespace {

// Writes the text to a scratch file and reads it into an emptied node list; the extension names
// the format. The reader's messages are captured and dropped. Lists from earlier calls stay
// usable, which the tests that compare a mesh before and after a round trip depend on.
tri* read_text(const std::string& text, const char* extension) {
  std::string name = scratch_file(text, extension);
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_input(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  return list;
}

struct written {
  std::string bytes;
  std::string messages;
};

template <class Write>
written capture(Write write) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  write();
  // Output still buffered has to reach stdout before the capture ends, or it would be missing from
  // the bytes.
  out_flush();
  written w;
  w.bytes = testing::internal::GetCapturedStdout();
  w.messages = testing::internal::GetCapturedStderr();
  return w;
}

// Copies with memcpy because record fields need not be aligned: the second STL record starts at 84
// + 50 = 134. The bytes are taken in host order, so the expected values suit a little-endian
// machine.
float f32(const std::string& s, size_t at) {
  float v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

double f64(const std::string& s, size_t at) {
  double v;
  std::memcpy(&v, s.data() + at, 8);
  return v;
}

uint32_t u32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// v rounded to float.  (The volatile keeps g++ 12's vectorizer from
// dropping the rounding of a double that goes to float and back.)
double float_rounded(double v) {
  volatile float f = static_cast<float>(v);
  return f;
}

// Stricter than ==, which would let -0.0 pass for 0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Random positions with every bit of their doubles in use.
std::string random_raw(unsigned seed, int count) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-3, 3);
  std::string s;
  char buf[40];
  for (int i = 0; i < count; i++) {
    for (int k = 0; k < 9; k++) {
      // Seventeen significant digits are enough for the text to read back as the very same double,
      // so a difference found later cannot come from this step.
      std::snprintf(buf, sizeof buf, "%.17g ", u(rng));
      s += buf;
    }
    s += "\n";
  }
  return s;
}

}  // namespace

TEST(StlWriter, HeaderNormalsAndCorners) {
  // Counter-clockwise seen from +z, clockwise, and one with its corners on a line.
  tri* list = read_text("0 0 0 2 0 0 0 3 0\n0 0 1 0 0.5 1 0.5 0 1\n0 0 0 1 1 1 2 2 2\n", "raw");
  written w = capture([&] { write_stl(list); });
  EXPECT_EQ(w.messages, "Writing triangles to stdout\nWrote binary STL information, 3 triangles\n");
  // An 80-byte header and a 4-byte count, then 50 bytes a triangle: twelve floats and two more
  // bytes. Three triangles make 234 bytes.
  ASSERT_EQ(w.bytes.size(), 84u + 3 * 50);
  EXPECT_EQ(w.bytes.substr(0, 80), "Binary STL written by tarvokit" + std::string(50, ' '));
  EXPECT_EQ(u32(w.bytes, 80), 3u);
  // Each row is a unit normal followed by three corners. For the last row the edges (2 0 0) and (0
  // 3 0) have the cross product (0 0 6), scaled to (0 0 1). Corners on a line have a zero cross
  // product, and the normal stays 0 0 0.
  const float expect[3][12] = {{0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2},  // the list runs in reverse
                               {0, 0, -1, 0, 0, 1, 0, 0.5, 1, 0.5, 0, 1},
                               {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0}};
  for (size_t i = 0; i < 3; i++) {
    size_t at = 84 + 50 * i;
    for (size_t k = 0; k < 12; k++) EXPECT_EQ(f32(w.bytes, at + 4 * k), expect[i][k]) << i << " " << k;
    EXPECT_EQ(w.bytes.substr(at + 48, 2), std::string(2, '\0'));
  }
}

TEST(StlWriter, CornersComeBackWithinFloatRounding) {
  std::string raw = random_raw(3, 200);
  std::vector<tri*> before = as_vector(read_text(raw, "raw"));
  written w = capture([&] { write_stl(before[0]); });
  std::vector<tri*> after = as_vector(read_text(w.bytes, "stl"));
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < before.size(); i++) {
    const tri* a = before[before.size() - 1 - i];  // each read reverses the list
    for (int k = 0; k < 3; k++) {
      // Exact equality is right here: the only rounding is from double to float, and widening the
      // float again on reading changes nothing.
      EXPECT_EQ(after[i]->nodes[k]->loc.x, float_rounded(a->nodes[k]->loc.x));
      EXPECT_EQ(after[i]->nodes[k]->loc.y, float_rounded(a->nodes[k]->loc.y));
      EXPECT_EQ(after[i]->nodes[k]->loc.z, float_rounded(a->nodes[k]->loc.z));
    }
  }
}

TEST(PlyWriter, HeaderAndRecords) {
  tri* list = read_text("0 0 0 1 0 0 0 1 0\n1 0 0 1 1 0 0 1 0\n", "raw");
  // A line break inside an argument would end the header's comment line early, so the expected
  // header has a space in place of each \n and \r.
  char a0[] = "tarvorecode", a1[] = "two\nlines\r.raw", a2[] = "-oply";
  char* argv[] = {a0, a1, a2};
  written w = capture([&] { write_ply(list, 3, argv); });
  EXPECT_EQ(w.messages, "Writing triangles to stdout\nWrote binary PLY information, 2 triangles\n");
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment Triangle mesh written from tarvokit\n"
      "comment tarvorecode two lines .raw -oply\nelement vertex 4\nproperty double x\nproperty double y\n"
      "property double z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
  ASSERT_EQ(w.bytes.substr(0, header.size()), header);
  // A vertex is three doubles, 24 bytes; a face is a count byte and three 4-byte indices, 13
  // bytes. The triangles share an edge, so six corners need only four vertices: 96 + 26 bytes
  // after the header.
  ASSERT_EQ(w.bytes.size(), header.size() + 4 * 24 + 2 * 13);
  // Vertices in order of first use along the list, whose head is the
  // second triangle: (1 0 0) (1 1 0) (0 1 0) (0 0 0).
  const double v[4][3] = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
  size_t at = header.size();
  for (const auto& p : v) {
    for (double c : p) {
      EXPECT_EQ(f64(w.bytes, at), c);
      at += 8;
    }
  }
  const uint32_t faces[2][3] = {{0, 1, 2}, {3, 0, 2}};
  for (const auto& f : faces) {
    EXPECT_EQ(w.bytes[at], 3);
    for (int k = 0; k < 3; k++) EXPECT_EQ(u32(w.bytes, at + 1 + 4 * size_t(k)), f[k]);
    at += 13;
  }
}

TEST(PlyWriter, PositionsComeBackBitForBitAndNormalsAsFloats) {
  // Without normals, and with normals on some triangles only (the others'
  // corners then have the normal 0 0 0).
  std::string raw = random_raw(5, 300);
  std::string tin;
  size_t start = 0;
  for (int i = 0; start < raw.size(); i++) {
    size_t end = raw.find('\n', start);
    std::string line = raw.substr(start, end - start);
    // Triangles 0, 3, 6 and so on get no normals. The others reuse their own nine coordinates as
    // three normals, written on the line before the triangle.
    if (i % 3 != 0) tin += "n " + line + "\n";
    tin += "t " + line + "\n";
    start = end + 1;
  }
  for (const char* ext : {"raw", "tin"}) {
    std::vector<tri*> before = as_vector(read_text(ext[0] == 'r' ? raw : tin, ext));
    // Counted now because the next read_text empties the node list.
    int nodes_before = count_nodes();
    char a0[] = "test";
    char* argv[] = {a0};
    written w = capture([&] { write_ply(before[0], 1, argv); });
    std::vector<tri*> after = as_vector(read_text(w.bytes, "ply"));
    ASSERT_EQ(after.size(), before.size()) << ext;
    EXPECT_EQ(count_nodes(), nodes_before) << ext;  // every node once: no normal differs here
    for (size_t i = 0; i < before.size(); i++) {
      const tri* a = before[before.size() - 1 - i];
      const tri* b = after[i];
      // Normals belong to the vertices of the whole PLY file, so after the tin round trip even
      // triangles that had none carry them; after the raw one no triangle does.
      ASSERT_EQ(b->has_normals, ext[0] == 't') << ext;
      for (int k = 0; k < 3; k++) {
        EXPECT_TRUE(same_bits(b->nodes[k]->loc.x, a->nodes[k]->loc.x));
        EXPECT_TRUE(same_bits(b->nodes[k]->loc.y, a->nodes[k]->loc.y));
        EXPECT_TRUE(same_bits(b->nodes[k]->loc.z, a->nodes[k]->loc.z));
        if (!b->has_normals) continue;
        vec n = a->has_normals ? a->normal[k] : vec{0, 0, 0};
        EXPECT_EQ(b->normal[k].x, float_rounded(n.x));
        EXPECT_EQ(b->normal[k].z, float_rounded(n.z));
      }
    }
  }
}

TEST(BinaryWriters, ChosenByTheOutputKey) {
  tri* list = read_text("0 0 0 1 0 0 0 1 0\n", "raw");
  char a0[] = "test";
  char* argv[] = {a0};
  struct key_case {
    const char* key;
    const char* begins;
  };
  // A key is matched by how it begins: plyx still selects PLY and stlb binary STL. The shortened
  // pl gives the mesh { text instead, and st gives plain numbers.
  const key_case cases[] = {{"ply", "ply\n"}, {"plyx", "ply\n"}, {"pl", "mesh {"}, {"pov", "mesh {"},
                            {"stl", "Binary STL"}, {"stlb", "Binary STL"}, {"st", "0.000000 "}};
  for (const key_case& c : cases) {
    written w = capture([&] { write_output(list, c.key, 1, argv); });
    EXPECT_EQ(w.bytes.substr(0, std::strlen(c.begins)), c.begins) << c.key;
  }
}

TEST(BinaryWritersDeathTest, RefuseATerminal) {
  tri* list = read_text("0 0 0 1 0 0 0 1 0\n", "raw");
  char a0[] = "test";
  char* argv[] = {a0};
  // Puts a pseudo-terminal on descriptor 1. It is called inside EXPECT_EXIT, so only the child
  // process loses its stdout. A failed setup aborts, which cannot be mistaken for the expected
  // exit with status 1. The master end stays open, since closing it would hang up the terminal.
  auto to_terminal = [] {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0) std::abort();
    dup2(slave, 1);
  };
  // The pattern is anchored at both ends, so the refusal must be the only message: it has to come
  // before the usual "Writing triangles to stdout".
  EXPECT_EXIT((to_terminal(), write_stl(list)), testing::ExitedWithCode(1),
              "^Binary STL output not written to a terminal; redirect standard output to a file or a pipe\n$");
  EXPECT_EXIT((to_terminal(), write_output(list, "ply", 1, argv)), testing::ExitedWithCode(1),
              "^Binary PLY output not written to a terminal; redirect standard output to a file or a pipe\n$");
}
