// The mesh file formats: the readers and their dispatch on the input's name
// (read_input) or, for standard input, on its content (recognise_input,
// read_standard_input); the writers and their dispatch on the output key
// (write_output); the shared-vertex table of the indexed formats, binary
// glTF and the HTML viewer page; the readers' shared messages.
#ifndef TARVO_FORMATS_H
#define TARVO_FORMATS_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"
#include "text.h"

// ----------------------------------------------------------- standard input

// The input name "-" stands for standard input.  The readers are handed it
// as STANDARD_INPUT, the text "standard input", which their messages print;
// open_text_file opens standard input for this very pointer only (a file
// that is really named "standard input" is opened as a file).
//
// A reader may open its input more than once, so standard input is kept:
// when it is a regular file (a redirection from a file) it is read in place
// from where its offset stood, each opening afresh; otherwise (a pipe, a
// terminal) it is read whole into memory at the first opening, and every
// opening reads that copy.  Running out of memory there throws
// std::bad_alloc.
extern const char STANDARD_INPUT[];
bool is_standard_input_word(const char* name);  // the name is "-"
// What open_text_file does for STANDARD_INPUT.
bool open_standard_input(text_file* f);
// Frees the copy of standard input once the mesh has been read.
void release_standard_input();
// Opens standard input once, read as it comes in constant memory (for a
// program that reads its input a triangle at a time).
bool open_standard_input_stream(text_file* f);

// -------------------------------------------------------- format recognition

// What an input holds, told from its content (for standard input, which
// has no name to go by).
enum input_kind {
  INPUT_RAW,
  INPUT_TIN,
  INPUT_OBJ,
  INPUT_MSH,
  INPUT_ASCII_STL,
  INPUT_BINARY_STL,
  INPUT_PLY,
  INPUT_RADIANCE,
  INPUT_PNG,        // heightmaps
  INPUT_PGM,
  INPUT_TIFF,
  INPUT_GLB,
  INPUT_GLTF,
  INPUT_EMPTY,      // no bytes at all
  INPUT_UNKNOWN,    // fits no format
  INPUT_AMBIGUOUS,  // fits two formats equally: `first` and `second`
  INPUT_MORE,       // the bytes given do not decide yet
};
constexpr unsigned long long UNKNOWN_SIZE = ~0ull;
struct recognition {
  input_kind kind;
  input_kind first, second;  // INPUT_AMBIGUOUS: the two formats
  // INPUT_MORE: the leading `skip` bytes are whole lines that begin no
  // record of any format; with `skip_line`, the line after them begins none
  // either as far as it was given (it is longer than the bytes given).
  size_t skip;
  bool skip_line;
};
// Recognises the format from data[0, n), the first bytes of an input of
// `total` bytes (UNKNOWN_SIZE when not known; n == total: all of it).
// `at_start`: the bytes begin the input (otherwise they follow lines that
// began no record).  `cut`: the bytes fill a window that cannot grow, so a
// first line that runs past them is judged by what they show of it.  The
// rules are at the top of recognise_input.cpp and in tarvokit(7).
recognition recognise_input(const unsigned char* data, size_t n, unsigned long long total, bool at_start,
                            bool cut);
// Binary STL may begin with "solid" as ASCII STL does: between its own two
// forms STL's rule (the size) settles, as for a named file, so an input
// that fits both is binary STL.  Any other recognition is returned as it is.
recognition settle_stl_forms(const recognition& r);
// "RAW", "TIN", "Wavefront OBJ", "MSH", "ASCII STL", "binary STL", "PLY",
// "Radiance", "PNG", "PGM", "TIFF", "binary glTF", "glTF JSON".
const char* input_kind_name(input_kind kind);
// Stops the run for standard input that is empty, fits no format or two:
// the message and status 1.
[[noreturn]] void unrecognised_input_exit(const recognition& r);

// ---------------------------------------------------------------- formats

// Reads the mesh in `name`, choosing the reader by the name's last three
// characters (four for ".tiff"; ".glb" and ".gltf": the last four or five), or, for "-", reads standard input and chooses the reader by
// its content.  `reverse` makes the OBJ reader reverse every face.  Returns
// the head of the new triangle list (reverse file order).
tri* read_input(const char* name, int reverse);
// The reader of standard input, chosen by its content.
tri* read_standard_input(int reverse);

tri* read_tin_raw(const char* name, int tin_mode);  // 0 = RAW, 1 = TIN
tri* read_obj(const char* name, int reverse);
tri* read_msh(const char* name);
tri* read_stl(const char* name);  // binary or ASCII STL
tri* read_ply(const char* name);  // ASCII or binary PLY 1.0
// glTF 2.0: binary (.glb) or JSON (.gltf); for standard input the JSON's
// buffers must be data URIs.
enum gltf_form { GLTF_BINARY, GLTF_JSON };
tri* read_gltf(const char* name, gltf_form form);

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
int write_stl(tri* list);                        // binary STL
int write_ply(tri* list, int argc, char** argv);  // binary little-endian PLY

