// The streaming reader: the line rules of the three formats, the normal
// line, lines and tokens longer than the read buffer, and random files of
// valid lines, short lines and binary garbage against a literal model of
// the rules (split the text into lines, cut each at its first NUL, split it
// into tokens, convert coordinates with atof).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../core/test_files.h"
#include "random_lines.h"
#include "trimutil.h"

namespace {

struct got_tri {
  double v[9];
  std::string normal;
};

const char* extension_of(int format) { return format == FORMAT_RAW ? "raw" : format == FORMAT_TIN ? "tin" : "rad"; }

std::vector<got_tri> read_all(const std::string& text, int format) {
  std::string name = scratch_file(text, extension_of(format));
  text_file f;
  EXPECT_TRUE(open_text_file(&f, name.c_str()));
  node n[3];
  tri t{};
  for (int j = 0; j < 3; j++) t.nodes[j] = &n[j];
  std::string normal = "stale";
  std::vector<got_tri> out;
  while (get_tri(&f, format, &t, &normal)) {
    got_tri g;
    for (int j = 0; j < 3; j++) {
      g.v[3 * j] = n[j].loc.x;
      g.v[3 * j + 1] = n[j].loc.y;
      g.v[3 * j + 2] = n[j].loc.z;
    }
    g.normal = normal;
    out.push_back(g);
  }
  close_text_file(&f);
  std::remove(name.c_str());
  return out;
}

// The rules read literally.
std::vector<got_tri> model_read(const std::string& text, int format) {
  std::vector<got_tri> out;
  std::string saved;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, std::strlen(line.c_str()));  // a C string ends at NUL
    std::vector<std::string> tokens;
    size_t p = 0;
    while (p < line.size()) {
      size_t q = line.find_first_not_of(" \t\v\f\r", p);
      if (q == std::string::npos) break;
      size_t r = line.find_first_of(" \t\v\f\r", q);
      if (r == std::string::npos) r = line.size();
      tokens.push_back(line.substr(q, r - q));
      p = r;
    }
    if (tokens.empty()) continue;
    char first = tokens[0][0];
    size_t skip;
    if (format == FORMAT_TIN) {
      if (first == 'n') {
        saved = line;
        continue;
      }
      if (first != 't') continue;
      skip = 1;
    } else {
      if (!((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.')) continue;
      skip = format == FORMAT_RAD ? 3 : 0;
    }
    if (tokens.size() < skip + 9) continue;
    got_tri g;
    for (int i = 0; i < 9; i++) g.v[i] = std::atof(tokens[skip + i].c_str());
    g.normal = !saved.empty() && saved[0] == 'n' ? saved : "";
    saved.clear();
    out.push_back(g);
  }
  return out;
}

bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

void expect_same(const std::vector<got_tri>& got, const std::vector<got_tri>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); i++) {
    for (int k = 0; k < 9; k++) ASSERT_TRUE(same(got[i].v[k], want[i].v[k])) << "triangle " << i << " value " << k;
    ASSERT_EQ(got[i].normal, want[i].normal) << "triangle " << i;
  }
}

}  // namespace

TEST(GetTri, RawLines) {
  std::string text = std::string(
                         "solid header\n"
                         "# 1 2 3 4 5 6 7 8 9\n"
                         "1 2 3 4 5 6 7 8\n"               // too few tokens
                         ",5 0 0 1 0 0 0 1 0\n"            // "," does not start a RAW line
                         ".5 0 0 1 0 0 0 1 0 9 9 9\n"      // "." does; tokens after the ninth are ignored
                         "\n\n  \t\r\n"
                         "  -1 +2 3e1 x 1e1x 0 0 0 1\r\n"  // atof: "x" is 0, "1e1x" 10
                         "1 2 3 4") +
                     '\0' +  // the text of a line ends at a NUL
                     " 5 6 7 8 9\n"
                     "7 7 7 8 8 8 9 9 9";  // no line feed at the end
  std::vector<got_tri> got = read_all(text, FORMAT_RAW);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].v[0], 0.5);
  EXPECT_EQ(got[1].v[0], -1);
  EXPECT_EQ(got[1].v[1], 2);
  EXPECT_EQ(got[1].v[2], 30);
  EXPECT_EQ(got[1].v[3], 0);
  EXPECT_EQ(got[1].v[4], 10);
  EXPECT_EQ(got[1].v[8], 1);
  EXPECT_EQ(got[2].v[8], 9);
  for (const got_tri& g : got) EXPECT_EQ(g.normal, "");
}

