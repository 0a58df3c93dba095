// A spatial hash grid that answers the node registry's question, "which node
// would a walk of this bin's chain find first?", without the walk.
//
// Every indexed node sits in one cubic cell of edge 2^-10 (about a hundred
// times the tolerance, so that most searches touch a single cell).  A node within tolerance of a position lies in one of the
// cells that the box position +- 2 * tolerance touches: one cell per axis,
// or two near a cell border.  Each cell keeps its nodes newest first, so the
// first match in a cell is that cell's newest; of those, the newest overall
// is the one the chain walk meets first, since a chain is newest first too.
// Only nodes of the searched bin count.
//
// Nodes with a coordinate that is not finite are not indexed: the strict
// comparison |a - b| < tolerance is false for them whatever the position.
//
// A lookup looks at the nodes of one bin only, so the bins are independent
// registries.  The index is one grid per group of neighbouring bins
// (node_group_of), each on its own, so that the groups may be worked on by
// different threads at once.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core_state.h"
#include "node_index.h"
#include "threads.h"

int64_t cell_of(double v) {
  // Cells are centred on the multiples of their edge, so that positions
  // on a grid of whole numbers (or halves, quarters, ...) stand in the
  // middle of their cells and a lookup searches one cell, not eight.
  double c = std::floor(v * CELLS_PER_UNIT + 0.5);
  if (c > MAX_CELL) c = MAX_CELL;
  if (c < -MAX_CELL) c = -MAX_CELL;
  return static_cast<int64_t>(c);
}

// Cells are grouped in blocks of 4 x 4 x 4: the block is hashed and the
// cell's place in its block fills the low six bits, so neighbouring cells
// share cache lines of the table.
uint64_t cell_key(int64_t cx, int64_t cy, int64_t cz) {
  uint64_t h = uint64_t(cx >> 2) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(cy >> 2) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
  h ^= uint64_t(cz >> 2) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xD6E8FEB86659FD93ull;
  h ^= h >> 32;
  uint64_t x = uint64_t(cx) & 3, y = uint64_t(cy) & 3, z = uint64_t(cz) & 3;
  uint64_t place = (x & 1) | (y & 1) << 1 | (z & 1) << 2 | (x >> 1) << 3 | (y >> 1) << 4 | (z >> 1) << 5;
  return (h & ~uint64_t(63)) | place;
}

namespace {

constexpr uint32_t NO_ENTRY = UINT32_MAX;

struct entry {
  node* n;
  uint32_t next;  // older entry of the same cell
  int32_t bin;
};

// A cell's chain head.  The slot number comes from the cell's 64-bit hash
// (home_slot) and `tag` from its high half (tag_of); two cells that share
// both share one chain, which costs a little time and never a wrong answer,
// since every candidate is tested against the position.
struct slot {
  uint32_t tag;
  uint32_t head;  // NO_ENTRY when the slot is free
};

// The tag stored in a slot: the hash's high half with the cell's place.
uint32_t tag_of(uint64_t key) { return uint32_t(key >> 32) ^ uint32_t(key & 63); }

// The grid of one group of bins.
struct group_index {
  std::vector<entry> entries;  // in order of creation
  std::vector<slot> table;     // open addressing, linear probing
  size_t used = 0;
};

}  // namespace

struct node_index {
  group_index groups[NODE_GROUPS];
};

namespace {

// The first slot a cell may take in a table of `size` slots (a multiple of
// 64): its block's hash picks a run of 64 slots, and the cell's place in
// its block, mixed with more bits of that hash, the slot in the run.  The
// cells of a block so lie together, each in a slot of its own, and blocks
// whose cells take only some places (a grid of whole numbers fills one
// place of each block) still spread over the whole run.
inline size_t home_slot(uint64_t key, size_t size) {
  size_t run = size_t((unsigned __int128)(key & ~uint64_t(63)) * (size >> 6) >> 64);
  return run << 6 | size_t((key ^ (key >> 6)) & 63);
}

// Slot of a cell: the home slot of its hash, or the slot after it (linear
// probing) holding its tag, or the first free one.
size_t slot_of(const group_index* ix, uint64_t key) {
  size_t size = ix->table.size();
  size_t i = home_slot(key, size);
  uint32_t tag = tag_of(key);
  while (ix->table[i].head != NO_ENTRY && ix->table[i].tag != tag) i = i + 1 == size ? 0 : i + 1;
  return i;
}

uint64_t key_of(const node* n) { return cell_key(cell_of(n->loc.x), cell_of(n->loc.y), cell_of(n->loc.z)); }

// Puts entry id at the head of its cell's chain.
void link_entry(group_index* ix, uint32_t id) {
  uint64_t key = key_of(ix->entries[id].n);
  slot& s = ix->table[slot_of(ix, key)];
  if (s.head == NO_ENTRY) {
    s.tag = tag_of(key);
    ix->used++;
  }
  ix->entries[id].next = s.head;
  s.head = id;
}

// Doubles the table and links every entry anew, oldest first, so that each
// chain is newest first again and every cell finds its chain the way a
// lookup in the larger table will look for it.
void grow_table(group_index* ix) {
  ix->table.assign(ix->table.size() * 2, slot{0, NO_ENTRY});
  ix->used = 0;
  for (size_t id = 0; id < ix->entries.size(); id++) link_entry(ix, uint32_t(id));
}

}  // namespace

