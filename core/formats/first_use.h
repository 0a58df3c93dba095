// Private to the library: the nodes of a list numbered in order of first
// use (triangles in list order, corners in order), the numbering the OBJ
// writer and the shared-vertex table give, with the threads sharing the
// blocks of the list.  Each node's `index` ends up holding its number.
//
// Walking the list and numbering a node when it is first met is one
// sequential chain.  Here it takes four passes over the blocks, each shared
// among the threads:
//   1. every node used gets a mark below every code;
//   2. every use offers its code, -2 - (3 x place + corner), and a node
//      keeps the largest: the code of its first use;
//   3. each block counts the uses that find their own code, which are the
//      first uses it holds, and a prefix sum gives each block the number
//      its first one takes;
//   4. each block numbers its first uses in order.
// Numbers are 0 or more and codes -2 or less, so a use that finds another
// block's number in place of a code is not a first use either.  A node is
// read and written by several threads at once in these passes: its index
// goes through relaxed atomic loads and stores.
#ifndef TARVO_FIRST_USE_H
#define TARVO_FIRST_USE_H

#include <climits>
#include <vector>

#include "triangle_blocks.h"

inline int load_index(const node* n) { return __atomic_load_n(&n->index, __ATOMIC_RELAXED); }
inline void store_index(node* n, int v) { __atomic_store_n(&n->index, v, __ATOMIC_RELAXED); }

// The code of every use fits an int.
inline bool first_use_fits(const triangle_blocks& blocks) { return blocks.count <= size_t(INT_MAX - 4) / 3; }

inline int use_code(size_t place, int corner) { return -2 - (3 * int(place) + corner); }

// Calls use(place, t) for every triangle t at places [begin, end) of block
// b for which keep(t) holds, in order, with the nodes ahead prefetched.
template <class Keep, class Use>
void for_each_kept(const triangle_blocks& blocks, size_t b, size_t begin, size_t end, const Keep& keep,
                   const Use& use) {
  tri* t = blocks.starts[b];
  node_prefetch ahead(t);
  for (size_t place = begin; place < end; place++, t = t->next) {
    ahead.step();
    if (keep(t)) use(place, t);
  }
}

// Passes 1 to 3 for the triangles t of the list for which keep(t) holds:
// block_first[b] becomes the number of block b's first first use,
// counting from `first`, and block_first[blocks] the number after the
// last.
// visit(b, t) is called for every triangle t of block b that is kept, in
// the first pass.
template <class Keep, class Visit>
void count_first_uses(const triangle_blocks& blocks, const Keep& keep, const Visit& visit, int first,
                      std::vector<int>* block_first) {
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    for_each_kept(blocks, b, begin, end, keep, [&](size_t, tri* t) {
      visit(b, t);
      for (int k = 0; k < 3; k++) store_index(t->nodes[k], INT_MIN);
    });
  });
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    for_each_kept(blocks, b, begin, end, keep, [&](size_t place, tri* t) {
      for (int k = 0; k < 3; k++) {
        node* n = t->nodes[k];
        int code = use_code(place, k);
        int seen = load_index(n);
        while (seen < code &&
               !__atomic_compare_exchange_n(&n->index, &seen, code, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
        }
      }
    });
  });
  std::vector<int> counts(blocks.blocks(), 0);
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    int found = 0;
    for_each_kept(blocks, b, begin, end, keep, [&](size_t place, tri* t) {
      for (int k = 0; k < 3; k++) found += load_index(t->nodes[k]) == use_code(place, k);
    });
    counts[b] = found;
  });
  block_first->resize(blocks.blocks() + 1);
  int number = first;
  for (size_t b = 0; b < blocks.blocks(); b++) {
    (*block_first)[b] = number;
    number += counts[b];
  }
  (*block_first)[blocks.blocks()] = number;
}

// Pass 4: every node gets its number; on_first(b, t, k, number) is called
// for each first use, corner k of t in block b, from the thread of that
// block (blocks at once, the first uses of one block in order).
template <class Keep, class OnFirst>
void number_first_uses(const triangle_blocks& blocks, const Keep& keep, const std::vector<int>& block_first,
                       const OnFirst& on_first) {
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    int number = block_first[b];
    for_each_kept(blocks, b, begin, end, keep, [&](size_t place, tri* t) {
      for (int k = 0; k < 3; k++) {
        node* n = t->nodes[k];
        if (load_index(n) != use_code(place, k)) continue;
        store_index(n, number);
        on_first(b, t, k, number);
        number++;
      }
    });
  });
}

#endif
