// The reader's fast path, for every line but the few that cross the end of
// the read buffer: the line lies wholly in the buffer, so its tokens are
// converted in place, with no copy and no check for the buffer's end.  A
// line with a NUL byte before its last coordinate is left to the general
// path.
#include <cstring>

#include "trimutil.h"

const char* read_line_coordinates(const char* p, const char* end, int skip, double v[9]) {
  // The line feed at `end` stops both scans.
  for (int i = 0; i < skip + 9; i++) {
    while (is_blank(static_cast<unsigned char>(*p))) p++;
    if (p == end || *p == '\0') return nullptr;
    // A number cannot run over a blank, so the longest prefix that is a
    // number, found within the line, is the longest prefix of the token.
    if (i >= skip) v[i - skip] = parse_double_prefix(p, end, &p);
    while (is_token_char(static_cast<unsigned char>(*p))) p++;
  }
  return p;
}

bool read_buffered_coordinates(text_file* f, int skip, double v[9]) {
  const char* p = reinterpret_cast<const char*>(f->buf + f->pos);
  const char* e = reinterpret_cast<const char*>(f->buf + f->len);
  const char* end = static_cast<const char*>(std::memchr(p, '\n', size_t(e - p)));
  if (!end) return false;
  p = read_line_coordinates(p, end, skip, v);
  if (!p) return false;
  f->pos = size_t(reinterpret_cast<const unsigned char*>(p) - f->buf);
  return true;
}
