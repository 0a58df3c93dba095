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
// The passes are shared out among the threads, and give the same heights
// and links as the walk in list order for any number of threads:
//
// - A link depends only on heights, and no height changes while the links
//   of a pass are found, so the links can be found in any order.  Each node
//   whose link may change is redone by exactly one thread: by itself when it
//   was a pit, else by the first pit of the last pass in its own neighbour
//   list.  Which nodes were the last pass's pits is read from their marks
//   (the pass each was last a pit in), not from the links being rewritten.
// - Raising a pit reads the heights of its neighbours, and only pits change
//   height.  A pit none of whose neighbours is a pit reads heights that no
//   other pit of the pass changes, and its own height is read by no other
//   pit (it is a neighbour of its neighbours only): these pits are raised
//   side by side.  The pits next to another pit form groups that read each
//   other, and are raised after those, one by one in list order, as the walk
//   raises them; they read no height of the other kind of pit.
//
// Which thread finds what is fixed by the pieces the lists are cut into,
// not by the number of threads, and the order of the pits within a pass
// matters only for those raised one by one, which are sorted.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "erodeutil.h"
#include "formats.h"

namespace {

constexpr size_t NODES_PER_SHARE = 1 << 14;
constexpr size_t PITS_PER_PIECE = 1 << 8;

// Copies of the terrain, in the list order of find_flow, released after the
// passes.
// Neighbours of i: neighbour[first[i] .. first[i+1]).
std::vector<int> first, neighbour;
std::vector<int> down, pits, grouped;
std::vector<double> z;
// The mark of the pass each node was last a pit in (0: none yet); marks
// run from 1 to 255 and start again on a cleared array.
std::vector<uint8_t> pit_mark;
uint8_t mark = 0;

// What one piece of a pass finds: the pits among the nodes it redoes, or
// those of its pits it cannot raise on its own.  Each on a cache line of its
// own, so that threads adding to neighbouring pieces do not share one.
struct alignas(64) piece_finds {
  std::vector<int> found;
};
std::vector<piece_finds> finds;

// The node list in order is given back once copied, before the rest of the
// scratch is taken: the passes do not need it, and it is listed again for
// the heights and links to go back.
void copy_terrain() {
  const std::vector<node*>& listed = flow_nodes();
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
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      node* v = listed[i];
      int* out = &neighbour[size_t(first[i])];
      for (int k = 0; k < v->num_conn_nodes; k++) out[k] = list_number(v->conn_node[k]);
      z[i] = v->loc.z;
    }
  });
  forget_flow_nodes();
  give_back_free_memory();
  down.resize(n);
  pit_mark.assign(n, 0);
  mark = 0;
}

// As lowest_neighbour: the first of equally low neighbours.
inline int lowest(int i) {
  int low = neighbour[first[i]];
  for (int k = first[i] + 1; k < first[i + 1]; k++) {
    if (z[neighbour[k]] < z[low]) low = neighbour[k];
  }
  return low;
}

inline int link_of(int i) {
  int d = lowest(i);
  return z[i] > z[d] ? d : -1;
}

size_t pieces_of(size_t count, size_t per_piece) { return (count + per_piece - 1) / per_piece; }

// Runs body(finds of the piece, begin, end) for the pieces of `count` items,
// per_piece each, on the threads, each piece's finds emptied first.
template <typename Body>
void for_pieces(size_t count, size_t per_piece, Body body) {
  size_t pieces = pieces_of(count, per_piece);
  if (finds.size() < pieces) finds.resize(pieces);
  parallel_for(pieces, 1, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      finds[k].found.clear();
      body(finds[k].found, k * per_piece, std::min(count, (k + 1) * per_piece));
    }
  });
}

// The finds of the pieces of `count` items, piece after piece.
void gather(size_t count, size_t per_piece, std::vector<int>& into) {
  into.clear();
  for (size_t k = 0; k < pieces_of(count, per_piece); k++) into.insert(into.end(), finds[k].found.begin(), finds[k].found.end());
}

