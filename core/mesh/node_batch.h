// Private to the readers: the corners of many triangles registered at once,
// each getting the node that add_to_nodes_list, called corner after corner
// in file order, would give it.  The readers hand over one window of their
// input at a time.
#ifndef TARVO_NODE_BATCH_H
#define TARVO_NODE_BATCH_H

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "mesh.h"
#include "node_index.h"

// One corner of a batch: its position, set by the reader, and its node,
// set by register_corners.
struct batch_corner {
  vec pos;
  node* n;
};

// The group of bins of a position (node_group_of its bin).
inline uint8_t corner_group(const node_bins* bins, const vec& p) {
  return uint8_t(node_group_of(node_bin_of(bins, p.x)));
}

// Corners in file order, with the group of each (all of them in the groups
// low .. high), and for each a flag that register_corners sets when the
// corner made its node.  A reader whose corners are numbered vertices (OBJ)
// gives their numbers too: see node_batch::resolved.
struct corner_span {
  batch_corner* corners;
  const uint8_t* groups;
  uint8_t* made;
  size_t count;
  int low, high;
  const uint32_t* vertex = nullptr;
};

static_assert(NODE_GROUPS <= 256, "a group number fits in a byte");

// The corners of a triangle list in one array: cut into spans of whole
// triangles, each span a piece of work for the threads.
constexpr size_t SPAN_TRIANGLES = 1024;
struct corner_array {
  // The first `count` entries are the corners; the vectors only grow (their
  // memory is taken and touched once for all the windows of a read).
  size_t count = 0;
  std::vector<batch_corner> corners;
  std::vector<uint8_t> groups;
  std::vector<uint8_t> made;
  std::vector<corner_span> spans;
  size_t triangles() const { return count / 3; }
  void clear() { count = 0; }
  // Makes room for n corners, to be set on the threads; their made flags
  // are cleared.
  void resize(size_t n) {
    if (corners.size() < n) {
      corners.resize(n);
      groups.resize(n);
      made.resize(n);
    }
    count = n;
    std::fill(made.begin(), made.begin() + long(n), uint8_t(0));
  }
  // Appends a corner at p.
  void add(const node_bins* bins, const vec& p) {
    if (corners.size() == count) {
      corners.push_back(batch_corner{p, nullptr});
      groups.push_back(corner_group(bins, p));
      made.push_back(0);
    } else {
      corners[count] = batch_corner{p, nullptr};
      groups[count] = corner_group(bins, p);
      made[count] = 0;
    }
    count++;
  }
};
// Cuts the array into spans of SPAN_TRIANGLES triangles (the last one
// shorter), with the groups each span holds.
void cut_into_spans(corner_array* a);

// What the batches of one read keep from batch to batch: for each group of
// bins, positions whose node stands exactly at them (by a hash of their
// bits), and node records taken from the arena but not yet used.
struct node_batch {
  struct exact_slot {
    vec pos;
    node* n;
  };
  static constexpr int EXACT_BITS = 8;
  struct alignas(64) group {  // (lines of its own: each is written by its thread)
    std::vector<exact_slot> exact;  // allocated at the group's first corner
    node* room = nullptr;
    size_t room_left = 0;
  };
  std::vector<group> groups = std::vector<group>(NODE_GROUPS);
  // With numbered vertices: each vertex's node once it is one that stands
  // exactly at the vertex (what every later lookup of it returns), or null;
  // register_corners reads and sets the entries of the spans' vertices.
  node** resolved = nullptr;
  std::vector<size_t> ranges;  // the groups' shares of the work
  // Per span: the first new node's number and the node before it in the
  // list.
  std::vector<int> first_number;
  std::vector<node*> node_before;
};

// Registers the corners of the spans, in order, with the table, setting
// each corner's node.  New nodes are made, numbered from next_index (which
// grows), put at the head of the global list and into the table as
// add_to_nodes_list makes them.  Then each_span(s) is called for every span
// s, on the pool's threads, once the span's nodes are complete.  In the
// connectivity build no use is attached to the nodes: the caller attaches
// each triangle as it makes it (attach_corners).
void register_corners(node_batch* b, node_bins* bins, int& next_index, const corner_span* spans, size_t count,
                      const std::function<void(size_t)>& each_span);

// Registers the corners of the array (cut into spans here) and makes its
// triangles without normals: numbered from tri_count, in order, each
// pointing to the one before (the list's head, `head`, at first), and in
// the connectivity build attached to their nodes.  tri_count and head move
// on to the array's last triangle.
void make_triangles(node_batch* b, node_bins* bins, int& node_count, corner_array* a, int& tri_count, tri*& head);

// The corners of a reader whose triangles name numbered vertices (OBJ's
// vertex lines, PLY's vertices), each at its vertex's position: corner i
// names vertex vertex[(i / 3) * stride + i % 3].  A corner whose vertex
// already has its node in `resolved` (node_batch::resolved) takes it without
// a lookup; the others ("open") are registered.  The vectors are scratch
// kept from batch to batch; corner_node gets each corner's node.
struct numbered_corners {
  const vec* positions = nullptr;  // by vertex number
  node** resolved = nullptr;       // by vertex number
  const uint32_t* vertex = nullptr;
  size_t stride = 3;
  size_t count = 0;  // corners
  std::vector<node*> corner_node;
  std::vector<size_t> piece_open;  // open corners by piece of corners
  corner_array open;               // the open corners, in order
  std::vector<uint32_t> open_vertex, open_at;  // their vertices and places among the corners
};
// Sets the corners' nodes from `resolved` and gathers the open corners;
// returns how many there are (nodes made by register_open_corners are at
// most as many).
size_t take_resolved_corners(numbered_corners* c, const node_bins* bins);
// Registers the open corners, in order, and sets their nodes.
void register_open_corners(numbered_corners* c, node_batch* b, node_bins* bins, int& node_count);

#if TARVO_CONN
// Appends the uses of the triangles' corners to their nodes, triangle after
// triangle, corners in order: what add_to_nodes_list does while it reads.
void attach_corners(read_tri* tris, size_t count);
#endif

#endif
