// Recognition of the input format from content: one table of inputs and the
// format each fits, and for every row the properties the callers rely on:
// a shorter prefix of the bytes either asks for more or gives the same
// answer, and reading the bytes through a small window that passes over the
// lines that begin no record gives the same answer too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "inout.h"

namespace {

std::string binary_stl(const std::string& header, uint32_t count, size_t extra = 0) {
  std::string s = header;
  s.resize(80, '\0');
  for (int i = 0; i < 4; i++) s += char((count >> (8 * i)) & 0xff);
  std::mt19937 rnd(count);
  for (size_t i = 0; i < 50 * size_t(count) + extra; i++) s += char(rnd() & 0xff);
  return s;
}

std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 rnd(seed);
  std::string s;
  for (size_t i = 0; i < n; i++) s += char(rnd() & 0xff);
  return s;
}

const std::string TRI = "0 0 0 1 0 0 0 1 0\n";

struct row {
  const char* what;
  std::string bytes;
  input_kind kind;
  input_kind first = INPUT_UNKNOWN;
  input_kind second = INPUT_UNKNOWN;
};

std::vector<row> rows() {
  std::string cube_stl = "solid cube\n  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n";
  return {
      {"nothing", "", INPUT_EMPTY},
      // RAW: a record of nine numbers beginning a line
      {"raw", TRI, INPUT_RAW},
      {"raw after a comment and a header of words", "# made by hand\nstone of 2 triangles\n" + TRI, INPUT_RAW},
      {"raw record over three lines", "0 0 0\n1 0 0\n0 1 0\n", INPUT_RAW},
      {"raw with leading blanks and CRLF", "  .5 -1 +2 1 0 0 0 1 0\r\n", INPUT_RAW},
      {"raw header that starts with t", "triangles\n" + TRI, INPUT_RAW},
      {"raw header that starts with n", "name: stone\n" + TRI, INPUT_RAW},
      {"raw header that starts with v", "version 2\n" + TRI, INPUT_RAW},
      {"raw without a line feed at the end", "0 0 0 1 0 0 0 1 0", INPUT_RAW},
      {"numbers that make no record", "8 12 0\n", INPUT_UNKNOWN},
      {"a record cut by a word", "1 2 3 4 x\n", INPUT_UNKNOWN},
      {"a record cut by the end", "1 2 3 4 5 6 7 8", INPUT_UNKNOWN},
      // TIN: "t" or "n" and nine numbers
      {"tin", "t " + TRI, INPUT_TIN},
      {"tin normals first", "n 0 0 1 0 0 1 0 0 1\nt " + TRI, INPUT_TIN},
      {"tin letter glued to its number", "t0 0 0 1 0 0 0 1 0\n", INPUT_TIN},
      {"tin record over two lines", "t 0 0 0 1 0 0\n0 1 0\n", INPUT_TIN},
      {"tin record that runs on to the next line", "t 1 2\n" + TRI, INPUT_TIN},
      {"tin letter and a word", "t 1 2 x\n" + TRI, INPUT_RAW},
      // OBJ: its vertex, normal, texture and face lines
      {"obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", INPUT_OBJ},
      {"obj after its header lines", "# exported\nmtllib stone.mtl\no Stone\ng part\ns off\nv 1 1 1\n", INPUT_OBJ},
      {"obj normal first", "vn 0 0 1\n", INPUT_OBJ},
      {"obj texture first", "vt 0.5 0.5\n", INPUT_OBJ},
      {"obj face first", "f -1 -2 -3\n", INPUT_OBJ},
      {"obj tab after the keyword", "v\t1 2 3\n", INPUT_OBJ},
      {"obj keyword alone", "v\nf x\n", INPUT_UNKNOWN},
      // MSH version 1, and the sections of later versions
      {"msh", "$NOD\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n$ENDNOD\n", INPUT_MSH},
      {"msh of a later version", "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n",
       INPUT_UNKNOWN},
      {"msh section not first", "\n$NOD\n3\n1 0 0 0\n2 1 0 0\n3 0 1 0\n", INPUT_UNKNOWN},
      // STL
      {"ascii stl", cube_stl, INPUT_ASCII_STL},
      {"ascii stl of no facet", "solid empty\nendsolid empty\n", INPUT_ASCII_STL},
      {"ascii stl after blank lines", "\n  solid\n\n facet normal 0 0 1\n", INPUT_ASCII_STL},
      {"solid word without facets", "solid stone\n" + TRI, INPUT_RAW},
      {"solidified is no stl", "solidified\nfacet\n", INPUT_UNKNOWN},
      {"binary stl", binary_stl("binary exported", 3), INPUT_BINARY_STL},
      {"binary stl of no triangle", binary_stl("", 0), INPUT_BINARY_STL},
      {"binary stl whose header says solid", binary_stl("solid part", 2), INPUT_BINARY_STL},
      {"binary stl cut short", binary_stl("part", 3).substr(0, 84 + 50 * 3 - 7), INPUT_UNKNOWN},
      {"binary stl with a byte too many", binary_stl("part", 3, 1), INPUT_UNKNOWN},
      {"binary stl whose header runs on into its triangles",
       std::string("solid x\nno facet") + std::string(64, ' ') + std::string("\1\0\0\0", 4) + std::string(40, '\2') +
           "\n" + std::string(9, '\3'),
       INPUT_BINARY_STL},
      {"binary stl that is also ascii stl", binary_stl("solid x\nfacet normal 0 0 1\n", 1), INPUT_AMBIGUOUS,
       INPUT_ASCII_STL, INPUT_BINARY_STL},
      // PLY, text or binary after its header
      {"ply", "ply\nformat ascii 1.0\nelement vertex 3\n", INPUT_PLY},
      {"ply with CRLF", "ply\r\nformat ascii 1.0\r\n", INPUT_PLY},
      {"binary ply", "ply\nformat binary_little_endian 1.0\nend_header\n" + random_bytes(64, 5), INPUT_PLY},
      {"plywood is no ply", "plywood\n" + TRI, INPUT_RAW},
      // heightmaps, by their signatures
      {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + random_bytes(64, 6), INPUT_PNG},
      {"png signature cut", std::string("\x89PNG\r\n\x1a", 7), INPUT_UNKNOWN},
      {"plain pgm", "P2\n3 3\n255\n1 2 3 4 5 6 7 8 9\n", INPUT_PGM},
      {"raw pgm", "P5 4 4 65535\n" + random_bytes(32, 7), INPUT_PGM},
      {"P2 word that begins no pgm", "P2x\n" + TRI, INPUT_RAW},
      {"little-endian tiff", std::string("II*\0\x08\0\0\0", 8) + random_bytes(64, 8), INPUT_TIFF},
      {"big-endian tiff", std::string("MM\0*\0\0\0\x08", 8) + random_bytes(64, 9), INPUT_TIFF},
      {"bigtiff", std::string("II+\0\x08\0\0\0", 8), INPUT_TIFF},
      // glTF: a glb by its magic, JSON by an object with a member
      {"glb", std::string("glTF\2\0\0\0", 8) + random_bytes(64, 6), INPUT_GLB},
      {"glb cut after its magic", "glTF", INPUT_GLB},
      {"gltf json", "{\"asset\":{\"version\":\"2.0\"}}", INPUT_GLTF},
      {"gltf json after white space", " \r\n\t{ \n  \"asset\": {}\n}\n", INPUT_GLTF},
      {"json array is no gltf", "[1, 2, 3]\n", INPUT_UNKNOWN},
      {"a brace before a record", "{\n" + TRI, INPUT_RAW},
      // Radiance polygons
      {"radiance", "default polygon p0\n0 0 9 0 0 0 1 0 0 0 1 0\n", INPUT_RADIANCE},
      {"radiance after a comment", "# scene\nmat polygon floor\n0\n0\n9 0 0 0 1 0 0 0 1 0\n", INPUT_RADIANCE},
      {"polygon word without a name", "default polygon\n" + TRI, INPUT_RAW},
      // no format
      {"only comments and blank lines", "# a\n\n   \n# b\n", INPUT_UNKNOWN},
      {"words only", "hello world\nthis is text\n", INPUT_UNKNOWN},
      {"random bytes", random_bytes(4096, 1), INPUT_UNKNOWN},
      {"a nul byte before the record", std::string("# \0\n", 4) + TRI, INPUT_UNKNOWN},
      {"a control byte in the record", "0 0 0 1 0 0 0 1\x01 0\n", INPUT_UNKNOWN},
      {"a control byte in a record's later line", "0 0 0\n1 0\x02 0\n0 1 0\n", INPUT_UNKNOWN},
      {"control bytes after the record do not count", TRI + random_bytes(100, 2), INPUT_RAW},
      {"bytes above 127 are text", "# r\xc3\xa9sum\xc3\xa9\n" + TRI, INPUT_RAW},
  };
}