TEST(GetTri, TinNormalLines) {
  std::string text =
      "n 1 1 1 1 1 1 1 1 1\n"
      "t 0 0 0 1 0 0 0 1 0\n"        // takes the normal line
      "t 1 1 1 2 2 2 3 3 3\n"        // none: forgotten after each triangle
      "n first\n"
      "normals replaced\n"           // the last "n" line wins
      "t 2 2 2 3 3 3\n"              // too few tokens: not a triangle
      "t\t4 4 4 5 5 5 6 6 6 7\n"
      "n 3 3 3 3 3 3 3 3 3\n"
      "   n indented\n"              // replaces the saved line, but does not begin with "n"
      "tri 5 5 5 6 6 6 7 7 7\n"
      "1 2 3 4 5 6 7 8 9\n"          // not a TIN line
      "n never used\n";
  std::vector<got_tri> got = read_all(text, FORMAT_TIN);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].normal, "n 1 1 1 1 1 1 1 1 1");
  EXPECT_EQ(got[1].normal, "");
  EXPECT_EQ(got[2].normal, "normals replaced");
  EXPECT_EQ(got[2].v[0], 4);
  EXPECT_EQ(got[2].v[8], 6);
  EXPECT_EQ(got[3].normal, "");
  EXPECT_EQ(got[3].v[0], 5);
}

TEST(GetTri, RadianceLines) {
  std::string text =
      "default polygon p0\n0 0 9 1 2 3 4 5 6 7 8 9\n"
      "default polygon p1\n0 0 9 1 2 3 4 5 6 7 8\n"  // too few tokens
      "# comment 0 0 9 1 2 3 4 5 6 7 8 9\n"
      "void plastic grey\n0\n0\n5 .5 .5 .5 0 0\n"
      ".0 0 9 -1 -2 -3 -4 -5 -6 -7 -8 -9 extra\n";
  std::vector<got_tri> got = read_all(text, FORMAT_RAD);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].v[0], 1);
  EXPECT_EQ(got[0].v[8], 9);
  EXPECT_EQ(got[1].v[0], -1);
  EXPECT_EQ(got[1].v[8], -9);
}

TEST(GetTri, LinesAndTokensLongerThanTheBuffer) {
  const size_t big = size_t(3) << 20;  // three times the read buffer
  std::string text;
  text += std::string(big, ' ') + "1 2 3 4 5 6 7 8 9\n";                  // blanks before the first token
  text += "1 2 3 4 5 6 7 8 9 " + std::string(big, 'x') + " 10 11\n";       // a long token after the coordinates
  text += std::string(big, '0') + "1.5 0 0 1 0 0 0 1 -" + std::string(big, '0') + "7\n";  // long coordinates
  text += std::string(big, '\n');                                          // a run of line feeds
  text += "1 2 3 4 5 6 7" + std::string(big, ' ') + "\n8 9 0 0 0 0 0 0 0\n";  // a long short line
  text += "n" + std::string(big, 'a') + "\nt 5 5 5 6 6 6 7 7 7\n";      // a long normal line
  std::vector<got_tri> raw = read_all(text, FORMAT_RAW);
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(raw[0].v[8], 9);
  EXPECT_EQ(raw[1].v[8], 9);
  EXPECT_EQ(raw[2].v[0], 1.5);
  EXPECT_EQ(raw[2].v[8], -7);
  EXPECT_EQ(raw[3].v[0], 8);
  std::vector<got_tri> tin = read_all(text, FORMAT_TIN);
  ASSERT_EQ(tin.size(), 1u);
  EXPECT_EQ(tin[0].normal, "n" + std::string(big, 'a'));
  EXPECT_EQ(tin[0].v[0], 5);
}

