// Module utils: the in-memory mesh (nodes, triangles, the node registry),
// vector and triangle geometry, node connectivity and orientation, and the
// plumbing every program shares (random source, usage block, exit).
//
// The record layout depends on the build (see cmake/TarvoCore.cmake):
// TARVO_CONN adds connectivity, TARVO_NODE_SMOOTH the smoothing scratch
// fields, TARVO_NODE_FLOW the erosion fields, TARVO_TRI_SPLIT the refinement
// fields.  Nothing that reaches a file or the console depends on the layout.
#ifndef TARVO_UTILS_H
#define TARVO_UTILS_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#ifndef TARVO_CONN
#define TARVO_CONN 0
#endif
#ifndef TARVO_NODE_SMOOTH
#define TARVO_NODE_SMOOTH 0
#endif
#ifndef TARVO_NODE_FLOW
#define TARVO_NODE_FLOW 0
#endif
#ifndef TARVO_TRI_SPLIT
#define TARVO_TRI_SPLIT 0
#endif
// TARVO_FUZZ is set only in the fuzzing harnesses' build (fuzz/), which runs
// a program's code many times in one process.
#ifndef TARVO_FUZZ
#define TARVO_FUZZ 0
#endif

// ---------------------------------------------------------------- records

struct vec {
  double x, y, z;
};

struct tri;

struct node {
  int index;  // node number (order of creation in a reader)
#if TARVO_TRI_SPLIT
  int id;     // dense number of the refinement's per-node tables (fills padding)
#endif
  vec loc;    // position
#if TARVO_CONN
  int num_conn_tris;   // valid entries in conn_tri and conn_corner
  int max_conn_tris;   // capacity of both arrays: 0 or a power of two
  tri** conn_tri;      // triangles using this node, in order of attachment
  int* conn_corner;    // corner of conn_tri[i] at which this node stands
#endif
#if TARVO_NODE_SMOOTH
  vec new_loc;         // scratch position of the smoothing passes
  int num_conn_nodes;  // valid entries in conn_node
  int max_conn_nodes;  // capacity of conn_node (grows as needed)
  node** conn_node;    // distinct neighbouring nodes
#endif
#if TARVO_NODE_FLOW
  node* downstream;    // lowest strictly lower neighbour, or null
  double total_flow;   // rain collected here plus all rain running through
#endif
  node* next;          // next node of the global list (newest first)
};

struct tri {
  int index;        // triangle number (file order in a reader)
  int has_normals;  // 1 when normal[0..2] hold per-corner normals
  node* nodes[3];   // corners; their order is the orientation
  vec* normal;      // three per-corner normals, allocated on first use
                    // (tri_normals); meaningful only while has_normals is 1
#if TARVO_CONN && !TARVO_TRI_SPLIT
  tri* adj[3];      // triangle across edge i (corner i to corner i+1)
#endif
  tri* next;        // next triangle of the list
};

#if TARVO_TRI_SPLIT
// The refinement build keeps a triangle's split mark and its position in
// the list a pass works on in `index` (see fractal/detailutil.h), and its
// per-edge slots in a table of the pass.  Its neighbour links come after
// the other fields, in the records that have them: those the readers make
// (new_tri) and those of every refinement level that a later step asks for
// neighbours.  The triangles of a last level have none: a third less
// memory for the largest list of the run.
struct linked_tri : tri {
  tri* adj[3];  // triangle across edge i (corner i to corner i+1)
};
inline tri** adj_links(tri* t) { return static_cast<linked_tri*>(t)->adj; }
inline tri* const* adj_links(const tri* t) { return static_cast<const linked_tri*>(t)->adj; }
#endif

// Head of the global node list, newest node first.
extern node* node_head;

// ------------------------------------------------------------ allocation

// Records and arrays live until the process ends; they come from a bump
// allocator so that millions of them cost no per-allocation overhead.
// Memory is zeroed.
void* arena_alloc(size_t bytes);
// Makes room for `bytes` of records that are about to be allocated (a
// reader that knows how many it will make), its pages touched on the
// pool's threads: a page's first touch costs more than filling it, and
// many threads touching pages of one region wait for one another.
void arena_reserve(size_t bytes);
// The same for the chunks of a parallel loop, which may ask at the same
// time (they take turns); nothing else may allocate while they run.
void* arena_alloc_locked(size_t bytes);

node* new_node();  // zeroed node, not linked anywhere
tri* new_tri();    // zeroed triangle (with neighbour links), not linked anywhere
// The triangles a reader makes, in arrays: with their neighbour links in
// the refinement build (whose readers' triangles all have them).
#if TARVO_TRI_SPLIT
typedef linked_tri read_tri;
#else
typedef tri read_tri;
#endif
read_tri* new_tris(size_t count);  // an array of zeroed triangles
node* new_nodes(size_t count);     // an array of zeroed nodes

