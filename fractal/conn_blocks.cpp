// Connection arrays in blocks of the size they need.  A node made by a
// four-way pass has at most six entries (three from each side of its edge),
// and most nodes keep their count from level to level, so exact blocks
// save most of what capacities 1, 2, 4, 8 would waste.  An entry is one
// word: the triangle's address with the corner in its two low bits, which
// an address of an 8-aligned record leaves free (a third less than a
// pointer and a separate corner).
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "detailutil.h"
#include "list_index.h"

namespace {

// Capacities up to EXACT_LIMIT are served exactly, larger ones rounded up
// to a power of two; each capacity class has its own list of free blocks.
constexpr int EXACT_LIMIT = 16;
constexpr int NUM_CLASSES = EXACT_LIMIT + 32;
// Blocks larger than this come from malloc.
constexpr size_t LARGE_BLOCK = CHUNK_BYTES / 4;

record_arena block_arena;
void* free_blocks[NUM_CLASSES];
std::vector<void*> large_blocks;

// Where a block for `capacity` entries comes from: its class and the
// capacity it really has, or malloc (exactly sized) for a large one.
struct block_plan {
  int cls;
  int capacity;
  bool large;
};

size_t block_bytes(int capacity) { return size_t(capacity) * sizeof(conn_entry); }

block_plan plan_for(int capacity) {
  block_plan p{capacity, capacity, false};
  if (capacity > EXACT_LIMIT) {
    p.cls = EXACT_LIMIT;
    p.capacity = EXACT_LIMIT;
    while (p.capacity < capacity) {
      p.capacity *= 2;
      p.cls++;
    }
  }
  if (block_bytes(p.capacity) > LARGE_BLOCK) p = block_plan{0, capacity, true};
  return p;
}

void* take_block(const block_plan& plan) {
  if (plan.large) {
    void* p = std::malloc(block_bytes(plan.capacity));
    if (!p) throw std::bad_alloc();
    large_blocks.push_back(p);
    return p;
  }
  if (void* p = free_blocks[plan.cls]) {
    free_blocks[plan.cls] = *static_cast<void**>(p);
    return p;
  }
  return arena_take(&block_arena, block_bytes(plan.capacity));
}

// Hands back the block of a node whose arrays have room for `capacity`.
void give_block(void* p, int capacity) {
  if (!p) return;
  block_plan plan = plan_for(capacity);
  if (plan.large) {
    for (size_t i = 0; i < large_blocks.size(); i++) {
      if (large_blocks[i] == p) {
        large_blocks[i] = large_blocks.back();
        large_blocks.pop_back();
        break;
      }
    }
    std::free(p);
    return;
  }
  *static_cast<void**>(p) = free_blocks[plan.cls];
  free_blocks[plan.cls] = p;
}

void set_entries(node* n, conn_entry* block, int capacity) {
  n->conn_tri = reinterpret_cast<tri**>(block);
  n->conn_corner = nullptr;
  n->max_conn_tris = capacity;
}

// Gives n a block with room for at least `capacity` entries, keeping its
// entries (the block's, or with `from_reader` the reader's two arrays).
void move_to_block(node* n, int capacity, bool from_reader) {
  block_plan plan = plan_for(capacity);
  conn_entry* block = static_cast<conn_entry*>(take_block(plan));
  if (from_reader) {
    for (int k = 0; k < n->num_conn_tris; k++) block[k] = make_entry(n->conn_tri[k], n->conn_corner[k]);
  } else {
    if (n->num_conn_tris > 0) std::memcpy(block, conn_entries(n), size_t(n->num_conn_tris) * sizeof(conn_entry));
    give_block(n->conn_tri, n->max_conn_tris);
  }
  set_entries(n, block, plan.capacity);
}

}  // namespace

conn_form conn_form_now = CONN_READER;

void adopt_conn_arrays() {
  if (conn_form_now != CONN_READER) return;
  // The reader's arrays stay where they are (they are few); from here on
  // every array of the mesh is a block of this file.
  for (node* n = node_head; n; n = n->next) {
    if (n->num_conn_tris > 0) {
      move_to_block(n, n->num_conn_tris, true);
    } else {
      n->conn_tri = nullptr;
      n->conn_corner = nullptr;
      n->max_conn_tris = 0;
    }
  }
  conn_form_now = CONN_WORDS;
}

bool conn_arrays_adopted() { return conn_form_now != CONN_READER; }

void reserve_conn(node* n, int capacity) { move_to_block(n, capacity, false); }

namespace {

// The entries of long lists by triangle, for replace_conn: a table made at
// the first replacement in a list holds the positions of every triangle the
// list named then, and the entries appended to the list afterwards are
// added to it as they come.  A table position is used only while its entry
// still names the triangle looked for, so the table finds exactly the
// entries a full scan would.
struct entry_table {
  first_positions by_tri;
  std::unordered_multimap<const tri*, int> appended;
};
std::unordered_map<const node*, entry_table> entry_tables;

}  // namespace

