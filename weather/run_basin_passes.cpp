// The basin-filling passes of the program, before the flows are needed.
// Each pass finds every node's downstream link and raises the nodes that
// have none (the pits), giving the heights and links of find_downstream and
// fill_basins, operation for operation.
//
// Two things make the passes cheap on a large terrain.  The heights sit in
// one array in list order and the neighbour lists in another, as list
// numbers, so a pass runs from cache.  And a node's link depends only on its
// own height and its neighbours' heights, while a pass changes only the
// heights of the pits.  From the second pass on, only the nodes raised in
// the pass before and the nodes that have one of them as a neighbour can get
// a new link; every other node keeps its link and is no pit (every pit was
// raised).  A pass redoes just those, and on a terrain they are few.  A node
// is a neighbour of its neighbours (both are corners of one triangle), so
// the nodes that read a raised node's height are its own neighbours.
//
// The copies and the first pass, which looks at every node, are shared out
// among the threads; raising the pits stays in list order, since a pit
// reads the heights of the pits raised before it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "erodeutil.h"

namespace {

constexpr size_t NODES_PER_SHARE = 1 << 14;

// The nodes in list order (those of find_flow), and copies of the terrain,
// released after the passes.
const std::vector<node*>* listed_nodes = nullptr;
// Neighbours of i: neighbour[first[i] .. first[i+1]).
std::vector<int> first, neighbour;
std::vector<int> down, pits, touched;
std::vector<uint8_t> seen;  // set for the nodes in `touched`, cleared for the next pass
std::vector<double> z;

void copy_terrain() {
  listed_nodes = &flow_nodes();
  const std::vector<node*>& listed = *listed_nodes;
  size_t n = listed.size();
  first.resize(n + 1);
  size_t entries = 0;
  for (size_t i = 0; i < n; i++) {
    first[i] = int(entries);
    entries += size_t(listed[i]->num_conn_nodes);
  }
  first[n] = int(entries);
  neighbour.resize(entries);
  z.resize(n);
  down.resize(n);
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      node* v = listed[i];
      int* out = &neighbour[size_t(first[i])];
      for (int k = 0; k < v->num_conn_nodes; k++) out[k] = list_number(v->conn_node[k]);
      z[i] = v->loc.z;
    }
  });
  seen.assign(n, 0);
}

// As lowest_neighbour: the first of equally low neighbours.
inline int lowest(int i) {
  int low = neighbour[first[i]];
  for (int k = first[i] + 1; k < first[i + 1]; k++) {
    if (z[neighbour[k]] < z[low]) low = neighbour[k];
  }
  return low;
}

inline void find_link(int i) {
  int d = lowest(i);
  down[i] = z[i] > z[d] ? d : -1;
}

// Raises the pits in list order; a pit sees the heights of pits raised
// before it in the same pass.
void raise_pits() {
  for (int i : pits) z[i] = z[lowest(i)] + 0.0005;
}

// The nodes whose link may change after the pits were raised, in list
// order.
void find_touched() {
  for (int i : touched) seen[size_t(i)] = 0;
  touched.clear();
  auto touch = [&](int i) {
    if (seen[size_t(i)]) return;
    seen[size_t(i)] = 1;
    touched.push_back(i);
  };
  for (int p : pits) {
    touch(p);
    for (int k = first[p]; k < first[p + 1]; k++) touch(neighbour[k]);
  }
  std::sort(touched.begin(), touched.end());
}

void release_copies() {
  release(first);
  release(neighbour);
  release(down);
  release(pits);
  release(touched);
  release(seen);
  release(z);
}

}  // namespace

int run_basin_passes(int passes) {
  if (passes < 1) return 1;
  copy_terrain();
  const std::vector<node*>& listed = *listed_nodes;
  int n = int(listed.size());

  std::fputc('.', stderr);
  check_neighbours(listed);
  parallel_for(size_t(n), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) find_link(int(i));
  });
  pits.clear();
  for (int i = 0; i < n; i++) {
    if (down[i] < 0) pits.push_back(i);
  }
  raise_pits();

  for (int pass = 1; pass < passes; pass++) {
    std::fputc('.', stderr);
    find_touched();
    pits.clear();
    for (int i : touched) {
      find_link(i);
      if (down[i] < 0) pits.push_back(i);
    }
    raise_pits();
  }

  parallel_for(size_t(n), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      listed[i]->loc.z = z[i];
      listed[i]->downstream = down[i] >= 0 ? listed[size_t(down[i])] : nullptr;
    }
  });
  release_copies();
  return 1;
}
