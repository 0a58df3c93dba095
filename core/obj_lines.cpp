// The numbers of one OBJ line, read straight from the input buffer where the
// line ends inside it (one pass over its bytes), else token by token.
#include <cstdint>
#include <cstring>

#include "obj_lines.h"

namespace {

const double POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_blank(char c) { return is_space(static_cast<unsigned char>(c)); }

// The end of the current line (its line feed) when it lies in the buffer.
const char* line_end(const text_file* f) {
  const char* p = reinterpret_cast<const char*>(f->buf + f->pos);
  return static_cast<const char*>(std::memchr(p, '\n', f->len - f->pos));
}

// read_token, noting in *crossed whether a line feed came before the token.
bool next_token(text_file* f, const char** text, size_t* length, bool* crossed) {
  for (;;) {
    int c = read_char(f);
    if (c == END_OF_FILE) return false;
    if (!is_space(c)) {
      unread_char(f);
      return read_token(f, text, length);
    }
    if (c == '\n') *crossed = true;
  }
}

}  // namespace

const char* scan_number(const char* p, const char* end, double* v) {
  // A plain decimal of at most 19 digits whose digits make an integer m up
  // to 2^53, with at most 22 decimals: m and the power of ten are exact, so
  // one division rounds correctly, as strtod does.  Anything else goes to
  // parse_double.
  const char* q = p;
  bool negative = false;
  if (*q == '-' || *q == '+') {
    negative = *q == '-';
    q++;
  }
  uint64_t m = 0;
  int digits = 0;
  int decimals = 0;
  while (q < end && is_digit(*q) && digits < 20) {
    m = m * 10 + uint64_t(*q++ - '0');
    digits++;
  }
  if (q < end && *q == '.') {
    q++;
    while (q < end && is_digit(*q) && digits < 20) {
      m = m * 10 + uint64_t(*q++ - '0');
      digits++;
      decimals++;
    }
  }
  if (digits > 0 && digits <= 19 && decimals <= 22 && m <= (uint64_t(1) << 53) &&
      (q == end || is_blank(*q))) {
    double x = static_cast<double>(m);
    if (decimals > 0) x /= POW10[decimals];
    *v = negative ? -x : x;
    return q;
  }
  while (q < end && !is_blank(*q)) q++;
  *v = parse_double(p, size_t(q - p));
  return q;
}

face_ref parse_face_ref(const char* text, size_t length) {
  // Plain digits (the usual case) are read here; anything else as atoi does.
  const char* end = text + length;
  const char* p = text;
  int digits = 0;
  int value = 0;
  while (p < end && digits < 9 && is_digit(*p)) {
    value = value * 10 + (*p++ - '0');
    digits++;
  }
  face_ref r{value, NO_NORMAL};
  if (digits == 0 || digits == 9) r.vertex = parse_int(text, length);
  while (p < end && *p != '/') p++;
  if (p < end) p++;
  while (p < end && *p != '/') p++;
  if (p < end && p + 1 < end) r.normal = parse_int(p + 1, size_t(end - p - 1));
  return r;
}

vec read_vertex_line(text_file* f, bool* in_line) {
  double v[3] = {0, 0, 0};
  if (const char* eol = line_end(f)) {
    const char* p = reinterpret_cast<const char*>(f->buf + f->pos);
    int k = 0;
    while (k < 3) {
      while (p < eol && is_blank(*p)) p++;
      if (p == eol) break;
      p = scan_number(p, eol, &v[k++]);
    }
    if (k == 3) {
      f->pos = size_t(eol - reinterpret_cast<const char*>(f->buf));
      skip_line_feeds(f);
      *in_line = true;
      return vec{v[0], v[1], v[2]};
    }
  }
  bool crossed = false;
  const char* text;
  size_t length;
  for (int k = 0; k < 3 && next_token(f, &text, &length, &crossed); k++) v[k] = parse_double(text, length);
  skip_line(f);
  *in_line = !crossed;
  return vec{v[0], v[1], v[2]};
}

void read_face_refs(text_file* f, face_ref ref[3], bool* in_line) {
  if (const char* eol = line_end(f)) {
    const char* p = reinterpret_cast<const char*>(f->buf + f->pos);
    int k = 0;
    while (k < 3) {
      while (p < eol && is_blank(*p)) p++;
      if (p == eol) break;
      const char* start = p;
      while (p < eol && !is_blank(*p)) p++;
      ref[k++] = parse_face_ref(start, size_t(p - start));
    }
    if (k == 3) {
      f->pos = size_t(p - reinterpret_cast<const char*>(f->buf));
      *in_line = true;
      return;
    }
  }
  bool crossed = false;
  const char* text;
  size_t length;
  for (int k = 0; k < 3 && next_token(f, &text, &length, &crossed); k++) ref[k] = parse_face_ref(text, length);
  *in_line = !crossed;
}
