// Module detailutil: tarvofractal's refinement.  Settings and the split
// threshold test, the random perturbation of nodes and the placement of new
// ones, the four-way passes (Method 3 moves every node, Method 1 only the new
// midpoints), the three-way pass (Method 2), and the projection onto a
// sphere.
//
// Memory.  A refined mesh holds millions of records, so the passes keep their
// records in large recycled chunks: the triangles of a level are released as
// soon as the next level has been built from them, node normals are kept one
// per node (every corner at a node carries the same normal here), and the
// connection arrays get blocks of the exact size they need, one word per
// entry.  The triangles of the last level carry no neighbour links, and
// when the threads build it together its connection entries take four
// bytes.  Nothing of this changes a printed byte.
//
// Threads.  The node normals and the node moves of a level are shared out
// among the threads, and so are the four-way levels that split every
// triangle and the three-way levels, when the mesh is sound: what the walk
// over the list decides in turn (node numbers, keys, each node's place in
// the random sequence) follows there from prefix sums, and the generator
// skips ahead.  Other levels take the walk.  With one thread everything is
// the walk.
#ifndef TARVO_DETAILUTIL_H
#define TARVO_DETAILUTIL_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "utils.h"

// ---------------------------------------------------------- split marks

// A triangle's split mark (1: subdivide in the current pass) is bit 0 of
// its `index`; the bits above hold its position in the list a pass works
// on, which indexes the pass's tables.  Nothing prints a triangle's index.
inline int split_mark(const tri* t) { return t->index & 1; }
inline void set_split_mark(tri* t, int mark) { t->index = (t->index & ~1) | (mark & 1); }
inline int tri_key(const tri* t) { return t->index >> 1; }
inline void set_tri_key(tri* t, int key) { t->index = static_cast<int>(unsigned(key) << 1) | (t->index & 1); }

// ---------------------------------------------------------------- settings

extern int use_hex_splitting;    // 1: three-way scheme
extern int perturb_older_nodes;  // 1: Method 3 (moves every node), 0: Method 1
extern int use_spline;           // 1: midpoints on a cubic curve, 0: straight
extern double base_shake;        // in-plane amount at level 0
extern double base_exponent;     // per-level factor of the in-plane amount
extern double normal_shake;      // normal amount at level 0
extern double normal_exponent;   // per-level factor of the normal amount
extern double normal_bias;       // added to the centred normal draw
extern int use_gaussian_random;  // 1: Gaussian instead of uniform amounts
extern int clamp_edges;          // 1: open edges stay straight
extern int use_thresh;           // 1: area threshold on
extern double area_thresh;       // smallest area that may be split
extern int use_dist;             // 1: distance threshold on
extern double distance_thresh;   // smallest width:distance ratio that may be split
extern vec viewp;                // point the distance is measured from
extern int force_sphere;         // 1: project onto a sphere after every level
extern double sphere_rad;        // > 0: radius about the origin; else from the mesh
// 1: the triangles a four-way level makes carry neighbour links.  The next
// level finds its neighbours through them, and the node moves under
// clamp_edges find open edges; the driver clears it for a last level that
// needs neither, whose triangles then take a third less memory.
extern int links_wanted;

// Puts every setting back to its initial value.
void restore_default_settings();

// Clears t's split mark when it is too small (area threshold) or too far away for
// its size (distance threshold); never sets it.
void threshold_test(tri* t);

// ----------------------------------------------------------- random numbers

// (r + 1) / 32767 - 0.5 for a draw r.
double centred_value(int r);
// A point uniform on the disc of radius 0.5 (two draws per try).
void disc_sample(double* u1, double* u2);
// Two Gaussian numbers (Box-Muller) from two draws.
void gaussian_pair(double* g1, double* g2);

// ------------------------------------------------- perturbation, placement