// The next pass's mark.
void next_mark() {
  if (mark == 255) {
    parallel_for(pit_mark.size(), NODES_PER_SHARE, [&](size_t begin, size_t end) {
      std::fill(pit_mark.begin() + long(begin), pit_mark.begin() + long(end), uint8_t(0));
    });
    mark = 0;
  }
  mark++;
}

// Raises the pits, reading the heights of earlier raised neighbours as the
// walk in list order does (see above), and marks them.
void raise_pits() {
  for_pieces(pits.size(), PITS_PER_PIECE, [&](std::vector<int>& f, size_t begin, size_t end) {
    for (size_t q = begin; q < end; q++) {
      int p = pits[q];
      pit_mark[size_t(p)] = mark;
      bool alone = true;
      for (int k = first[p]; k < first[p + 1] && alone; k++) alone = down[size_t(neighbour[k])] >= 0;
      if (alone) {
        z[size_t(p)] = z[size_t(lowest(p))] + 0.0005;
      } else {
        f.push_back(p);
      }
    }
  });
  gather(pits.size(), PITS_PER_PIECE, grouped);
  std::sort(grouped.begin(), grouped.end());
  for (int p : grouped) z[size_t(p)] = z[size_t(lowest(p))] + 0.0005;
}

// The first pass's links: every node's, and the pits in list order.
void link_all(int n) {
  for_pieces(size_t(n), NODES_PER_SHARE, [&](std::vector<int>& f, size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      down[i] = link_of(int(i));
      if (down[i] < 0) f.push_back(int(i));
    }
  });
  gather(size_t(n), NODES_PER_SHARE, pits);
}

inline bool was_pit(int i) { return pit_mark[size_t(i)] == mark; }

// The node that redoes i's link after the pits of the last pass were
// raised: i itself if it was one of them, else the first of them among its
// neighbours, else none (-1: i keeps its link).
inline int redoer(int i) {
  if (was_pit(i)) return i;
  for (int k = first[i]; k < first[i + 1]; k++) {
    if (was_pit(neighbour[k])) return neighbour[k];
  }
  return -1;
}

// A later pass's links: those of the last pass's pits and of their
// neighbours (every other node keeps its link and is no pit), and the new
// pits.
void relink() {
  size_t count = pits.size();
  for_pieces(count, PITS_PER_PIECE, [&](std::vector<int>& f, size_t begin, size_t end) {
    for (size_t q = begin; q < end; q++) {
      int p = pits[q];
      down[size_t(p)] = link_of(p);
      if (down[size_t(p)] < 0) f.push_back(p);
      for (int k = first[p]; k < first[p + 1]; k++) {
        int c = neighbour[k];
        if (c == p || redoer(c) != p) continue;
        down[size_t(c)] = link_of(c);
        if (down[size_t(c)] < 0) f.push_back(c);
      }
    }
  });
  gather(count, PITS_PER_PIECE, pits);
}

// All but the heights and links.
void release_copies() {
  release(first);
  release(neighbour);
  release(pits);
  release(grouped);
  release(pit_mark);
  release(finds);
}

}  // namespace

int run_basin_passes(int passes) {
  if (passes < 1) return 1;
  std::fputc('.', stderr);
  check_neighbours(flow_nodes());
  copy_terrain();
  int n = int(z.size());
  link_all(n);
  next_mark();
  raise_pits();

  for (int pass = 1; pass < passes; pass++) {
    std::fputc('.', stderr);
    relink();
    next_mark();
    raise_pits();
  }

  release_copies();
  const std::vector<node*>& listed = flow_nodes();
  parallel_for(size_t(n), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      listed[i]->loc.z = z[i];
      listed[i]->downstream = down[i] >= 0 ? listed[size_t(down[i])] : nullptr;
    }
  });
  release(z);
  release(down);
  // The copies' memory goes back before the flows take theirs.
  give_back_free_memory();
  return 1;
}
