// Module trimutil: the streaming trimmer.  It reads one triangle at a time
// from a RAW, TIN or Radiance file (get_tri), decides against coordinate
// bounds and a minimum area whether to drop, keep or cut it (trim_tri,
// cut_tri), and writes what it keeps at once (write_tri).  Nothing is kept
// from one triangle to the next but the counters, so memory does not grow
// with the input and triangles keep their input order.
#ifndef TARVO_TRIMUTIL_H
#define TARVO_TRIMUTIL_H

#include <string>
#include <vector>

#include "inout.h"
#include "utils.h"

// --------------------------------------------------------------- formats

// Triangle file formats; 0 is none.
constexpr int FORMAT_NONE = 0;
constexpr int FORMAT_RAW = 1;
constexpr int FORMAT_TIN = 2;
constexpr int FORMAT_RAD = 3;

// The input format from the last three characters of the file name: "raw",
// else a first character "t" (TIN) or "r" (Radiance).
int input_format_of(const char* name);
// The output format from the first three characters of the key.
int output_format_of(const char* key);
// The format of a stream that has no name (standard input), recognised from
// its first record (recognise_input) without consuming it, in the memory of
// the read buffer: while the bytes buffered do not decide, the lines that
// begin no record are passed over.  Ends the run with a message when the
// stream is empty, fits no format or is one that tarvoclip does not read.
int stream_format_of(text_file* in);

// The blanks that separate the tokens of a line: white space but the line
// feed.
inline bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || (c >= '\v' && c <= '\r'); }
// The characters of a token: neither blanks nor the line feed, nor the NUL
// that ends the text of a line.
inline bool is_token_char(unsigned char c) { return c > ' ' || (c != '\0' && c != '\n' && !is_blank(c)); }

// Reads the next triangle into the three nodes of `t`; returns 1, or 0 at
// the end of the file.  In TIN, `normal_line` holds afterwards the last line
// beginning with "n" met since the previous triangle (empty when none).
// Lines and tokens may be of any length; other lines are skipped.
int get_tri(text_file* in, int format, tri* t, std::string* normal_line);
// get_tri without forgetting the saved normal line first: a normal line
// saved before the reading position still applies to the next triangle.
int get_next_tri(text_file* in, int format, tri* t, std::string* normal_line);

// The fast path of get_tri: reads the coordinates of the line at the reading
// position (after `skip` tokens) when the line lies wholly in the read
// buffer.  Returns false, having read nothing, otherwise.
bool read_buffered_coordinates(text_file* in, int skip, double v[9]);
// The same for the text of a line from p to its end, where a line feed must
// stand (the line's own, or one put after the last line of a file): skips
// `skip` tokens and converts nine.  Returns the end of the last token read,
// or null when the line has too few tokens (a NUL byte ends its text).
const char* read_line_coordinates(const char* p, const char* end, int skip, double v[9]);

// Writes the triangle to standard output with "%g" numbers (in TIN after
// the saved normal line, when it begins with "n"); returns 1.
int write_tri(int format, tri* t, const std::string& normal_line);
// The same for a triangle given by its corners.
void write_corners(int format, const vec corner[3], const std::string& normal_line);
// One triangle's text in the output format, without any normal line, at p
// (room for TRI_TEXT_ROOM characters); returns the end.
constexpr size_t TRI_TEXT_ROOM = RAD_POLYGON_ROOM;
char* format_tri(char* p, int format, const vec corner[3]);

// ---------------------------------------------------------------- bounds

// 1 when lower <= value <= upper, 0 otherwise.
int inside_bounds(double value, double lower, double upper);

// The bounds, in the order in which cutting applies them.  Bound k acts on
// axis k / 2; even bounds are lower bounds, odd ones upper bounds.
enum { LOWER_X, UPPER_X, LOWER_Y, UPPER_Y, LOWER_Z, UPPER_Z, NUM_BOUNDS };

// Cutting modes.
constexpr int MODE_INCLUSIVE = 1;  // keep a triangle with any node inside
constexpr int MODE_EXCLUSIVE = 2;  // keep a triangle with every node inside
constexpr int MODE_SMOOTH = 3;     // exclusive, cutting the triangles that cross