// Moves p within the frame of n (in-plane disc or Gaussian amounts, then a
// normal amount), with the amounts of level `level`.
void perturb_node_5(vec& p, int level, vec n);
// The per-level move of an existing node along its node normal; under
// clamp_edges a node on an open edge stays put but makes the same draws.
void move_existing_node_5(int level, node* x);
// move_existing_node_5 on every node of the node list, in list order as far
// as the random sequence goes; the nodes are shared out among the threads.
void move_all_nodes_5(int level);

// New nodes: index 0, no connection entries, at the head of the node list.
node* create_midpoint(node* a, node* b);  // straight; 3 draws thrown away
// On the cubic curve from a to b whose end tangents are the edge with its
// component along na (at a) and nb (at b) removed.  No draws.
node* create_midpoint_spline(node* a, node* b, vec na, vec nb);
// The positions of those two, without a node or a draw.
vec straight_midpoint(const node* a, const node* b);
vec spline_midpoint(const node* a, const node* b, vec na, vec nb);
// Midpoint of the open edge ab (c: opposite corner), displaced by shares of
// the triangle's own size.
node* create_midpoint_3(int level, node* a, node* b, node* c);
// Midpoint of the edge ab between triangles with opposite corners c and d,
// displaced by perturb_node_5 along the normal to the edge and cd.
node* create_midpoint_5(int level, node* a, node* b, node* c, node* d);
// Displaced centre of the triangle abc (three-way scheme).
node* create_center_point(int level, node* a, node* b, node* c);
// The positions of those two, drawing from a copy of the generator's state.
vec midpoint_3_at(int level, const node* a, const node* b, const node* c, uint32_t& rs);
vec center_point_at(int level, const node* a, const node* b, const node* c, uint32_t& rs);

// ------------------------------------------------------------------ passes

// One four-way level with the moves of every node (Method 3).
tri* split_tri_5(int level, tri* list);
// One four-way level that displaces only the new midpoints (Method 1).
tri* split_tri(int level, tri* list);
// One three-way level (Method 2).
tri* split_tri_hex(int level, tri* list);
// The same built by the threads together; null, with nothing changed, when
// the list is not one it can take (three_way_shared.cpp says which).
tri* split_tri_hex_shared(int level, tri* list);

// The four-way engine under both passes: method 3 places midpoints without
// displacement and keeps the node connection arrays, method 1 displaces
// them.  Returns the new list; the input list's triangles are released when
// a pass made them.
tri* four_way_split(int level, tri* list, int method);
// The same for a level of Method 3 in which every triangle is split,
// built by the threads together; null, with nothing changed, when the
// list is not one it can take (four_way_shared.cpp says which).
tri* four_way_split_shared(tri* list);

// Links ch to the triangle of a neighbour's replacements (first child f and
// the two after it) that runs the edge b to a; returns 1 when found.
// Without `link` it only looks (for triangles without links).
int find_adjacent_child(tri* f, tri* ch, node* a, node* b, bool link = true);

// Pushes every node of the list radially onto the sphere (sphere_rad, or the
// mean of the nodes and the farthest one).  Returns the number of distinct
// nodes when the sphere came from the mesh, else 0.  A node's sphere normal
// is norm(loc) once it is on the sphere; sphere_corner_normals writes it.
int make_sphere(tri* list);
// Gives every corner of the list the normal norm(loc) of its node.
void sphere_corner_normals(tri* list);

// After the last level: drops the passes' working data and, when the shape
// was forced onto a sphere by at least one pass, writes the corner normals
// the output carries.
void finish_refinement(tri* list);

// ----------------------------------------------------------- node normals

// The node normals compute_normals_2 with corner-angle weighting gives, one
// per node: every node of the node list with connection entries gets one.
// Prints the same progress lines.
void compute_node_normals();
// The normal of node n.
vec node_normal(const node* n);
void set_node_normal(const node* n, vec v);
// The normal the corner of t holds: its node's normal, or the corner's own
// fall-back (its triangle's normal) when the node's sum could not be
// normalised.
vec corner_normal(const tri* t, int corner);
// Node normals after make_sphere: norm(loc) for every node in use.
void store_sphere_node_normals();