#if TARVO_FUZZ
// A reader that stops the run leaves its index behind; the fuzzing build
// keeps the live ones so that reset_node_indexes can release them.
namespace {
std::vector<node_index*> live_indexes;
}

void reset_node_indexes() {
  for (node_index* ix : live_indexes) delete ix;
  live_indexes.clear();
}
#endif

node_index* create_node_index(size_t expected_nodes) {
  node_index* ix = new node_index;
#if TARVO_FUZZ
  live_indexes.push_back(ix);
#endif
  // The bins of a group hold about the same number of nodes in meshes that
  // fill their x extent evenly; a group that gets more grows.
  // Room for a little more than the share (cells at most half full), so
  // that the groups' usual differences make none grow.
  size_t share = expected_nodes / NODE_GROUPS;
  size_t size = (share * 5 / 2 + 63) / 64 * 64;
  if (size < 64) size = 64;
  share += share / 8 + 16;
  if (share > (size_t(1) << 26)) share = size_t(1) << 26;
  // Each group's memory taken and touched on a thread of the pool: the
  // pages' first-touch faults are then spread over the threads (and over
  // the allocator's memory of each thread) rather than all taken here.
  // (A small index is made here: no threads are started for it.)
  parallel_for(NODE_GROUPS, expected_nodes < (size_t(1) << 16) ? NODE_GROUPS : 16, [&](size_t from, size_t to) {
    for (size_t g = from; g < to; g++) {
      ix->groups[g].table.assign(size, slot{0, NO_ENTRY});
      ix->groups[g].entries.resize(share);
      ix->groups[g].entries.clear();
    }
  });
  return ix;
}

void destroy_node_index(node_index* index) {
#if TARVO_FUZZ
  for (size_t i = 0; i < live_indexes.size(); i++) {
    if (live_indexes[i] == index) {
      live_indexes.erase(live_indexes.begin() + long(i));
      break;
    }
  }
#endif
  delete index;
}

node* find_in_node_index(const node_index* index, int bin, const vec& pos) {
  if (!finite3(pos)) return nullptr;
  const group_index* ix = &index->groups[node_group_of(bin)];
  int64_t x0 = cell_of(pos.x - SEARCH_MARGIN), x1 = cell_of(pos.x + SEARCH_MARGIN);
  int64_t y0 = cell_of(pos.y - SEARCH_MARGIN), y1 = cell_of(pos.y + SEARCH_MARGIN);
  int64_t z0 = cell_of(pos.z - SEARCH_MARGIN), z1 = cell_of(pos.z + SEARCH_MARGIN);
  uint32_t best = NO_ENTRY;
  for (int64_t cx = x0; cx <= x1; cx++) {
    for (int64_t cy = y0; cy <= y1; cy++) {
      for (int64_t cz = z0; cz <= z1; cz++) {
        const slot& s = ix->table[slot_of(ix, cell_key(cx, cy, cz))];
        for (uint32_t e = s.head; e != NO_ENTRY; e = ix->entries[e].next) {
          if (best != NO_ENTRY && e < best) break;  // older than what we have
          const entry& en = ix->entries[e];
          if (en.bin == bin && within_tolerance(en.n->loc, pos)) {
            best = e;
            break;
          }
        }
      }
    }
  }
  return best == NO_ENTRY ? nullptr : ix->entries[best].n;
}


void insert_into_node_index(node_index* index, int bin, node* n) {
  if (!finite3(n->loc)) return;
  group_index* ix = &index->groups[node_group_of(bin)];
  if (ix->entries.size() >= NO_ENTRY - 1) throw std::bad_alloc();
  if ((ix->used + 1) * 2 > ix->table.size()) grow_table(ix);
  ix->entries.push_back(entry{n, NO_ENTRY, bin});
  link_entry(ix, uint32_t(ix->entries.size() - 1));
}
