// The mesh store: the node and triangle records, their arena, the node
// registry that merges corner positions into shared nodes, vector and
// triangle geometry, and node connectivity and orientation.
//
// The records carry only the fields a program uses; the layout is chosen
// when the library is compiled (tarvo_core_variant in core/CMakeLists.txt):
//   TARVO_CONN         node-to-triangle lists and triangle neighbour links
//   TARVO_NODE_SMOOTH  scratch position and neighbour-node list
//   TARVO_NODE_FLOW    downstream link and total flow
//   TARVO_TRI_SPLIT    split mark, dense node number and neighbour links
//                      kept only on the triangles that need them
// Which program builds which layout, and why:
//   tarvorecode, tarvoclip, tarvoglyph, tarvoimage: none of them (positions
//     only); they read, cut, decorate or draw triangles one by one and never
//     ask for a neighbour.
//   tarvorelax: none of them either; its smoothing finds each node's
//     triangles from the list when it needs them (smooth/node_fans.cpp), so
//     millions of nodes carry no arrays between the passes.
//   tarvofractal: TARVO_CONN and TARVO_TRI_SPLIT; every refinement step
//     walks the triangle across each edge and the triangles around each
//     node, and the last level's triangles leave their links out.
//   tarvoweather: TARVO_NODE_SMOOTH and TARVO_NODE_FLOW, without TARVO_CONN;
//     erosion needs each node's neighbours and the water running downhill,
//     and the neighbours are gathered once from the list.
//   the unit tests and fuzzing harnesses of the connectivity code:
//     TARVO_CONN and TARVO_NODE_SMOOTH.
// Nothing that reaches a file or the console depends on the layout.
#ifndef TARVO_MESH_H
#define TARVO_MESH_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz_build.h"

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

#if TARVO_FUZZ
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
