// Pooled blocks for the connection arrays.  Capacities run 1, 2, 4, 8, ...,
// so blocks come in power-of-two sizes; a block released when an array grows
// goes on its size's free list and serves the next array of that size.
#include <cstdlib>
#include <new>

#include "conn_arrays.h"
#include "core_state.h"
#include "mesh.h"

namespace {

constexpr int NUM_CLASSES = 48;
void* free_list[NUM_CLASSES];

int size_class(size_t bytes) {
  int c = 4;  // 16 bytes at least
  while ((size_t(1) << c) < bytes) c++;
  return c;
}

}  // namespace

void* pool_alloc(size_t bytes) {
  int c = size_class(bytes);
  if (void* p = free_list[c]) {
    free_list[c] = *static_cast<void**>(p);
    return p;
  }
  return arena_alloc(size_t(1) << c);
}

void pool_free(void* p, size_t bytes) {
  if (!p) return;
  int c = size_class(bytes);
  *static_cast<void**>(p) = free_list[c];
  free_list[c] = p;
}

#if TARVO_FUZZ
void reset_conn_pools() {
  for (void*& p : free_list) p = nullptr;
}
#endif