// ------------------------------------------------------ storage (internal)

// Fixed-size chunks, recycled: 4096 entries of 24 bytes each.
constexpr size_t CHUNK_BYTES = 98304;
void* take_chunk();
void return_chunk(void* chunk);

// Bump allocation over chunks; release hands every chunk back at once.
struct record_arena {
  std::vector<void*> chunks;
  char* cursor = nullptr;
  size_t left = 0;
};
void* arena_take(record_arena* a, size_t bytes);  // 8-aligned, not zeroed
void arena_release(record_arena* a);

// An array of 24-byte entries spread over chunks.
template <class T>
struct paged_table {
  static_assert(sizeof(T) == 24, "pages hold 4096 entries of 24 bytes");
  static constexpr size_t SHIFT = 12;
  static constexpr size_t PER_PAGE = size_t(1) << SHIFT;
  std::vector<T*> pages;

  T& operator[](size_t i) { return pages[i >> SHIFT][i & (PER_PAGE - 1)]; }
  size_t capacity() const { return pages.size() * PER_PAGE; }
  // Room for n entries; pages added now are zeroed.
  void grow_to(size_t n) {
    while (capacity() < n) {
      T* page = static_cast<T*>(take_chunk());
      std::memset(static_cast<void*>(page), 0, CHUNK_BYTES);
      pages.push_back(page);
    }
  }
  // Zeroes the first n entries.
  void clear(size_t n) {
    for (size_t p = 0; p * PER_PAGE < n; p++) {
      size_t k = n - p * PER_PAGE < PER_PAGE ? n - p * PER_PAGE : PER_PAGE;
      std::memset(static_cast<void*>(pages[p]), 0, k * sizeof(T));
    }
  }
  void release() {
    for (T* p : pages) return_chunk(p);
    pages.clear();
  }
};

// Mesh records of the passes.
node* create_node(vec loc);
// Gives the nodes the reader made their numbers for the per-node tables
// (once per mesh).
void number_nodes();
// Numbers handed out so far (every node's id is below it).
int node_id_count();
// The length of the node list, and its node at `place` (0: node_head), found
// without walking the list, so that threads can share out its nodes.  Both
// number the nodes first when they are not yet numbered.
size_t node_list_length();
node* node_at(size_t place);
// Empties every table and pool of the module, for a fresh mesh (node_head
// is the caller's).
void reset_refinement();

// The pass that is running: it numbers the triangles of its input (their key),
// gives each its three edge slots, and takes its new triangles from a fresh
// generation, records with neighbour links (linked_tri) or, without
// `links`, without them.  end_pass releases the slots and, when the input
// was made by the previous pass, the input triangles.
void begin_pass(tri* list, bool links);
node** edge_slots(const tri* t);
tri* new_pass_tri();
void end_pass(tri* new_list);
// Zeroes a triangle record, its links too when it has them.
inline void clear_record(tri* t, bool linked) {
  if (linked) {
    *static_cast<linked_tri*>(t) = linked_tri{};
  } else {
    *t = tri{};
  }
}

// The same in runs, for a level built by several threads at once.  A pass
// that begins by key numbers its input like begin_pass, without edge
// slots, and lists its triangles by key; its new generation must be empty
// (next_generation_empty), and reserve_pass_tris makes room for the keys
// 0 .. count - 1, whose records pass_tri finds.  reserve_nodes makes room
// for `count` nodes numbered from the id it returns; each is filled by
// fill_made_node (its `next` is the node numbered before it, the first
// one's the present head), and link_made_nodes puts them at the head of
// the node list.  made_node finds the record of a node the passes made.
bool next_generation_empty();
void begin_pass_by_key(tri* list, std::vector<tri*>& by_key, bool links);
void reserve_pass_tris(size_t count);
tri* pass_tri(size_t key);
int reserve_nodes(size_t count);
node* made_node(int id);
void fill_made_node(int id, int first, vec loc);
void link_made_nodes(int first);
// Stands for a neighbour of a copied triangle: the copy keeps its original's
// links, whose triangles are released with their level.  Only "exists" and
// "is not marked" is ever read through such a link, and this record answers
// both the same way.
tri* released_neighbour();
// Room for the three corner normals of one triangle of the output.
vec* new_corner_normals();

