// The HTML viewer page: its fields, the escaping of the command line and the
// base64 form of the mesh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inout.h"

namespace {

std::string base64(const std::string& bytes) {
  // The integer arithmetic rounds down, so the added 4 leaves spare room: 1 byte gives 4 * 3 / 3 +
  // 4 = 8 characters where the encoding takes 4. It also keeps the buffer non-empty for empty
  // input. The resize then cuts it at the end pointer that put_base64 returns.
  std::string out(4 * (bytes.size() + 2) / 3 + 4, '?');
  char* end = put_base64(&out[0], reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  out.resize(size_t(end - &out[0]));
  return out;
}

// The words are taken by value because argv needs writable char pointers; they point into this
// copy, which lives until the function returns.
std::string page_text(const html_page& page, std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  testing::internal::CaptureStdout();
  write_html_page(page, int(argv.size()), argv.data());
  // Must run before the capture ends, so that output still buffered by the writer is part of the
  // returned text.
  out_flush();
  return testing::internal::GetCapturedStdout();
}

// The text between the element's opening tag (found by its start) and the
// next "<".
std::string element(const std::string& page, const std::string& open) {
  // The argument is only the start of the tag, so further attributes may follow it. The text stops
  // at the first "<", which suits elements without children whose content is escaped or base64.
  size_t at = page.find(open);
  if (at == std::string::npos) return "(missing " + open + ")";
  at = page.find('>', at) + 1;
  return page.substr(at, page.find('<', at) - at);
}

}  // namespace

TEST(HtmlPage, EscapesMarkupCharacters) {
  EXPECT_EQ(escape_html("plain -s 1 2 3"), "plain -s 1 2 3");
  EXPECT_EQ(escape_html("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
  EXPECT_EQ(escape_html("</title><script>x()</script>"), "&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;");
  EXPECT_EQ(escape_html("st\xc3\xa9n.raw"), "st\xc3\xa9n.raw");  // other bytes pass as they are
  EXPECT_EQ(escape_html(""), "");
}

TEST(HtmlPage, Base64OfEveryTailLength) {
  const char* cases[][2] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (auto& c : cases) EXPECT_EQ(base64(c[0]), c[1]) << c[0];
  // The explicit length keeps the zero byte, which would otherwise end the string. The first three
  // bytes give "//6A"; the last two, 00 7f, give "AH8" and one "=".
  EXPECT_EQ(base64(std::string("\xff\xfe\x80\x00\x7f", 5)), "//6AAH8=");
}

TEST(HtmlPage, FieldsFilled) {
  html_page page;
  std::string glb = "glTF and some bytes \xff";
  // The page holds a pointer into glb, so the string must stay alive and unchanged until the page
  // is written.
  page.glb = reinterpret_cast<const unsigned char*>(glb.data());
  page.glb_size = glb.size();
  page.triangles = 20;
  page.nodes = 12;
  page.lo = {-1.5, -0.25, 0};
  page.hi = {1.5, 1e-7, 2};
  std::string text = page_text(page, {"tarvorecode", "a<b>&c.raw", "-ohtml"});
  EXPECT_EQ(element(text, "<title"), "tarvorecode a&lt;b&gt;&amp;c.raw -ohtml");
  EXPECT_EQ(element(text, "<div id=\"command\""), "tarvorecode a&lt;b&gt;&amp;c.raw -ohtml");
  EXPECT_EQ(element(text, "<div id=\"info\""),
            "20 triangles, 12 nodes, bounding box x -1.5 to 1.5, y -0.25 to 1e-07, z 0 to 2");
  EXPECT_EQ(element(text, "<div id=\"status\""), "Loading the mesh...");
  EXPECT_EQ(element(text, "<script type=\"application/octet-stream\" id=\"mesh\""), base64(glb));
  EXPECT_EQ(text.find("@TITLE@"), std::string::npos);
  EXPECT_EQ(text.find("@GLB@"), std::string::npos);
  EXPECT_EQ(text.find("@DECODER@"), std::string::npos);
  // meshoptimizer's decoder, in a script element of its own.
  EXPECT_NE(text.find("<script>// This file is part of meshoptimizer library"), std::string::npos);
  EXPECT_EQ(text.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_EQ(text.substr(text.size() - 8), "</html>\n");
}

TEST(HtmlPage, EmptyMeshSaysSo) {
  html_page page;
  std::string glb = "an empty scene";
  page.glb = reinterpret_cast<const unsigned char*>(glb.data());
  page.glb_size = glb.size();
  // The counts were never set, so this relies on html_page starting them at zero. The mesh bytes
  // are not empty: the message follows from the counts.
  std::string text = page_text(page, {"tarvorecode", "empty.raw", "-ohtml"});
  EXPECT_EQ(element(text, "<div id=\"info\""), "0 triangles, 0 nodes");
  EXPECT_EQ(element(text, "<div id=\"status\""), "The mesh is empty: there is nothing to show.");
  page.triangles = 1;
  page.nodes = 1;
  // The bounds still have their initial zeros, and both nouns turn singular.
  EXPECT_EQ(element(page_text(page, {"p"}), "<div id=\"info\""),
            "1 triangle, 1 node, bounding box x 0 to 0, y 0 to 0, z 0 to 0");
}

TEST(HtmlPage, LargeMeshEncodedInPieces) {
  // Longer than one piece of the writer, with a tail that needs padding.
  std::string glb;
  for (int i = 0; i < 3 * 16384 * 2 + 1000 + 2; i++) glb += char((i * 7919) >> 3);
  html_page page;
  page.glb = reinterpret_cast<const unsigned char*>(glb.data());
  page.glb_size = glb.size();
  page.triangles = 1;
  std::string text = page_text(page, {"p"});
  // The reference encodes everything in one call, so padding or a break between pieces would show
  // as a difference.
  EXPECT_EQ(element(text, "<script type=\"application/octet-stream\" id=\"mesh\""), base64(glb));
}
