// Recognition of an input's format from its bytes alone, for standard input,
// which has no name to go by.  A pure function of the bytes it is given.
//
// Formats that announce themselves at the very start of the input:
//   PLY         the input begins with the line "ply";
//   MSH         the input begins with "$NOD" (the version-1 node section);
//   ASCII STL   the first word is "solid" and the first word of the next
//               line that is not blank is "facet" or "endsolid";
//   PNG         the eight bytes of PNG's signature;
//   PGM         "P2" or "P5" and white space (a heightmap, plain or raw);
//   TIFF        "II*" and a zero byte, "MM", a zero byte and "*" (or "+"
//               for BigTIFF in place of "*").
//   binary glTF the input begins with the magic "glTF";
//   glTF JSON   the input begins with a JSON object that has a member: "{"
//               and then '"', each after any JSON white space.
// Otherwise the first record decides, line by line.  Lines that are blank,
// comments ("#" first) or words that begin no record are passed over:
//   TIN         a line that begins with "t" or "n" and then holds nine
//               numbers (they may run on over line feeds, as the reader
//               reads them);
//   OBJ         a line "v", "vn" or "vt", a blank and a number, or "f", a
//               blank and a vertex reference (a digit or "-");
//   RAW         a line whose first word is a number and that, with the
//               lines after it, holds nine numbers in a row;
//   Radiance    a line whose second word is "polygon", with a third word
//               (the header of a polygon, "default polygon p0").
// A line beginning with "$" (the section of an MSH file of another
// version), or any control character (other than tab, line feed, vertical
// tab, form feed and carriage return) in the lines looked at, means the
// input is in none of these formats.
// Binary STL is recognised by its size alone: 84 + 50 x the count stored in
// bytes 80 to 83, equal to the size of the whole input.  An input that fits
// it and one of the others fits two formats.
#include <cstring>

#include "formats.h"
#include "text.h"