// Binary glTF 2.0 (.glb) of the list, built in memory: one scene, one node
// (turned so that the suite's +z is glTF's +y), one mesh of one triangle
// primitive with float32 positions, float32 unit normals when every
// triangle carries normals, and uint16 or uint32 indices.  Triangles with a
// corner that float32 cannot hold (not a number, beyond its range) are left
// out; a list without triangles gives a scene with an empty node.  Returns
// false, with `bytes` untouched, when the file would not fit the format's
// 32-bit length.
struct glb_counts {
  int triangles = 0;  // triangles in the file
  int left_out = 0;   // triangles left out
};
bool build_glb(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts);
// The same file made a piece at a time, without holding it whole:
// make_glb_source prepares it (null when it would pass 4 GiB),
// glb_source_bytes writes its bytes [at, at + n) to out, write_glb_source
// writes it all to standard output (pieces made at once with several
// threads).
struct glb_source;
glb_source* make_glb_source(tri* list, glb_counts* counts);
void free_glb_source(glb_source* source);
uint64_t glb_source_size(const glb_source* source);
void glb_source_bytes(const glb_source* source, uint64_t at, size_t n, unsigned char* out);
void write_glb_source(const glb_source* source);
// Whether build_glb keeps the triangle: float32 can hold its corners.
bool glb_keeps(const tri* t);
int write_glb(tri* list);
// For the writers of binary glTF and of the HTML page: make_glb_source,
// stopping the run with its message when the file would pass 4 GiB; and
// the end of their messages (a dot per 5000 triangles, the line's end, the
// triangles left out).
glb_source* make_glb_source_or_quit(tri* list, glb_counts* counts);
void report_glb_counts(const glb_counts& counts);
// What a glb_source holds, for writers of other forms of the same file:
// its vertices' float32 positions and their bounds, the vertices' normals
// (not yet made unit; null when the triangles carry none) and the corners'
// vertices, three per triangle.
struct glb_mesh {
  size_t vertices = 0;
  size_t triangles = 0;
  const float* positions = nullptr;  // three per vertex
  const vec* normals = nullptr;      // one per vertex, or null
  const uint32_t* corners = nullptr;  // three per triangle
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
};
glb_mesh glb_source_mesh(const glb_source* source);

// Compact binary glTF (.glb) of the list: the triangles and vertices of the
// binary glTF above, positions quantized to 16-bit integers on the bounding
// box (the node's scale and translation give them back), unit normals to
// normalized 8-bit integers, vertices in the order that suits a GPU's
// vertex cache, and every buffer compressed with meshoptimizer's codecs.
// Returns false, with `bytes` untouched, when the file would pass 4 GiB.
bool build_glb_compact(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts);
// The compact file of a source's mesh.
bool glb_compact_bytes(const glb_source* source, std::vector<unsigned char>* bytes);
// build_glb_compact, stopping the run with make_glb_source_or_quit's
// message when the file would pass 4 GiB.
void build_glb_compact_or_quit(tri* list, std::vector<unsigned char>* bytes, glb_counts* counts);
int write_glb_compact(tri* list);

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

// The HTML viewer page: one self-contained page holding the mesh as binary
// glTF (in base64) and a WebGL viewer for it, with the command line as its
// title and a line of counts and the bounding box.
struct html_page {
  const unsigned char* glb = nullptr;  // the mesh as binary glTF
  size_t glb_size = 0;
  int triangles = 0;                   // 0: the page says the mesh is empty
  int nodes = 0;
  vec lo{0, 0, 0}, hi{0, 0, 0};        // bounding box (shown when triangles > 0)
  std::vector<int> levels;             // a chain's triangles, level by level
};
void write_html_page(const html_page& page, int argc, char** argv);
// The page of the list (the triangles that binary glTF keeps) on standard
// output; returns their number.
int write_html(tri* list, int argc, char** argv);
// `text` with & < > " ' written as HTML character references.
std::string escape_html(const char* text);
// Writes the base64 form of data[0, n) at `out` (room for 4 characters per
// started group of 3 bytes, "=" padded); returns the end.
char* put_base64(char* out, const unsigned char* data, size_t n);

// Returns the memory freed so far to the system where the allocator keeps
// it (after a read, whose scratch the pool's threads took).
void give_back_free_memory();

// Messages shared by the readers.
[[noreturn]] void cannot_open_exit(const char* name);
[[noreturn]] void read_error_exit(const char* name);
// The message for input that is not what its format says, before the run
// stops: "ERROR (<reader>): ", the message and "\nQuitting." on standard
// error.
__attribute__((format(printf, 2, 0))) void print_input_error(const char* reader, const char* format, va_list args);
// Closes a file that has been read to its end, then stops with the read
// error message when reading it failed, or prints "<tri_count> tris".
void finish_reading(text_file* f, const char* name, int tri_count);
// After finish_reading: the number of triangles a reader left out because a
// corner's position is not finite (not a number, or infinite), when any.
void report_left_out(int triangles);

#endif
