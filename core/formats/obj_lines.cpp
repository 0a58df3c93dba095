// The numbers of one OBJ line, read straight from the input buffer where the
// line ends inside it (one pass over its bytes), else token by token.
#include <cstring>

#include "obj_lines.h"

namespace {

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

// The value parse_double gives for the token that starts at p (not white
// space) and ends at white space or at `end`; stores it in *v and returns
// the token's end.
const char* scan_number(const char* p, const char* end, double* v) {
  const char* stop;
  *v = parse_double_prefix(p, end, &stop);
  const char* q = stop > p ? stop : p;
  while (q < end && !is_blank(*q)) q++;
  return q;
}

}  // namespace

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
  face_ref r{value, 0, false, false};
  if ((digits == 0 || digits == 9) && !parse_int_in_range(text, length, &r.vertex)) {
    r.vertex = 0;
    r.out_of_range = true;
  }
  while (p < end && *p != '/') p++;
  if (p < end) p++;
  while (p < end && *p != '/') p++;
  if (p < end && p + 1 < end) {
    if (!parse_int_in_range(p + 1, size_t(end - p - 1), &r.normal)) r.normal = 0;
    r.names_normal = true;
  }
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
  // In the buffer: three references before the line ends, each a plain
  // number (converted on the way) or anything else (parse_face_ref).  A
  // reference that reaches the end of the buffer may go on in the next
  // block, so that case is read token by token.
  const char* p = reinterpret_cast<const char*>(f->buf + f->pos);
  const char* end = reinterpret_cast<const char*>(f->buf + f->len);
  int k = 0;
  for (; k < 3; k++) {
    while (p < end && *p != '\n' && is_blank(*p)) p++;
    if (p == end || *p == '\n') break;
    const char* start = p;
    int value = 0;
    int digits = 0;
    while (p < end && digits < 9 && is_digit(*p)) {
      value = value * 10 + (*p++ - '0');
      digits++;
    }
    if (digits > 0 && p < end && is_blank(*p)) {
      ref[k] = face_ref{value, 0, false, false};
      continue;
    }
    while (p < end && !is_blank(*p)) p++;
    if (p == end) break;
    ref[k] = parse_face_ref(start, size_t(p - start));
  }
  if (k == 3) {
    f->pos = size_t(p - reinterpret_cast<const char*>(f->buf));
    *in_line = true;
    return;
  }
  bool crossed = false;
  const char* text;
  size_t length;
  for (k = 0; k < 3; k++) ref[k] = face_ref{0, 0, false, false};
  for (k = 0; k < 3 && next_token(f, &text, &length, &crossed); k++) ref[k] = parse_face_ref(text, length);
  *in_line = !crossed;
}

void read_more_corners(text_file* f, std::vector<face_ref>* refs) {
  for (;;) {
    for (;;) {
      if (f->pos == f->len && !refill_text_file(f)) return;
      unsigned char c = f->buf[f->pos];
      if (c == '\n') return;
      if (!is_space(c)) break;
      f->pos++;
    }
    const char* text;
    size_t length;
    read_token(f, &text, &length);
    bool corner = is_digit(text[0]) || (text[0] == '-' && length > 1 && is_digit(text[1]));
    if (!corner) return;
    refs->push_back(parse_face_ref(text, length));
  }
}

// ------------------------------------------------------------- in a window

namespace {

// After the white space from q on (line feeds included), noting in
// *crossed whether a line feed came; RECORD_CUT at the end of a window that
// is not the last.
size_t skip_space_noting(const text_window& w, size_t q, bool* crossed) {
  while (q < w.size && is_space(w.data[q])) {
    if (w.data[q] == '\n') *crossed = true;
    q++;
  }
  return q == w.size && !w.last ? RECORD_CUT : q;
}

}  // namespace

size_t scan_vertex_line_at(const text_window& w, size_t q, double v[3]) {
  // Three tokens, from the next lines where this one has fewer (a token
  // missing at the end of the file reads as 0), then the rest of the line.
  const char* text = reinterpret_cast<const char*>(w.data);
  bool crossed = false;
  v[0] = v[1] = v[2] = 0;
  for (int k = 0; k < 3; k++) {
    q = skip_space_noting(w, q, &crossed);
    if (q == RECORD_CUT) return RECORD_CUT;
    if (q == w.size) break;
    const char* stop;
    v[k] = parse_double_prefix(text + q, text + w.size, &stop);
    q = token_end_at(w, size_t(stop - text));
    if (q == RECORD_CUT) return RECORD_CUT;
  }
  return skip_line_at(w, q);
}

size_t scan_face_at(const text_window& w, size_t q, std::vector<face_ref>* refs) {
  const char* text = reinterpret_cast<const char*>(w.data);
  refs->clear();
  // The first three references, crossing lines where the line has fewer
  // (one missing at the end of the file reads as 0).
  bool crossed = false;
  for (int k = 0; k < 3; k++) {
    q = skip_space_noting(w, q, &crossed);
    if (q == RECORD_CUT) return RECORD_CUT;
    if (q == w.size) {
      refs->push_back(face_ref{0, 0, false, false});
      continue;
    }
    size_t end = token_end_at(w, q);
    if (end == RECORD_CUT) return RECORD_CUT;
    refs->push_back(parse_face_ref(text + q, end - q));
    q = end;
  }
  // Every further corner on the rest of the line, up to the first other
  // token (consumed).
  for (;;) {
    while (q < w.size && w.data[q] != '\n' && is_space(w.data[q])) q++;
    if (q == w.size && !w.last) return RECORD_CUT;
    if (q == w.size || w.data[q] == '\n') break;
    size_t end = token_end_at(w, q);
    if (end == RECORD_CUT) return RECORD_CUT;
    const char* t = text + q;
    size_t length = end - q;
    bool corner = is_digit(t[0]) || (t[0] == '-' && length > 1 && is_digit(t[1]));
    q = end;
    if (!corner) break;
    refs->push_back(parse_face_ref(t, length));
  }
  return skip_line_at(w, q);
}
