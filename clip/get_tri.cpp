// The streaming reader: one triangle line at a time, in constant memory.
//
// A line is the text up to its line feed; the line feeds after it go with
// it.  Tokens are runs of characters that are not blanks (space, tab,
// vertical tab, form feed, carriage return).  A NUL byte ends the text of a
// line, as it would end the line read into a C string: the rest of that
// line is ignored.  The first token decides what the line is:
//   RAW       a digit, "+", "-" or ".": coordinates are tokens 1 to 9;
//   TIN       "t": coordinates are tokens 2 to 10; a line beginning with
//             "n" is the normal line of the next triangle;
//   Radiance  a digit, "+", "-" or ".": tokens 1 to 3 are the polygon's
//             argument counts, coordinates are tokens 4 to 12.
// Every other line is skipped, and so is a triangle line with too few
// tokens.  Lines and tokens may be of any length.  Memory does not grow with
// them: only the coordinate tokens are looked at, only one that crosses the
// end of the read buffer is gathered, and the one line kept whole is the
// saved normal line of TIN.
#include "trimutil.h"

namespace {

constexpr int LINE_END = '\n';

inline int peek(text_file* f) {
  if (f->pos == f->len && !refill_text_file(f)) return END_OF_FILE;
  return f->buf[f->pos];
}

// Skips the blanks before the next token of the line.  Returns the first
// character of that token, or LINE_END / END_OF_FILE when the line's text
// is over: at its line feed, or at a NUL (skip_line then skips the rest).
int skip_blanks(text_file* f) {
  for (;;) {
    unsigned char* p = f->buf + f->pos;
    unsigned char* e = f->buf + f->len;
    while (p < e && is_blank(*p)) p++;
    f->pos = size_t(p - f->buf);
    if (p < e) return *p == '\0' ? LINE_END : *p;
    if (!refill_text_file(f)) return END_OF_FILE;
  }
}

// Reads the token at the reading position.  The text stays valid until the
// next read.
void take_token(text_file* f, const char** text, size_t* length) {
  unsigned char* start = f->buf + f->pos;
  unsigned char* e = f->buf + f->len;
  unsigned char* p = start;
  while (p < e && is_token_char(*p)) p++;
  if (p < e) {
    f->pos = size_t(p - f->buf);
    *text = reinterpret_cast<const char*>(start);
    *length = size_t(p - start);
    return;
  }
  // The token runs past the end of the buffer: gather it.
  f->token.assign(reinterpret_cast<const char*>(start), size_t(p - start));
  f->pos = f->len;
  while (refill_text_file(f)) {
    start = p = f->buf;
    e = f->buf + f->len;
    while (p < e && is_token_char(*p)) p++;
    f->token.append(reinterpret_cast<const char*>(start), size_t(p - start));
    f->pos = size_t(p - f->buf);
    if (p < e) break;
  }
  *text = f->token.data();
  *length = f->token.size();
}

// Skips the token at the reading position, however long.
void skip_token(text_file* f) {
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return;
    unsigned char* p = f->buf + f->pos;
    unsigned char* e = f->buf + f->len;
    while (p < e && is_token_char(*p)) p++;
    f->pos = size_t(p - f->buf);
    if (p < e) return;
  }
}

// Replaces s by the text of the line from the reading position on.
void copy_line(text_file* f, std::string* s) {
  s->clear();
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return;
    unsigned char* start = f->buf + f->pos;
    unsigned char* e = f->buf + f->len;
    unsigned char* p = start;
    while (p < e && *p != '\n' && *p != '\0') p++;
    s->append(reinterpret_cast<const char*>(start), size_t(p - start));
    f->pos = size_t(p - f->buf);
    if (p < e) return;
  }
}

// Skips `skip` tokens, then reads nine coordinates.  False when the line's
// text ends first.
bool read_coordinates(text_file* f, int skip, double v[9]) {
  if (read_buffered_coordinates(f, skip, v)) return true;
  for (int i = 0; i < skip + 9; i++) {
    int c = skip_blanks(f);
    if (c == LINE_END || c == END_OF_FILE) return false;
    if (i < skip) {
      skip_token(f);
    } else {
      const char* text;
      size_t length;
      take_token(f, &text, &length);
      v[i - skip] = parse_double(text, length);
    }
  }
  return true;
}

inline bool starts_coordinate(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

}  // namespace

int get_tri(text_file* in, int format, tri* t, std::string* normal_line) {
  normal_line->clear();
  return get_next_tri(in, format, t, normal_line);
}

int get_next_tri(text_file* in, int format, tri* t, std::string* normal_line) {
  double v[9];
  for (;;) {
    int c = peek(in);
    if (c == END_OF_FILE) return 0;
    if (format == FORMAT_TIN && c == 'n') {
      copy_line(in, normal_line);
      skip_line(in);
      continue;
    }
    c = skip_blanks(in);
    int skip = -1;  // tokens before the coordinates; -1: not a triangle line
    if (format == FORMAT_TIN) {
      if (c == 't') skip = 1;
      // A normal line that does not begin with "n" replaces the saved one
      // but is never printed: forget the saved one.
      if (c == 'n') normal_line->clear();
    } else if (starts_coordinate(c)) {
      skip = format == FORMAT_RAD ? 3 : 0;
    }
    bool triangle = skip >= 0 && read_coordinates(in, skip, v);
    skip_line(in);
    if (triangle) {
      for (int j = 0; j < 3; j++) t->nodes[j]->loc = vec{v[3 * j], v[3 * j + 1], v[3 * j + 2]};
      return 1;
    }
  }
}
