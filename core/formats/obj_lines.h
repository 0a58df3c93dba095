// Private to the OBJ reader: the numbers of one vertex, normal or face line.
//
// Each reader scans the line in the input buffer in one pass when the line
// ends there, and otherwise reads token by token through read_token; both
// ways give the same values.  They also tell whether the tokens they took
// all lay on the line itself (a short line takes its missing tokens from the
// lines after it).
#ifndef TARVO_OBJ_LINES_H
#define TARVO_OBJ_LINES_H

#include <cstddef>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "text_blocks.h"

// A face reference: the vertex number (the token's leading integer; a
// negative one counts back from the last vertex read) and, when the token
// has text after a second slash ("7//3", "7/2/3"), the leading integer of
// that text as its normal number.  A vertex number outside the range of int
// sets out_of_range (it names no vertex); such a normal number reads as 0,
// which names no normal.
struct face_ref {
  int vertex;
  int normal;
  bool names_normal;
  bool out_of_range;
};

face_ref parse_face_ref(const char* text, size_t length);

// Reads three numbers, a token missing at the end of the file reading as 0,
// then skips the rest of the line and the line feeds after it.
vec read_vertex_line(text_file* f, bool* in_line);

// Reads a face's first three references, one missing at the end of the file
// reading as 0; what follows them is left.
void read_face_refs(text_file* f, face_ref ref[3], bool* in_line);

// After a face's third reference: appends to *refs each further token on
// the rest of the line that begins with a digit, or with "-" and a digit,
// up to the line's end or the first other token (which is consumed).
void read_more_corners(text_file* f, std::vector<face_ref>* refs);

// The same in a window of the input (text_blocks.h), each returning where
// the line's record ends (after the line feeds that end it) or RECORD_CUT:
// the three numbers of a vertex or normal line, from just after its "v "
// or "vn", and the references of a face line, from just after its "f".
size_t scan_vertex_line_at(const text_window& w, size_t q, double v[3]);
size_t scan_face_at(const text_window& w, size_t q, std::vector<face_ref>* refs);

#endif