TEST(GetTri, TheBufferMayEndAnywhereInALine) {
  // A comment line fills the read buffer up to `d` bytes before the end of
  // the lines that follow, for every d.
  const size_t buffer = size_t(1) << 20;
  std::string lines =
      "n 1 2 3\nt 1.5 -2.25 3e1 4 5 6 7 8 9 10\n  1.618034 2 3 4 5 6 7 8 9\r\n\n\n0 0 9 1 2 3 4 5 6 7 8 9.75\n"
      "n x\n  t 12345.678 2 3 4 5 6 7 8 99";
  for (size_t d = 1; d <= lines.size(); d++) {
    std::string text = "#" + std::string(buffer - (lines.size() - d) - 2, 'c') + "\n" + lines;
    for (int format : {FORMAT_RAW, FORMAT_TIN, FORMAT_RAD}) {
      SCOPED_TRACE("d " + std::to_string(d) + " format " + std::to_string(format));
      expect_same(read_all(text, format), model_read(text, format));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}

TEST(GetTri, NumbersMatchStrtod) {
  // Decimals of every length around the limits of exact conversion (19
  // digits, 2^53), with signs, leading zeros and bare points, exponents,
  // and tokens that only begin with a number.
  std::mt19937_64 rng(22);
  std::vector<std::string> tokens = {"9007199254740992", "9007199254740993", "900719925474099.3",
                                     "9007199254740991", "0.9007199254740993", "1234567890123456789",
                                     "12345678901234567890", "0.0000000000000000001", "-0", "+0", "-.5",
                                     "+5.", "00000000000000000000000000000012.5", "1.0000000000000000001",
                                     "1e5", "-2.5E-3", "1e400", "1e-400", "1.5x", "1e5x", "1e", "1e+", "inf",
                                     "-infinity", "nan", "0x1p-3", "0x", "7..5", "+-3", "-", ".", "5,5"};
  for (int i = 0; i < 300000; i++) {
    std::string t;
    if (rng() % 2) t += "+-"[rng() % 2];
    for (int n = int(rng() % 13); n > 0; n--) t += char('0' + rng() % 10);
    if (rng() % 4) {
      t += '.';
      for (int n = int(rng() % 13); n > 0; n--) t += char('0' + rng() % 10);
    }
    if (t.find_first_of("0123456789") == std::string::npos) t += '7';
    tokens.push_back(t);
  }
  std::string text;
  for (size_t i = 0; i < tokens.size(); i++) text += tokens[i] + (i % 9 == 8 ? "\n" : " ");
  while (tokens.size() % 9) {
    tokens.push_back("1");
    text += tokens.back() + (tokens.size() % 9 == 0 ? "\n" : " ");
  }
  std::vector<got_tri> got = read_all(text, FORMAT_RAW);
  ASSERT_EQ(got.size(), tokens.size() / 9);
  for (size_t i = 0; i < tokens.size(); i++) {
    double want = std::strtod(tokens[i].c_str(), nullptr);
    ASSERT_TRUE(same(got[i / 9].v[i % 9], want)) << tokens[i];
  }
}

TEST(GetTri, RandomFilesMatchTheRules) {
  std::mt19937_64 rng(21);
  for (int file = 0; file < 8; file++) {
    std::string text = random_lines(&rng, (size_t(5) << 20) / 2);
    for (int format : {FORMAT_RAW, FORMAT_TIN, FORMAT_RAD}) {
      SCOPED_TRACE("file " + std::to_string(file) + " format " + std::to_string(format));
      expect_same(read_all(text, format), model_read(text, format));
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
}