// Returns t->normal, allocating the three entries when t has none yet.
vec* tri_normals(tri* t);
// Gives every triangle of the list that has no normal entries yet its
// three, all from one allocation.
void give_normals(tri* list);

// ----------------------------------------------------------- node registry

struct node_index;  // private: spatial hash that replaces the bin chains

// The x-bin table used while a file is read.  Each of the 10000 bins is a
// chain of nodes, newest first; the chains are kept in a hash grid that finds
// the node the literal chain walk would find, without walking the chain.
struct node_bins {
  double origin;  // x of the lower edge of bin 0
  double width;   // extent of one bin along x
  node_index* index;
};

constexpr int NUM_NODE_BINS = 10000;
constexpr double NODE_TOLERANCE = 0.00001;

// Sets up a table for the x range [min_x, max_x]; expected_nodes sizes the
// index (it grows past it when needed).
void init_node_bins(node_bins* bins, double min_x, double max_x, size_t expected_nodes);
// Releases the index; the table must not be used afterwards.
void free_node_bins(node_bins* bins);
// Bin of a position's x, always within 0 .. NUM_NODE_BINS - 1.
int node_bin_of(const node_bins* bins, double x);

// Returns the node at `pos`, creating it (numbered from `next_index`, which
// is increased) when no node lies within tolerance.  With a table only the
// position's bin is searched; without one (null) the whole global list.
// In the connectivity build the use (t, corner) is appended to the node.
node* add_to_nodes_list(tri* t, int& next_index, int corner, const vec& pos, node_bins* bins);


#if TARVO_CONN
// Appends the use (t, corner) to a node's connection arrays (1, 2, 4, ...).
void add_conn_tri(node* n, tri* t, int corner);
#endif

// Widens the box [mn, mx] by p, axis by axis, both tests strict.
void update_minmax(const vec& p, vec& mn, vec& mx);

// Debug dumps to standard error; each returns the number of records printed.
int write_node_list();
int write_tri_list(tri* list);

// ---------------------------------------------------------------- geometry