bool same(const recognition& a, const recognition& b) {
  if (a.kind != b.kind) return false;
  return a.kind != INPUT_AMBIGUOUS || (a.first == b.first && a.second == b.second);
}

recognition whole(const std::string& s) {
  auto d = reinterpret_cast<const unsigned char*>(s.data());
  return recognise_input(d, s.size(), s.size(), true, false);
}

// Reads s as tarvoclip reads standard input: windows of w bytes; while a
// window decides nothing, the lines it passed over go and the window moves
// on.  Sets *cut when a window had to judge a line longer than itself.
recognition through_window(const std::string& s, size_t w, bool* cut) {
  auto d = reinterpret_cast<const unsigned char*>(s.data());
  size_t pos = 0;
  bool at_start = true;
  *cut = false;
  for (;;) {
    size_t n = std::min(w, s.size() - pos);
    bool at_end = pos + n == s.size();
    unsigned long long total = at_start ? s.size() : (at_end ? n : UNKNOWN_SIZE);
    recognition open = recognise_input(d + pos, n, total, at_start, false);
    if (!at_end && open.kind == INPUT_MORE && open.skip == 0) *cut = true;
    recognition r = recognise_input(d + pos, n, total, at_start, !at_end);
    if (r.kind != INPUT_MORE) return r;
    EXPECT_TRUE(r.skip > 0 || r.skip_line) << "no progress at byte " << pos;
    pos += r.skip;
    if (r.skip_line) {
      while (pos < s.size() && s[pos] != '\n') pos++;
      while (pos < s.size() && s[pos] == '\n') pos++;
    }
    at_start = false;
  }
}

