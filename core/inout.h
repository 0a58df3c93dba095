// Module inout: the mesh file formats and their dispatch, and the text I/O
// they are built on (a buffered reader of input files, exact number parsing,
// printf-exact number formatting and a buffered standard output).
#ifndef TARVO_INOUT_H
#define TARVO_INOUT_H

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "utils.h"

// --------------------------------------------------------------- text input

// A buffered reader over one input file.  It reads bytes as they are (no
// line-end translation), one character at a time with one step back, or in
// white-space separated tokens of any length.
struct text_file {
  int fd = -1;
  unsigned char* buf = nullptr;
  size_t pos = 0;       // next byte in buf
  size_t len = 0;       // bytes in buf
  bool at_end = false;  // the file has no bytes after buf[len)
  bool failed = false;  // a read error happened (treated as end of file)
  std::string token;    // a token that crossed the buffer end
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

// Opens a regular file (or anything readable that is not a directory).
// Returns false when it cannot be opened.
bool open_text_file(text_file* f, const char* name);
void close_text_file(text_file* f);
// Refills the buffer; returns false at end of file.
bool refill_text_file(text_file* f);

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
// The size in bytes of the whole input, when it is known (a regular file).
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
// The leading decimal integer of a token, as atoi reads it (0 when none;
// values beyond the int range are clamped).
int parse_int(const char* text, size_t length);
int parse_int(const char* text);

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

// ---------------------------------------------------------------- formats

// Reads the mesh in `name`, choosing the reader by the name's last three
// characters.  `reverse` makes the OBJ reader reverse every face.  Returns
// the head of the new triangle list (reverse file order).
tri* read_input(const char* name, int reverse);

tri* read_tin_raw(const char* name, int tin_mode);  // 0 = RAW, 1 = TIN
tri* read_obj(const char* name, int reverse);
tri* read_msh(const char* name);

// Writes the list to standard output in the format chosen by `key`.
int write_output(tri* list, const char* key, int argc, char** argv);

int write_raw(tri* list);
int write_tin(tri* list);
int write_obj(tri* list, int argc, char** argv);
int write_rad(tri* list);
// Writes the triangles of the list as Radiance polygons p0, p1, ... (no
// frame around them, one progress dot per 5000); returns their number.
int write_rad_polygons(tri* list);
// One of those polygons, p<number>, with the given corners, written at p
// (room for RAD_POLYGON_ROOM characters); returns the end.
constexpr size_t RAD_POLYGON_ROOM = 9 * FORMAT_ROOM + 64;
char* format_rad_polygon(char* p, const vec corner[3], int number);
int write_pov(tri* list);
int write_rib(tri* list);

// The vertices of an indexed mesh format: one per distinct node, or with
// normals one per distinct pair of node and corner normal (compared bit for
// bit), numbered in order of first use along the list, corners in order.
// A triangle without normals gives its corners the normal (0, 0, 0).
// Overwrites the `index` of the nodes the list uses.
struct vertex_table {
  std::vector<const node*> nodes;  // node of each vertex
  std::vector<vec> normals;        // normal of each vertex (with_normals only)
  std::vector<uint32_t> corners;   // vertex of each corner, three per triangle
  bool with_normals = false;
};
void build_vertex_table(tri* list, bool with_normals, vertex_table* table);

// Messages shared by the readers.
[[noreturn]] void cannot_open_exit(const char* name);
[[noreturn]] void read_error_exit(const char* name);
// Closes a file that has been read to its end, then stops with the read
// error message when reading it failed, or prints "<tri_count> tris".
void finish_reading(text_file* f, const char* name, int tri_count);

#endif