inline vec from(vec a, vec b) { return vec{b.x - a.x, b.y - a.y, b.z - a.z}; }
inline vec plus(vec a, vec b) { return vec{a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec vscale(double s, vec a) { return vec{s * a.x, s * a.y, s * a.z}; }
inline vec midpt(vec a, vec b) {
  return vec{(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}
inline vec cross(vec a, vec b) {
  return vec{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double dot(vec a, vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double lengthsq(vec a) { return a.x * a.x + a.y * a.y + a.z * a.z; }
inline double length(vec a) { return std::sqrt(lengthsq(a)); }
inline vec norm(vec a) {
  double l = length(a);
  return vec{a.x / l, a.y / l, a.z / l};
}

double find_area(const tri* t);          // Heron's formula, not clamped
vec find_center(const tri* t);           // centroid
double find_tri_dist(const tri* t, vec p);  // distance of p from the centroid
vec find_normal(vec e, vec f, vec g);    // unit normal of the triangle e, f, g
vec find_tri_normal(const tri* t);       // unit normal of t's corners
double theta(vec a, vec b);              // angle of b - a in the x-y plane, [0, 2 pi)
float** allocate_2d_array_f(int rows, int columns);
[[noreturn]] void projection();          // must never be reached

// ------------------------------------------------------------ connectivity

#if TARVO_CONN
void set_adjacent_tris(tri* list);  // fills the adj entries still null
void flip_tri(tri* t);              // reverses t, keeping node data correct
int fix_orientation();              // majority vote around every node
#endif
#if TARVO_CONN && TARVO_NODE_SMOOTH
void set_node_connectivity();       // rebuilds conn_node of every node
#elif TARVO_NODE_SMOOTH
// The same without connection arrays: each node's triangles are found in
// the list (the one read_input returned, which names every triangle).
void set_node_connectivity(tri* list);
#endif

// ---------------------------------------------------------------- threads

// Threads that parallel_for runs its chunks on: the cores this process may
// use, at most TARVO_THREADS when that is set to a positive integer.  Fewer
// run when worker threads cannot be started; the loops go on all the same.
int thread_count();
// Calls body(begin, end) for the chunks [0, chunk), [chunk, 2 chunk), ... of
// [0, n), on the pool's threads and the calling one, and returns when every
// chunk is done.  With one thread, or from inside a chunk, the chunks run in
// order on the calling thread.  An exception a chunk throws is thrown again
// here, after the others have stopped.  Each chunk must write only what no
// other chunk reads or writes, so that the result is the same for any
// number of threads.
using parallel_body = std::function<void(size_t begin, size_t end)>;
void parallel_for(size_t n, size_t chunk, const parallel_body& body);

// ----------------------------------------------------------- random source

// The C standard's example generator: the same sequence on every platform.
constexpr int TARVO_RAND_MAX = 32767;
void tarvo_srand(uint32_t seed);
int tarvo_rand();  // 0 .. 32767

// The generator's state, for work that takes its draws from a copy of the
// sequence (each thread starting where its share of the draws begins) and
// then hands on the state after the last draw.
uint32_t tarvo_rand_state();
void tarvo_set_rand_state(uint32_t state);
// One draw from a copy of the state: the step tarvo_rand takes.
inline int rand_draw(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<int>((state / 65536u) % 32768u);
}
// The state `steps` draws after `state`.  A step is the affine map
// s -> a s + c (mod 2^32); maps compose into maps, so squaring takes
// O(log steps) operations.
uint32_t rand_skip(uint32_t state, uint64_t steps);

// ---------------------------------------------------- command line, exiting

// Exit statuses: success and help; any error; a usage error.
constexpr int STATUS_OK = 0;
constexpr int STATUS_ERROR = 1;
constexpr int STATUS_USAGE = 2;

// One line of a program's help text; `pad` lines are filled with blanks to
// 75 characters when printed.
struct help_line {
  const char* text;
  bool pad;
};

// What the usage blocks name: the input file formats every mesh program
// reads and the output keys of write_output, one list each, so that a
// reader or writer added to the core is named in every program's help.
#define TARVO_HELP_INPUTS ".obj, .raw, .msh, .tin, .stl, or .ply"
#define TARVO_HELP_OUTPUTS "raw, rad, pov, obj, tin, rib, stl, ply, glb, html"

// Prints "usage:\n  <prog> infile [-options]\n\n" and every help line
// (the table ends at an entry whose text is null) to standard error.
void print_usage(const char* prog, const help_line* help);
// Prints the usage block and ends the program with `status`.
[[noreturn]] void usage_exit(const char* prog, const help_line* help, int status);
// An option whose values are missing at the end of the command line:
// "Option <word> needs a value", the usage block, status 2.
[[noreturn]] void missing_value_exit(const char* prog, const help_line* help, const char* word);

// The start of every command line: without an input name the usage block
// and status 2; an input name beginning with "-h" asks for help: the usage
// block and status 0.
void check_input_word(int argc, char** argv, const help_line* help);

// True when the first n characters of arg equal those of word (strncmp).
bool option_is(const char* arg, const char* word, size_t n);

// Copies at most 4 characters of `text` into key (which holds 5).
void set_output_key(char key[5], const char* text);

// The command line's words joined by single spaces, as writers copy it into
// a comment or a title: a line break or other control character (below 0x20,
// and 0x7f) in a word becomes a space, so the copy stays one line of text
// and cannot start lines of the file's own.
std::string command_line_text(int argc, char** argv);

// Must be the first call of every main: makes sure a closed standard stream
// cannot be taken over by a file the program opens, and that memory running
// out anywhere (an exception no code catches, std::bad_alloc or
// std::length_error) ends the run through out_of_memory_exit.
void start_program();

// Ends the program: flushes standard output and, when anything written to it
// failed, prints "Error writing to standard output" and ends with status 1.
[[noreturn]] void end_program(int status);

// Prints "Out of memory" and ends the program with status 1 (through
// end_program, so what is buffered for standard output is written first).
// For code that cannot throw, such as an allocation callback of a C library.
[[noreturn]] void out_of_memory_exit();

#if TARVO_FUZZ
// In the fuzzing build end_program throws this instead of ending the
// process, so that a harness can go on with its next input once the stack
// has unwound.
struct program_end {
  int status;
};
// Returns the library's process-wide state to that of a fresh process: the
// node list, the arena (its memory is released), the pools of connection
// arrays, the node indexes still alive, standard output's buffer and the
// random state.
void reset_core_state();
// The node that a literal walk of the node list (newest first) finds first
// in pos's bin within tolerance of pos, or null: the node the table's index
// must find.  The fuzzing build checks every lookup against it.
node* walk_node_bin(const node_bins* bins, const vec& pos);
// Stops the run with a message when a lookup found `found` but the walk
// finds another node.
void check_node_lookup(const node_bins* bins, const vec& pos, const node* found);
// The same for a lookup made when only the nodes numbered below `limit`
// existed (a reader that registers many corners at once checks each one
// against the list as it stood at that corner).
node* walk_node_bin_before(const node_bins* bins, const vec& pos, int limit);
void check_node_lookup_before(const node_bins* bins, const vec& pos, const node* found, int limit);
#endif

#endif
