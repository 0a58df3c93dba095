// Numbers and text: a buffered reader of input files (bytes, lines and
// tokens), number parsing exactly as strtod and atoi, number printing byte
// for byte as printf, and the one buffer in front of standard output.
#ifndef TARVO_TEXT_H
#define TARVO_TEXT_H

#include <cstddef>
#include <cstring>
#include <string>

#include "fuzz_build.h"

// --------------------------------------------------------------- text input

// A buffered reader over one input file.  It reads bytes as they are (no
// line-end translation), one character at a time with one step back, or in
// white-space separated tokens of any length.
struct text_file {
  int fd = -1;
  unsigned char* buf = nullptr;
  size_t pos = 0;          // next byte in buf
  size_t len = 0;          // bytes in buf
  bool at_end = false;     // the file has no bytes after buf[len)
  bool failed = false;     // a read error happened (treated as end of file)
  bool own_buf = true;     // false: buf is standard input's copy, not freed here
  size_t capacity = 0;     // bytes at buf (own_buf: the buffer's size)
  size_t wanted_capacity = 0;  // the buffer size a reader asked for (0: 1 MiB)
  long long offset = -1;   // 0 or more: where the next read starts (pread)
  long long size = -1;     // bytes of the whole input, when known
  std::string token;       // a token that crossed the buffer end
#if TARVO_FUZZ
  // A run that stops while a file is open unwinds through here in the
  // fuzzing build.
  text_file() = default;
  text_file(const text_file&) = delete;
  text_file& operator=(const text_file&) = delete;
  ~text_file();
#endif
};

#if TARVO_FUZZ
// Size of the read buffer that open_text_file allocates (normally 1 MiB):
// the harnesses shrink it so that short inputs reach its end.
extern size_t text_file_buffer_bytes;
#endif

// Makes the buffer that f's next opening allocates `bytes` long (1 MiB when
// not asked), for a reader that works on large windows of its input.  (The
// fuzzing build keeps the harness's size.)
inline void set_text_file_buffer(text_file* f, size_t bytes) { f->wanted_capacity = bytes; }
// Opens a regular file (or anything readable that is not a directory), or
// standard input when `name` is STANDARD_INPUT (formats.h).  Returns false
// when it cannot be opened.
bool open_text_file(text_file* f, const char* name);
// Makes f read the open descriptor fd (which close_text_file closes), at
// its own offset (offset -1) or from `offset` on; size: the whole input's
// bytes, or -1 when not known.
void attach_text_file(text_file* f, int fd, long long offset, long long size);
// Makes f read the n bytes at `bytes`, which stay the caller's.
void attach_text_bytes(text_file* f, unsigned char* bytes, size_t n);
void close_text_file(text_file* f);
// Refills the buffer; returns false at end of file.
bool refill_text_file(text_file* f);
// Keeps the bytes not yet read, moved to the front of the buffer, and reads
// on until the buffer is full or the input ends; returns how many bytes are
// buffered from the reading position on.
size_t fill_text_file(text_file* f);

constexpr int END_OF_FILE = -1;

inline int read_char(text_file* f) {
  if (f->pos == f->len && !refill_text_file(f)) return END_OF_FILE;
  return f->buf[f->pos++];
}
// Steps back over the character the last read_char returned.
inline void unread_char(text_file* f) { f->pos--; }

// White space as the C library's isspace sees it in the "C" locale.
inline bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A token of the mesh formats is a number when it begins with one of
// "+,-." or a digit.
inline bool starts_number(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
}

// Copies the next n bytes (fewer at the end of the file) to out; returns how
// many it copied.
size_t read_bytes(text_file* f, void* out, size_t n);
// The size in bytes of the whole input, when it is known (a regular file, or
// standard input, which the readers get whole).
bool text_file_size(const text_file* f, unsigned long long* size);

// Skips to the end of the line (its line feed included) and then every line
// feed that follows.
void skip_line(text_file* f);
// Skips the line feeds that come next, nothing else.
void skip_line_feeds(text_file* f);
// Skips the rest of a line whose first character, c, has been read.  A line
// whose first character is a line feed is already over: only the line feeds
// after it go, never the next line.
void skip_rest_of_line(text_file* f, int c);
// Skips white space (line feeds included) and reads the next token: a
// maximal run of characters that are not white space.  Returns false when
// the file ends first.  The token stays valid until the next call.
bool read_token(text_file* f, const char** text, size_t* length);
// Reads the next token as a number of the mesh formats (starts_number).
// Returns TOKEN_END at the end of the file, TOKEN_OTHER for a token that is
// not a number (it is consumed), TOKEN_NUMBER for a number, whose value goes
// to *value when `convert` is set.
enum token_kind { TOKEN_END, TOKEN_OTHER, TOKEN_NUMBER };
token_kind read_number(text_file* f, double* value, bool convert);

// ------------------------------------------------------------------ numbers

// The value of the longest prefix of text[0, length) that strtod accepts,
// exactly as strtod gives it; 0 when there is none.
double parse_double(const char* text, size_t length);
// The same for the text from `text` up to `end`; *stop is set after the
// prefix that was converted (to `text` when there is none).
double parse_double_prefix(const char* text, const char* end, const char** stop);
double parse_double(const char* text);  // NUL-terminated, as atof
// The leading decimal integer of a token, as glibc's atoi reads it: 0 when
// there is none, else strtol's value (saturated at +-2^63) cut to its low
// 32 bits, so "4294967297" gives 1 and "4294967295" gives -1.
int parse_int(const char* text, size_t length);
int parse_int(const char* text);
// The same leading integer for a token that a reader takes as a node or
// vertex number, a reference or a count: false when strtol's value lies
// outside the range of int (such a token is out of range, not cut to 32
// bits), else true with the value.
bool parse_int_in_range(const char* text, size_t length, int* value);

// Number formatting, byte for byte as printf's conversions.  Each writes at
// `out` (room for FORMAT_ROOM characters) and returns the end.
constexpr size_t FORMAT_ROOM = 352;
char* format_lf(char* out, double v);     // "%lf"
char* format_g(char* out, double v);      // "%g"
char* format_e12_7(char* out, double v);  // "%12.7e"
char* format_int(char* out, long long v); // "%d"

// ---------------------------------------------------------- standard output

// All data for standard output goes through one large buffer.  A failed
// write is remembered; end_program reports it.
void out_write(const char* data, size_t n);
void out_str(const char* s);
void out_char(char c);
void out_lf(double v);
void out_g(double v);
void out_e12_7(double v);
void out_int(long long v);
// Returns room for at least n bytes at the end of the buffer; out_commit
// then keeps what was written there.
char* out_reserve(size_t n);
void out_commit(char* end);
// Copies the text s (without its terminating NUL) to p, for output
// assembled in reserved room; returns the end.
inline char* put_text(char* p, const char* s) {
  size_t n = std::strlen(s);
  std::memcpy(p, s, n);
  return p + n;
}
// Writes the buffer out; returns false when any write has failed.
bool out_flush();
bool out_failed();
// Bytes handed to standard output so far.
size_t out_total();
// A binary format is not written to a terminal: when standard output is
// one, prints "<what> not written to a terminal; ..." (what: "Binary STL
// output", ...) and ends the program with status 1.
void refuse_binary_to_terminal(const char* what);

#endif