// Connection arrays of the four-way Method 3 (node upkeep).  Once adopted,
// every node's arrays live in blocks of this module; core's add_conn_tri
// (and anything else that reads the reader's two arrays) must not be used
// on them.  An adopted node's `conn_tri` holds its entries in one array,
// `conn_corner` is unused, and conn_tri_at and conn_corner_at read them
// whatever their form:
//   CONN_READER  the reader's two arrays, before adoption;
//   CONN_WORDS   one word per entry, the triangle's address with the
//                corner in its two low bits (records are 8-aligned);
//   CONN_SLOTS   four bytes per entry, the triangle's place among the
//                records of the last level (pass_tri) shifted past the
//                corner: the form a last level built by the threads
//                together leaves, when no later level will change them.
enum conn_form { CONN_READER, CONN_WORDS, CONN_SLOTS };
extern conn_form conn_form_now;
using conn_entry = uintptr_t;
inline conn_entry make_entry(const tri* t, int corner) { return reinterpret_cast<uintptr_t>(t) | uintptr_t(corner); }
inline tri* entry_tri(conn_entry e) { return reinterpret_cast<tri*>(e & ~uintptr_t(3)); }
inline int entry_corner(conn_entry e) { return static_cast<int>(e & 3); }
inline conn_entry* conn_entries(const node* n) { return reinterpret_cast<conn_entry*>(n->conn_tri); }
inline uint32_t* slot_entries(const node* n) { return reinterpret_cast<uint32_t*>(n->conn_tri); }
tri* pass_tri(size_t key);
inline tri* conn_tri_at(const node* n, int k) {
  switch (conn_form_now) {
    case CONN_WORDS: return entry_tri(conn_entries(n)[k]);
    case CONN_SLOTS: return pass_tri(slot_entries(n)[k] >> 2);
    default: return n->conn_tri[k];
  }
}
inline int conn_corner_at(const node* n, int k) {
  switch (conn_form_now) {
    case CONN_WORDS: return entry_corner(conn_entries(n)[k]);
    case CONN_SLOTS: return static_cast<int>(slot_entries(n)[k] & 3);
    default: return n->conn_corner[k];
  }
}
void adopt_conn_arrays();
void reserve_conn(node* n, int capacity);  // n has no entries yet
void append_conn(node* n, tri* t, int corner);
// Every entry of p naming old_t becomes (new_t, corner).
void replace_conn(node* p, const tri* old_t, tri* new_t, int corner);
// Drops the tables replace_conn keeps for long lists; done when a pass ends
// (the lists are then rebuilt or released).
void forget_conn_tables();
void release_conn_arrays();
// Blocks of six entries for `count` new nodes, taken at once so that
// threads can fill them: block q of the run (from 0) goes to a node with
// give_run_block, which says how many entries it will hold, and
// set_run_entry writes its entry k.  The run is named by the number
// take_conn_run returns.
size_t take_conn_run(size_t count);
void give_run_block(node* n, size_t run, size_t q, int used);
void set_run_entry(size_t run, size_t q, int k, tri* t, int corner);
bool conn_arrays_adopted();
// The change to the CONN_SLOTS form.  take_slot_block gives a node room
// for `count` entries (one thread at a time); take_slot_run takes blocks of
// six for `count` nodes at once, block q of it found by slot_run_block.
// use_slot_entries releases the blocks of the CONN_WORDS form, whose
// entries every node must have in the new form by then.
uint32_t* take_slot_block(int count);
size_t take_slot_run(size_t count);
uint32_t* slot_run_block(size_t run, size_t q);
void use_slot_entries();

// Node normal storage.
void release_node_normals();

#endif