struct trim_settings {
  bool bound_on[NUM_BOUNDS] = {};
  double bound[NUM_BOUNDS] = {};
  int mode = MODE_SMOOTH;
  bool area_on = false;
  double min_area = 0;
};

double axis_value(vec p, int axis);  // p.x, p.y or p.z for axis 0, 1, 2
// True when p meets bound k (inclusive); the switch is not looked at.
bool meets_bound(const trim_settings& s, int k, vec p);
// True when p meets every bound that is switched on.
bool is_inside(const trim_settings& s, vec p);

// --------------------------------------------------------------- cutting

// Each bound can at most double the pieces of a cut triangle.
constexpr int MAX_PIECES = 1 << NUM_BOUNDS;

struct piece_list {
  int count = 0;
  vec corner[MAX_PIECES][3];
};

// The point of the edge from a to o where coordinate `axis` equals value:
// a + (o - a) * (value - a.c) / (o.c - a.c), with coordinate `axis` set to
// value exactly.
vec cut_point(vec a, vec o, int axis, double value);
// Cuts the triangle against every bound switched on, in bound order, each
// bound applied to every piece so far: a piece wholly inside a bound goes
// on, one wholly outside is dropped, one that crosses is cut by the bound's
// plane into one piece (one node inside) or two (two inside).
void cut_tri(const trim_settings& s, const vec corner[3], piece_list* pieces);

// ---------------------------------------------------------------- driver

struct trim_counts {
  long long read = 0;
  long long written = 0;
};

// Decides on one triangle just read (already counted as read) and writes the
// triangle, its pieces or nothing; counts what it writes.
void trim_tri(const trim_settings& s, int out_format, tri* t, const std::string& normal_line,
              trim_counts* counts);
// What trim_tri writes for a triangle: nothing, the triangle itself, or the
// pieces it is cut into that pass the area test (in `pieces`).
enum trim_outcome { TRIM_DROP, TRIM_WHOLE, TRIM_PIECES };
trim_outcome trim_triangle(const trim_settings& s, const vec corner[3], piece_list* pieces);

// ------------------------------------------------------ trimming in blocks

// With more than one thread the stream is read in large rounds, each cut at
// line ends into blocks that are trimmed in parallel, each into text of its
// own, and written in order.  A block's lines are read exactly as get_tri
// reads them.  In TIN the normal line saved for a triangle may come from an
// earlier block: its place in the text is kept, and it is filled in when the
// block is written.

// Where a normal line goes into a block's text: `length` bytes at `line`, or
// (line null) the normal line saved before the block began.
struct normal_insert {
  size_t at;
  const char* line;
  size_t length;
};

struct trim_block {
  const char* begin = nullptr;  // whole lines, each ending in a line feed (after the file's
                                // last line, if it has none, one must follow `end`)
  const char* end = nullptr;
  // Filled by trim_lines:
  const char* stop = nullptr;   // where it stopped: `end`, or a line end once the text was long enough
  std::vector<char> text;       // what to write, but the normal lines: the
  size_t length = 0;            // first `length` bytes
  std::vector<normal_insert> normals;
  trim_counts counts;
  bool saves_normal = false;    // it leaves a saved normal line of its own (empty or a line)...
  const char* normal = nullptr; // ...namely this one
  size_t normal_length = 0;
};

// Trims the lines of b from b->begin on, stopping after the line that takes
// its text past `text_limit` bytes (or at b->end).
void trim_lines(const trim_settings& s, int in_format, int out_format, size_t text_limit, trim_block* b);

// Reads the whole input and writes what the settings keep, with a progress
// dot per 5000 triangles read; the blocks are trimmed in parallel.  `round`
// is the size of a round of input and `block` the size of its blocks (a
// test may make them small).  Returns the counts.
constexpr size_t TRIM_ROUND = size_t(4) << 20;
constexpr size_t TRIM_BLOCK = size_t(64) << 10;
trim_counts trim_stream(text_file* in, const trim_settings& s, int in_format, int out_format,
                        size_t round = TRIM_ROUND, size_t block = TRIM_BLOCK);

#endif