void append_conn(node* n, tri* t, int corner) {
  if (n->num_conn_tris == n->max_conn_tris) {
    int cap = n->max_conn_tris;
    move_to_block(n, cap < 3 ? 3 : cap < 6 ? 6 : cap + cap / 2, false);
  }
  conn_entries(n)[n->num_conn_tris] = make_entry(t, corner);
  if (!entry_tables.empty()) {
    auto table = entry_tables.find(n);
    if (table != entry_tables.end()) table->second.appended.emplace(t, n->num_conn_tris);
  }
  n->num_conn_tris++;
}

void forget_conn_tables() { std::unordered_map<const node*, entry_table>().swap(entry_tables); }

void replace_conn(node* p, const tri* old_t, tri* new_t, int corner) {
  conn_entry* e = conn_entries(p);
  if (!is_long_list(p->num_conn_tris)) {
    for (int k = 0; k < p->num_conn_tris; k++) {
      if (entry_tri(e[k]) == old_t) e[k] = make_entry(new_t, corner);
    }
    return;
  }
  auto made = entry_tables.try_emplace(p);
  entry_table& table = made.first->second;
  if (made.second) {
    for (int k = 0; k < p->num_conn_tris; k++) table.by_tri.add(entry_tri(e[k]), k);
    table.by_tri.finish();
  }
  auto replace = [&](int k) {
    if (entry_tri(e[k]) == old_t) e[k] = make_entry(new_t, corner);
  };
  table.by_tri.each_position(old_t, replace);
  if (!table.appended.empty()) {
    auto range = table.appended.equal_range(old_t);
    for (auto i = range.first; i != range.second; ++i) replace(i->second);
  }
}

namespace {
constexpr size_t RUN_CAPACITY = 6;
constexpr size_t RUN_BLOCK_BYTES = RUN_CAPACITY * sizeof(conn_entry);
constexpr size_t RUN_BLOCKS_PER_CHUNK = CHUNK_BYTES / RUN_BLOCK_BYTES;

// Whole chunks for `count` blocks of a run, numbered from the first one
// returned; the arena's present chunk goes on serving single blocks.
size_t take_chunk_run(record_arena* a, size_t count, size_t blocks_per_chunk) {
  size_t first = a->chunks.size();
  char* cursor = a->cursor;
  size_t left = a->left;
  for (size_t k = 0; k * blocks_per_chunk < count; k++) a->chunks.push_back(take_chunk());
  a->cursor = cursor;
  a->left = left;
  return first;
}

conn_entry* run_block(size_t run, size_t q) {
  char* chunk = static_cast<char*>(block_arena.chunks[run + q / RUN_BLOCKS_PER_CHUNK]);
  return reinterpret_cast<conn_entry*>(chunk + (q % RUN_BLOCKS_PER_CHUNK) * RUN_BLOCK_BYTES);
}
}  // namespace

size_t take_conn_run(size_t count) { return take_chunk_run(&block_arena, count, RUN_BLOCKS_PER_CHUNK); }

void give_run_block(node* n, size_t run, size_t q, int used) {
  set_entries(n, run_block(run, q), static_cast<int>(RUN_CAPACITY));
  n->num_conn_tris = used;
}

void set_run_entry(size_t run, size_t q, int k, tri* t, int corner) { run_block(run, q)[k] = make_entry(t, corner); }

namespace {

// The blocks of the CONN_SLOTS form.
record_arena slot_arena;
std::vector<void*> large_slot_blocks;
constexpr size_t SLOT_RUN_BLOCK = 6;
constexpr size_t SLOT_RUN_BLOCKS_PER_CHUNK = CHUNK_BYTES / (SLOT_RUN_BLOCK * sizeof(uint32_t));

void release_word_blocks() {
  arena_release(&block_arena);
  for (void*& f : free_blocks) f = nullptr;
  for (void* p : large_blocks) std::free(p);
  large_blocks.clear();
}

}  // namespace

uint32_t* take_slot_block(int count) {
  size_t bytes = size_t(count) * sizeof(uint32_t);
  if (bytes > LARGE_BLOCK) {
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    large_slot_blocks.push_back(p);
    return static_cast<uint32_t*>(p);
  }
  return static_cast<uint32_t*>(arena_take(&slot_arena, bytes));
}

size_t take_slot_run(size_t count) { return take_chunk_run(&slot_arena, count, SLOT_RUN_BLOCKS_PER_CHUNK); }

uint32_t* slot_run_block(size_t run, size_t q) {
  char* chunk = static_cast<char*>(slot_arena.chunks[run + q / SLOT_RUN_BLOCKS_PER_CHUNK]);
  return reinterpret_cast<uint32_t*>(chunk) + (q % SLOT_RUN_BLOCKS_PER_CHUNK) * SLOT_RUN_BLOCK;
}

void use_slot_entries() {
  release_word_blocks();
  conn_form_now = CONN_SLOTS;
}

void release_conn_arrays() {
  if (conn_form_now == CONN_READER) return;
  for (node* n = node_head; n; n = n->next) {
    n->num_conn_tris = 0;
    n->max_conn_tris = 0;
    n->conn_tri = nullptr;
    n->conn_corner = nullptr;
  }
  release_word_blocks();
  arena_release(&slot_arena);
  for (void* p : large_slot_blocks) std::free(p);
  large_slot_blocks.clear();
  conn_form_now = CONN_READER;
}
