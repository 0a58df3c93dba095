// Bump allocation of the mesh records: nothing is released before exit, so
// records are carved from large zeroed blocks instead of one malloc each.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core_state.h"
#include "utils.h"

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

void reset_arena() {
  for (void* p : allocations) std::free(p);
  allocations.clear();
}

#else

namespace {

constexpr size_t BLOCK_BYTES = size_t(1) << 22;

char* block_next = nullptr;
size_t block_left = 0;

}  // namespace

void* arena_alloc(size_t bytes) {
  // The records hold doubles and pointers: eight-byte alignment is all
  // they need (a 40-byte node no longer takes 48).
  bytes = (bytes + 7) & ~size_t(7);
  if (bytes > block_left) {
    if (bytes > BLOCK_BYTES / 4) {
      void* p = std::calloc(1, bytes);
      if (!p) throw std::bad_alloc();
      return p;
    }
    block_next = static_cast<char*>(std::calloc(1, BLOCK_BYTES));
    if (!block_next) throw std::bad_alloc();
    block_left = BLOCK_BYTES;
  }
  void* p = block_next;
  block_next += bytes;
  block_left -= bytes;
  return p;
}

#endif

node* new_node() { return static_cast<node*>(arena_alloc(sizeof(node))); }

#if TARVO_TRI_SPLIT
tri* new_tri() { return static_cast<tri*>(static_cast<linked_tri*>(arena_alloc(sizeof(linked_tri)))); }
#else
tri* new_tri() { return static_cast<tri*>(arena_alloc(sizeof(tri))); }
#endif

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
