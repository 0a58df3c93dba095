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
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core_state.h"
#include "node_index.h"

namespace {

constexpr double CELLS_PER_UNIT = 1024.0;  // cell edge 2^-10
constexpr double SEARCH_MARGIN = 2 * NODE_TOLERANCE;
constexpr double MAX_CELL = 4611686018427387904.0;  // 2^62
constexpr uint32_t NO_ENTRY = UINT32_MAX;

struct entry {
  node* n;
  uint32_t next;  // older entry of the same cell
  int32_t bin;
};

// A cell's chain head.  The slot number comes from the low bits of the cell's
// 64-bit hash and `tag` from its high bits (tag_of); two cells that share both
// share one chain, which costs a little time and never a wrong answer, since
// every candidate is tested against the position.
struct slot {
  uint32_t tag;
  uint32_t head;  // NO_ENTRY when the slot is free
};

int64_t cell_of(double v) {
  double c = std::floor(v * CELLS_PER_UNIT);
  if (c > MAX_CELL) c = MAX_CELL;
  if (c < -MAX_CELL) c = -MAX_CELL;
  return static_cast<int64_t>(c);
}

// The cell's 64-bit hash.  Cells are grouped in blocks of 4 x 4 x 4: the
// block is hashed and the cell's place in its block fills the low six bits,
// so neighbouring cells share cache lines of the table.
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

// The tag stored in a slot: the hash's high half with the cell's place.
uint32_t tag_of(uint64_t key) { return uint32_t(key >> 32) ^ uint32_t(key & 63); }

bool finite3(const vec& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

bool within_tolerance(const vec& a, const vec& b) {
  return std::fabs(a.x - b.x) < NODE_TOLERANCE && std::fabs(a.y - b.y) < NODE_TOLERANCE &&
         std::fabs(a.z - b.z) < NODE_TOLERANCE;
}

}  // namespace

struct node_index {
  std::vector<entry> entries;  // in order of creation
  std::vector<slot> table;     // open addressing, linear probing
  size_t used = 0;
};

namespace {

// Slot of a cell: the home slot of its hash, or the slot after it (linear
// probing) holding its tag, or the first free one.
size_t slot_of(const node_index* ix, uint64_t key) {
  size_t mask = ix->table.size() - 1;
  size_t i = size_t(key) & mask;
  uint32_t tag = tag_of(key);
  while (ix->table[i].head != NO_ENTRY && ix->table[i].tag != tag) i = (i + 1) & mask;
  return i;
}

uint64_t key_of(const node* n) { return cell_key(cell_of(n->loc.x), cell_of(n->loc.y), cell_of(n->loc.z)); }

// Puts entry id at the head of its cell's chain.
void link_entry(node_index* ix, uint32_t id) {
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
void grow_table(node_index* ix) {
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
  size_t size = 1024;
  while (size < expected_nodes * 2 && size < (size_t(1) << 30)) size *= 2;
  ix->table.assign(size, slot{0, NO_ENTRY});
  ix->entries.reserve(expected_nodes < (size_t(1) << 26) ? expected_nodes : (size_t(1) << 26));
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

node* find_in_node_index(const node_index* ix, int bin, const vec& pos) {
  if (!finite3(pos)) return nullptr;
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

void prefetch_node_index(const node_index* ix, const vec& pos) {
  if (!finite3(pos)) return;
  uint64_t key = cell_key(cell_of(pos.x), cell_of(pos.y), cell_of(pos.z));
  __builtin_prefetch(&ix->table[size_t(key) & (ix->table.size() - 1)]);
}

void insert_into_node_index(node_index* ix, int bin, node* n) {
  if (!finite3(n->loc)) return;
  if (ix->entries.size() >= NO_ENTRY - 1) throw std::bad_alloc();
  if ((ix->used + 1) * 2 > ix->table.size()) grow_table(ix);
  ix->entries.push_back(entry{n, NO_ENTRY, bin});
  link_entry(ix, uint32_t(ix->entries.size() - 1));
}