TEST(RecogniseInput, EachRowFitsItsFormat) {
  for (const row& r : rows()) {
    recognition got = whole(r.bytes);
    EXPECT_EQ(got.kind, r.kind) << r.what;
    if (r.kind == INPUT_AMBIGUOUS) {
      EXPECT_EQ(got.first, r.first) << r.what;
      EXPECT_EQ(got.second, r.second) << r.what;
    }
  }
}

TEST(RecogniseInput, AShorterPrefixAsksForMoreOrAgrees) {
  for (const row& r : rows()) {
    recognition full = whole(r.bytes);
    auto d = reinterpret_cast<const unsigned char*>(r.bytes.data());
    for (size_t k = 0; k < r.bytes.size(); k++) {
      recognition part = recognise_input(d, k, r.bytes.size(), true, false);
      EXPECT_TRUE(part.kind == INPUT_MORE || same(part, full)) << r.what << ", first " << k << " bytes";
      if (part.kind == INPUT_MORE) {
        EXPECT_LE(part.skip, k) << r.what;
        EXPECT_FALSE(part.skip_line) << r.what;
      }
    }
  }
}

TEST(RecogniseInput, AWindowThatPassesOverLinesAgrees) {
  for (const row& r : rows()) {
    recognition full = whole(r.bytes);
    for (size_t w : {1, 2, 5, 9, 16, 40, 90, 100, 1 << 20}) {
      bool cut;
      recognition got = through_window(r.bytes, w, &cut);
      if (!cut) {
        EXPECT_TRUE(same(got, full)) << r.what << ", window " << w;
      }
    }
  }
}

TEST(RecogniseInput, TheSizeRuleNeedsOnlyTheFirstBytes) {
  // Text whose bytes 80 to 83, read as a count, match the stated size of the
  // whole input fits binary STL as well as RAW.
  std::string text;
  while (text.size() < 200) text += TRI;
  auto d = reinterpret_cast<const unsigned char*>(text.data());
  unsigned long long count = 0;
  for (int i = 3; i >= 0; i--) count = count * 256 + d[80 + i];
  recognition r = recognise_input(d, text.size(), 84 + 50 * count, true, false);
  EXPECT_EQ(r.kind, INPUT_AMBIGUOUS);
  EXPECT_EQ(r.first, INPUT_RAW);
  EXPECT_EQ(r.second, INPUT_BINARY_STL);
  // Without the size, only what the bytes show.
  EXPECT_EQ(recognise_input(d, text.size(), UNKNOWN_SIZE, true, false).kind, INPUT_RAW);
  // The size rule looks at the start of the input only.
  EXPECT_EQ(recognise_input(d, text.size(), 84 + 50 * count, false, false).kind, INPUT_RAW);
}

TEST(RecogniseInput, ALineLongerThanTheWindowIsJudgedByItsStart) {
  std::string long_number = "0." + std::string(5000, '1') + " 0 0 1 0 0 0 1 0\n";
  std::string long_comment = "#" + std::string(5000, 'x') + "\n" + TRI;
  std::string long_words = "mesh " + std::string(5000, 'x') + "\nt " + TRI;
  bool cut;
  EXPECT_EQ(through_window(long_number, 64, &cut).kind, INPUT_RAW);
  EXPECT_TRUE(cut);
  EXPECT_EQ(through_window(long_comment, 64, &cut).kind, INPUT_RAW);
  EXPECT_EQ(through_window(long_words, 64, &cut).kind, INPUT_TIN);
}

TEST(RecogniseInput, KindNames) {
  EXPECT_STREQ(input_kind_name(INPUT_OBJ), "Wavefront OBJ");
  EXPECT_STREQ(input_kind_name(INPUT_BINARY_STL), "binary STL");
  EXPECT_STREQ(input_kind_name(INPUT_RADIANCE), "Radiance");
  EXPECT_STREQ(input_kind_name(INPUT_TIFF), "TIFF");
  EXPECT_STREQ(input_kind_name(INPUT_GLB), "binary glTF");
  EXPECT_STREQ(input_kind_name(INPUT_GLTF), "glTF JSON");
}

}  // namespace
