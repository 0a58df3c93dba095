// Private to the mesh store: the hash grid behind a node_bins table.
#ifndef TARVO_NODE_INDEX_H
#define TARVO_NODE_INDEX_H

#include <cmath>
#include <cstdint>

#include "mesh.h"

// Every indexed node sits in one cubic cell of edge 2^-10; a node within
// tolerance of a position lies in a cell that the box position +- 2 x
// tolerance touches.
constexpr double CELLS_PER_UNIT = 1024.0;
constexpr double SEARCH_MARGIN = 2 * NODE_TOLERANCE;
constexpr double MAX_CELL = 4611686018427387904.0;  // 2^62
// The cell of a coordinate along one axis.
int64_t cell_of(double v);
// The cell's 64-bit hash.
uint64_t cell_key(int64_t cx, int64_t cy, int64_t cz);

inline bool finite3(const vec& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
inline bool within_tolerance(const vec& a, const vec& b) {
  return std::fabs(a.x - b.x) < NODE_TOLERANCE && std::fabs(a.y - b.y) < NODE_TOLERANCE &&
         std::fabs(a.z - b.z) < NODE_TOLERANCE;
}

// The index is kept in NODE_GROUPS parts, one for each run of neighbouring
// bins.  Calls on bins of different groups touch different parts, so they
// may run on different threads at the same time.
constexpr int NODE_GROUPS = 256;
inline int node_group_of(int bin) { return int((long long)bin * NODE_GROUPS / NUM_NODE_BINS); }

node_index* create_node_index(size_t expected_nodes);
void destroy_node_index(node_index* index);
// The node that a walk of chain `bin` (newest first) would find first within
// tolerance of pos, or null.
node* find_in_node_index(const node_index* index, int bin, const vec& pos);
// Puts a newly created node at the head of chain `bin`.
void insert_into_node_index(node_index* index, int bin, node* n);

#endif
