// Module trimutil: the streaming trimmer.  It reads one triangle at a time
// from a RAW, TIN or Radiance file (get_tri), decides against coordinate
// bounds and a minimum area whether to drop, keep or cut it (trim_tri,
// cut_tri), and writes what it keeps at once (write_tri).  Nothing is kept
// from one triangle to the next but the counters, so memory does not grow
// with the input and triangles keep their input order.
#ifndef TARVO_TRIMUTIL_H
#define TARVO_TRIMUTIL_H

#include <string>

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

// The fast path of get_tri: reads the coordinates of the line at the reading
// position (after `skip` tokens) when the line lies wholly in the read
// buffer.  Returns false, having read nothing, otherwise.
bool read_buffered_coordinates(text_file* in, int skip, double v[9]);

// Writes the triangle to standard output with "%g" numbers (in TIN after
// the saved normal line, when it begins with "n"); returns 1.  The
// triangle's `next` must be null.
int write_tri(int format, tri* t, const std::string& normal_line);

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

#endif