namespace {

enum verdict { V_NO, V_YES, V_UNSURE };

inline bool is_blank_byte(unsigned char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
inline bool is_white(unsigned char c) { return c == '\n' || is_blank_byte(c); }
inline bool is_control(unsigned char c) { return (c < 0x20 && !is_white(c)) || c == 0x7f; }
inline bool is_number_start(unsigned char c) { return starts_number(static_cast<char>(c)); }

// The bytes being looked at: data[0, n), the whole input when `whole`.
struct bytes {
  const unsigned char* d;
  size_t n;
  bool whole;
};

// Does the input begin with `text`?  Unsure while the bytes given are a
// shorter prefix of it.
verdict begins_with(const bytes& b, const char* text) {
  size_t k = std::strlen(text);
  size_t m = b.n < k ? b.n : k;
  if (std::memcmp(b.d, text, m) != 0) return V_NO;
  if (m == k) return V_YES;
  return b.whole ? V_NO : V_UNSURE;
}

verdict is_pgm(const bytes& b) {
  verdict v = begins_with(b, "P2");
  if (v == V_NO) v = begins_with(b, "P5");
  if (v != V_YES) return v;
  if (b.n == 2) return b.whole ? V_NO : V_UNSURE;
  return is_white(b.d[2]) ? V_YES : V_NO;
}

// Signatures that hold a zero byte.
verdict begins_with_bytes(const bytes& b, const char* text, size_t k) {
  size_t m = b.n < k ? b.n : k;
  if (std::memcmp(b.d, text, m) != 0) return V_NO;
  if (m == k) return V_YES;
  return b.whole ? V_NO : V_UNSURE;
}

verdict is_tiff(const bytes& b) {
  const char* const signatures[] = {"II*\0", "MM\0*", "II+\0", "MM\0+"};
  verdict best = V_NO;
  for (const char* s : signatures) {
    verdict v = begins_with_bytes(b, s, 4);
    if (v == V_YES) return V_YES;
    if (v == V_UNSURE) best = V_UNSURE;
  }
  return best;
}

verdict is_ply(const bytes& b) {
  verdict v = begins_with(b, "ply\n");
  return v != V_NO ? v : begins_with(b, "ply\r\n");
}

// The end of the token at p (white space or the end of the bytes).
size_t token_end(const bytes& b, size_t p) {
  while (p < b.n && !is_white(b.d[p])) p++;
  return p;
}

// Is the word at p exactly `word`?  The word must be followed by white
// space or the end of the input.
verdict word_is(const bytes& b, size_t p, const char* word) {
  size_t k = std::strlen(word);
  size_t e = token_end(b, p);
  if (e == b.n && !b.whole) {
    // The word may go on past the bytes given.
    size_t m = e - p < k ? e - p : k;
    if (std::memcmp(b.d + p, word, m) != 0 || e - p > k) return V_NO;
    return V_UNSURE;
  }
  return e - p == k && std::memcmp(b.d + p, word, k) == 0 ? V_YES : V_NO;
}

// Skips white space, line feeds included; returns b.n at the end.
size_t skip_white(const bytes& b, size_t p) {
  while (p < b.n && is_white(b.d[p])) p++;
  return p;
}

verdict is_ascii_stl(const bytes& b) {
  size_t p = skip_white(b, 0);
  if (p == b.n) return b.whole ? V_NO : V_UNSURE;
  verdict v = word_is(b, p, "solid");
  if (v != V_YES) return v;
  const void* lf = std::memchr(b.d + p, '\n', b.n - p);
  if (!lf) return b.whole ? V_NO : V_UNSURE;
  p = skip_white(b, size_t(static_cast<const unsigned char*>(lf) - b.d));
  if (p == b.n) return b.whole ? V_NO : V_UNSURE;
  v = word_is(b, p, "facet");
  if (v != V_NO) return v;
  return word_is(b, p, "endsolid");
}

// JSON white space.
inline bool is_json_white(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

verdict is_gltf_json(const bytes& b) {
  size_t p = 0;
  const char want[2] = {'{', '"'};
  for (char c : want) {
    while (p < b.n && is_json_white(b.d[p])) p++;
    if (p == b.n) return b.whole ? V_NO : V_UNSURE;
    if (b.d[p] != static_cast<unsigned char>(c)) return V_NO;
    p++;
  }
  return V_YES;
}

// Binary STL: an 80-byte header, a little-endian 32-bit triangle count and
// 50 bytes per triangle, nothing more.
verdict is_binary_stl(const bytes& b, unsigned long long total) {
  if (total == UNKNOWN_SIZE || total < 84) return V_NO;
  if (b.n < 84) return V_UNSURE;
  unsigned long long count = 0;
  for (int i = 3; i >= 0; i--) count = count * 256 + b.d[80 + i];
  return 84 + 50 * count == total ? V_YES : V_NO;
}

// ------------------------------------------------------------- records

// What one line (with the lines a record of it runs on to) makes of the
// input.
enum line_verdict { L_PASS, L_DECIDED, L_NO_FORMAT, L_MORE };

struct line_result {
  line_verdict verdict;
  input_kind kind;
};

// The line that starts at s: its end (the line feed, or the end of the
// bytes), and whether it is all there.
struct line_span {
  size_t start, end;
  bool complete;
};

line_span line_at(const bytes& b, size_t s) {
  const void* lf = std::memchr(b.d + s, '\n', b.n - s);
  if (lf) return {s, size_t(static_cast<const unsigned char*>(lf) - b.d), true};
  return {s, b.n, b.whole};
}

bool has_control(const bytes& b, size_t s, size_t e) {
  for (size_t p = s; p < e; p++) {
    if (is_control(b.d[p])) return true;
  }
  return false;
}

// Nine numbers in a row from p on, across white space and line feeds, as
// the RAW and TIN readers read a record.  Every further line the record
// reaches must be all there and free of control characters.
line_verdict nine_numbers(const bytes& b, size_t p) {
  for (int count = 0; count < 9; count++) {
    for (;;) {
      if (p == b.n) return b.whole ? L_PASS : L_MORE;  // a record cut by the end is dropped
      if (!is_white(b.d[p])) break;
      if (b.d[p] == '\n' && p + 1 < b.n) {
        line_span next = line_at(b, p + 1);
        if (!next.complete) return L_MORE;
        if (has_control(b, next.start, next.end)) return L_NO_FORMAT;
      }
      p++;
    }
    if (!is_number_start(b.d[p])) return L_PASS;
    p = token_end(b, p);
  }
  return L_DECIDED;
}

// The start of the next token on the line from p, or the line's end.
size_t next_on_line(const bytes& b, size_t p, size_t end) {
  while (p < end && is_blank_byte(b.d[p])) p++;
  return p;
}

size_t end_on_line(const bytes& b, size_t p, size_t end) {
  while (p < end && !is_white(b.d[p])) p++;
  return p;
}

// Judges the line [s, e).  `visible_only`: the line goes on past e (a line
// longer than the bytes given), so it is judged by its beginning.
line_result judge_line(const bytes& b, size_t s, size_t e, bool visible_only) {
  if (has_control(b, s, e)) return {L_NO_FORMAT, INPUT_UNKNOWN};
  if (s == e) return {L_PASS, INPUT_UNKNOWN};
  unsigned char c0 = b.d[s];
  unsigned char c1 = s + 1 < e ? b.d[s + 1] : '\n';
  if (c0 == '$') return {L_NO_FORMAT, INPUT_UNKNOWN};
  if (c0 == '#') return {L_PASS, INPUT_UNKNOWN};

  // TIN: "t" or "n", then the nine numbers of the record.
  if ((c0 == 't' || c0 == 'n') && (is_white(c1) || is_number_start(c1))) {
    if (visible_only) return {L_DECIDED, INPUT_TIN};
    line_verdict v = nine_numbers(b, s + 1);
    if (v != L_PASS) return {v, INPUT_TIN};
  }
  // OBJ: a vertex, normal or texture line with a number, or a face.
  size_t word = end_on_line(b, s, e);
  bool vertex_word = (word - s == 1 && c0 == 'v') || (word - s == 2 && c0 == 'v' && (c1 == 'n' || c1 == 't'));
  if (vertex_word || (word - s == 1 && c0 == 'f')) {
    size_t t = next_on_line(b, word, e);
    if (t < e && word < t) {
      unsigned char c = b.d[t];
      if (vertex_word ? is_number_start(c) : ((c >= '0' && c <= '9') || c == '-')) return {L_DECIDED, INPUT_OBJ};
    }
  }
  // RAW: a record of nine numbers that begins on this line.
  size_t first = next_on_line(b, s, e);
  if (first == e) return {L_PASS, INPUT_UNKNOWN};
  if (is_number_start(b.d[first])) {
    if (visible_only) return {L_DECIDED, INPUT_RAW};
    line_verdict v = nine_numbers(b, first);
    return {v, INPUT_RAW};
  }
  // Radiance: the header line of a polygon.
  size_t second = next_on_line(b, end_on_line(b, first, e), e);
  size_t second_end = end_on_line(b, second, e);
  if (second_end - second == 7 && std::memcmp(b.d + second, "polygon", 7) == 0 && second_end < e &&
      next_on_line(b, second_end, e) < e) {
    return {L_DECIDED, INPUT_RADIANCE};
  }
  return {L_PASS, INPUT_UNKNOWN};
}

// The first record, line by line.
recognition recognise_records(const bytes& b, bool cut) {
  size_t s = 0;
  for (;;) {
    if (s >= b.n) {
      if (b.whole) return {INPUT_UNKNOWN, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
      return {INPUT_MORE, INPUT_UNKNOWN, INPUT_UNKNOWN, s, false};
    }
    line_span line = line_at(b, s);
    bool visible_only = !line.complete && cut && s == 0;
    line_result r = {L_MORE, INPUT_UNKNOWN};
    if (line.complete || visible_only) r = judge_line(b, line.start, line.end, visible_only);
    if (r.verdict == L_MORE && cut && s == 0) {
      // A record that runs on past a window it fills: judged by its start.
      r = judge_line(b, line.start, line.end, true);
    }
    switch (r.verdict) {
      case L_DECIDED:
        return {r.kind, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
      case L_NO_FORMAT:
        return {INPUT_UNKNOWN, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
      case L_MORE:
        return {INPUT_MORE, INPUT_UNKNOWN, INPUT_UNKNOWN, s, false};
      case L_PASS:
        if (visible_only) return {INPUT_MORE, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, true};
        s = line.end + 1;
        break;
    }
  }
}

}  // namespace

recognition recognise_input(const unsigned char* data, size_t n, unsigned long long total, bool at_start, bool cut) {
  bool whole = total != UNKNOWN_SIZE && n >= total;
  if (whole) n = size_t(total);
  bytes b{data, n, whole};
  recognition more{INPUT_MORE, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
  if (at_start && whole && n == 0) return {INPUT_EMPTY, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};

  // A verdict still open at the end of a window that cannot grow is no.
  auto settle = [cut](verdict v) { return cut && v == V_UNSURE ? V_NO : v; };
  recognition a = more;
  bool decided = false;
  if (at_start) {
    struct signature {
      verdict v;
      input_kind kind;
    } signatures[] = {{settle(is_ply(b)), INPUT_PLY},
                      {settle(begins_with(b, "$NOD")), INPUT_MSH},
                      {settle(is_ascii_stl(b)), INPUT_ASCII_STL},
                      {settle(begins_with_bytes(b, "\x89PNG\r\n\x1a\n", 8)), INPUT_PNG},
                      {settle(is_pgm(b)), INPUT_PGM},
                      {settle(is_tiff(b)), INPUT_TIFF},
                      {settle(begins_with(b, "glTF")), INPUT_GLB},
                      {settle(is_gltf_json(b)), INPUT_GLTF}};
    for (const signature& s : signatures) {
      if (s.v == V_UNSURE) return more;
      if (s.v == V_YES && !decided) {
        a = {s.kind, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
        decided = true;
      }
    }
  }
  if (!decided) a = recognise_records(b, cut);

  verdict stl = at_start ? settle(is_binary_stl(b, total)) : V_NO;
  if (stl == V_UNSURE) return more;
  if (stl == V_NO) return a;
  // The input fits binary STL; what else it fits decides.  A window that
  // cannot grow goes on past the lines it has passed over, where the size
  // rule no longer applies.
  if (a.kind == INPUT_MORE) return cut ? a : more;
  if (a.kind == INPUT_UNKNOWN) return {INPUT_BINARY_STL, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
  return {INPUT_AMBIGUOUS, a.kind, INPUT_BINARY_STL, 0, false};
}

recognition settle_stl_forms(const recognition& r) {
  if (r.kind == INPUT_AMBIGUOUS && r.first == INPUT_ASCII_STL && r.second == INPUT_BINARY_STL) {
    return {INPUT_BINARY_STL, INPUT_UNKNOWN, INPUT_UNKNOWN, 0, false};
  }
  return r;
}

const char* input_kind_name(input_kind kind) {
  switch (kind) {
    case INPUT_RAW:
      return "RAW";
    case INPUT_TIN:
      return "TIN";
    case INPUT_OBJ:
      return "Wavefront OBJ";
    case INPUT_MSH:
      return "MSH";
    case INPUT_ASCII_STL:
      return "ASCII STL";
    case INPUT_BINARY_STL:
      return "binary STL";
    case INPUT_PLY:
      return "PLY";
    case INPUT_RADIANCE:
      return "Radiance";
    case INPUT_PNG:
      return "PNG";
    case INPUT_PGM:
      return "PGM";
    case INPUT_TIFF:
      return "TIFF";
    case INPUT_GLB:
      return "binary glTF";
    case INPUT_GLTF:
      return "glTF JSON";
    default:
      return "no format";
  }
}
