// The HTML viewer page: the page of core/formats/viewer/page.html (built
// into the library as a byte array) with its fields filled in: the command
// line as title, the line of counts and bounding box, the status line, the
// mesh as binary glTF in base64, and the decoder of its compressed buffers
// (core/formats/viewer/meshopt_decoder.js, sent as it is).  Command-line
// words are outside input, so they are HTML-escaped; base64 holds no
// character that could end the element it sits in.
#include <cstdio>
#include <cstring>
#include <string>

#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "threads.h"
#include "triangle_blocks.h"

// Made from core/formats/viewer/page.html at build time (cmake/EmbedFile.cmake).
extern const unsigned char viewer_page[];
extern const size_t viewer_page_size;
// Made from core/formats/viewer/meshopt_decoder.js the same way.
extern const unsigned char viewer_decoder[];
extern const size_t viewer_decoder_size;

std::string escape_html(const char* text) {
  std::string out;
  for (const char* c = text; *c; c++) {
    switch (*c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += *c;
    }
  }
  return out;
}

char* put_base64(char* out, const unsigned char* data, size_t n) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
    *out++ = digits[v >> 18];
    *out++ = digits[(v >> 12) & 63];
    *out++ = digits[(v >> 6) & 63];
    *out++ = digits[v & 63];
  }
  if (i < n) {
    unsigned v = unsigned(data[i]) << 16 | (i + 1 < n ? unsigned(data[i + 1]) << 8 : 0u);
    *out++ = digits[v >> 18];
    *out++ = digits[(v >> 12) & 63];
    *out++ = i + 1 < n ? digits[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  return out;
}

namespace {

void out_text(const std::string& s) { out_write(s.data(), s.size()); }

std::string command_line(int argc, char** argv) { return escape_html(command_line_text(argc, argv).c_str()); }

std::string number(double v) {
  char text[FORMAT_ROOM];
  return std::string(text, format_g(text, v));
}

std::string info_line(const html_page& page) {
  // A chain: every level's triangles, then the nodes and box of level 0.
  std::string line;
  int triangles = page.triangles;
  if (!page.levels.empty()) {
    line = std::to_string(page.levels.size()) + (page.levels.size() == 1 ? " level" : " levels") + " of detail: ";
    for (size_t i = 0; i + 1 < page.levels.size(); i++) line += std::to_string(page.levels[i]) + ", ";
    triangles = page.levels.back();
  }
  line += std::to_string(triangles) + (triangles == 1 ? " triangle, " : " triangles, ") +
          std::to_string(page.nodes) + (page.nodes == 1 ? " node" : " nodes");
  if (page.triangles > 0) {
    line += ", bounding box x " + number(page.lo.x) + " to " + number(page.hi.x) + ", y " + number(page.lo.y) +
            " to " + number(page.hi.y) + ", z " + number(page.lo.z) + " to " + number(page.hi.z);
  }
  return line;
}

void out_glb(const html_page& page) {
  // Whole groups of three bytes per piece, so that padding comes only at
  // the very end; with several threads, pieces are encoded at once.
  constexpr size_t PIECE = 3 * 16384;
  const uint64_t size = page.glb_size;
  const size_t pieces = size_t((size + PIECE - 1) / PIECE);
  auto encode = [&](size_t b, char* out) {
    const uint64_t at = uint64_t(b) * PIECE;
    const size_t n = size - at < PIECE ? size_t(size - at) : PIECE;
    return put_base64(out, page.glb + at, n);
  };
  if (thread_count() == 1 || pieces < 2) {
    for (size_t b = 0; b < pieces; b++) out_commit(encode(b, out_reserve(PIECE / 3 * 4)));
    return;
  }
  write_in_order(
      pieces, [&](size_t b, text_block* text) { commit_text(text, encode(b, reserve_text(text, PIECE / 3 * 4))); },
      [](size_t) {});
}

}  // namespace

void write_html_page(const html_page& page, int argc, char** argv) {
  const char* text = reinterpret_cast<const char*>(viewer_page);
  const char* end = text + viewer_page_size;
  const std::string title = command_line(argc, argv);
  while (text < end) {
    const char* mark = static_cast<const char*>(std::memchr(text, '@', size_t(end - text)));
    if (!mark) mark = end;
    out_write(text, size_t(mark - text));
    text = mark;
    if (text == end) break;
    size_t left = size_t(end - text);
    auto field = [&](const char* name) {
      size_t n = std::strlen(name);
      if (left < n || std::memcmp(text, name, n) != 0) return false;
      text += n;
      return true;
    };
    if (field("@TITLE@")) {
      out_text(title);
    } else if (field("@INFO@")) {
      out_text(info_line(page));
    } else if (field("@STATUS@")) {
      out_str(page.triangles > 0 ? "Loading the mesh..." : "The mesh is empty: there is nothing to show.");
    } else if (field("@GLB@")) {
      out_glb(page);
    } else if (field("@DECODER@")) {
      out_write(reinterpret_cast<const char*>(viewer_decoder), viewer_decoder_size);
    } else {
      out_char('@');
      text++;
    }
  }
}
