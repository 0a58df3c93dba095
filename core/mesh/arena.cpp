// Bump allocation of the mesh records: nothing is released before exit, so
// records are carved from large zeroed blocks instead of one malloc each.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <vector>

#include "core_state.h"
#include "mesh.h"
#include "threads.h"

#if TARVO_FUZZ

// The fuzzing build gives every record its own allocation, so that the
// address sanitizer sees where each one ends, and keeps them all so that
// reset_arena can release them between runs.
namespace {
std::vector<void*> allocations;
}

void* arena_alloc(size_t bytes) {
  void* p = std::calloc(1, bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  allocations.push_back(p);
  return p;
}

void arena_reserve(size_t) {}

void reset_arena() {
  for (void* p : allocations) std::free(p);
  allocations.clear();
}

#else

namespace {

constexpr size_t BLOCK_BYTES = size_t(1) << 22;
constexpr size_t RESERVE_AT_LEAST = size_t(8) << 20;  // smaller reservations are left to the blocks

char* block_next = nullptr;
size_t block_left = 0;

// Fresh pages straight from the system: zero, and not touched until a
// record is written, so that records filled on the pool's threads take
// their first-touch faults there.
void* fresh_pages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

// Touches every page of [p, p + bytes) on the pool's threads, each piece
// a run of pages that one page table maps (2 MiB), so that the faults of
// different threads take different locks.
void touch_pages(char* p, size_t bytes) {
  constexpr size_t PAGE = 4096, TABLE_SPAN = size_t(2) << 20;
  uintptr_t first = reinterpret_cast<uintptr_t>(p) & ~(TABLE_SPAN - 1);
  uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  size_t pieces = (end - first + TABLE_SPAN - 1) / TABLE_SPAN;
  parallel_for(pieces, 1, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      uintptr_t lo = first + k * TABLE_SPAN, hi = lo + TABLE_SPAN;
      if (lo < reinterpret_cast<uintptr_t>(p)) lo = reinterpret_cast<uintptr_t>(p);
      if (hi > end) hi = end;
      // (the memory is zero: writing zero keeps it so)
      for (uintptr_t a = lo; a < hi; a = (a | (PAGE - 1)) + 1) *reinterpret_cast<volatile char*>(a) = 0;
    }
  });
}

}  // namespace

void arena_reserve(size_t bytes) {
  bytes = (bytes + 15) & ~size_t(15);
  if (bytes <= block_left || bytes < RESERVE_AT_LEAST) return;
  block_next = static_cast<char*>(fresh_pages(bytes));
  block_left = bytes;
  // Large pages where the system offers them on request: a fault per 2 MiB
  // instead of per 4 KiB, when the pages are touched and when they are
  // given back at exit (RAW and OBJ reading 10 to 15% faster on a million
  // triangles).  A system without them ignores the advice.
  madvise(block_next, bytes, MADV_HUGEPAGE);
  touch_pages(block_next, bytes);
}

void* arena_alloc(size_t bytes) {
  // The records hold doubles and pointers: eight-byte alignment is all
  // they need (a 40-byte node no longer takes 48).
  bytes = (bytes + 7) & ~size_t(7);
  if (bytes > block_left) {
    if (bytes > BLOCK_BYTES / 4) return fresh_pages(bytes);
    block_next = static_cast<char*>(fresh_pages(BLOCK_BYTES));
    block_left = BLOCK_BYTES;
  }
  void* p = block_next;
  block_next += bytes;
  block_left -= bytes;
  return p;
}

#endif

namespace {
std::mutex arena_lock;
}

void* arena_alloc_locked(size_t bytes) {
  std::lock_guard<std::mutex> hold(arena_lock);
  return arena_alloc(bytes);
}

node* new_node() { return static_cast<node*>(arena_alloc(sizeof(node))); }

#if TARVO_TRI_SPLIT
tri* new_tri() { return static_cast<tri*>(static_cast<linked_tri*>(arena_alloc(sizeof(linked_tri)))); }
#else
tri* new_tri() { return static_cast<tri*>(arena_alloc(sizeof(tri))); }
#endif

node* new_nodes(size_t count) {
  if (count > SIZE_MAX / sizeof(node)) throw std::bad_alloc();
  return static_cast<node*>(arena_alloc(count * sizeof(node)));
}

read_tri* new_tris(size_t count) {
  if (count > SIZE_MAX / sizeof(read_tri)) throw std::bad_alloc();
  return static_cast<read_tri*>(arena_alloc(count * sizeof(read_tri)));
}

vec* tri_normals(tri* t) {
  if (!t->normal) t->normal = static_cast<vec*>(arena_alloc(3 * sizeof(vec)));
  return t->normal;
}

void give_normals(tri* list) {
  size_t missing = 0;
  for (tri* t = list; t; t = t->next) missing += t->normal ? 0 : 1;
  if (missing == 0) return;
  vec* block = static_cast<vec*>(arena_alloc(missing * 3 * sizeof(vec)));
  for (tri* t = list; t; t = t->next) {
    if (t->normal) continue;
    t->normal = block;
    block += 3;
  }
}
