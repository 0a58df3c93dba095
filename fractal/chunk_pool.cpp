// The chunks every large structure of the passes is carved from.  A chunk
// handed back is kept and serves the next request, so memory released by
// one level (its triangles, its tables) is reused by the next.
#include <cstdlib>
#include <new>

#include "detailutil.h"

namespace {
std::vector<void*> spare_chunks;
}

void* take_chunk() {
  if (!spare_chunks.empty()) {
    void* c = spare_chunks.back();
    spare_chunks.pop_back();
    return c;
  }
  void* c = std::malloc(CHUNK_BYTES);
  if (!c) throw std::bad_alloc();
  return c;
}

void return_chunk(void* chunk) { spare_chunks.push_back(chunk); }

void* arena_take(record_arena* a, size_t bytes) {
  bytes = (bytes + 7) & ~size_t(7);
  if (bytes > a->left) {
    void* c = take_chunk();
    a->chunks.push_back(c);
    a->cursor = static_cast<char*>(c);
    a->left = CHUNK_BYTES;
  }
  void* p = a->cursor;
  a->cursor += bytes;
  a->left -= bytes;
  return p;
}

void arena_release(record_arena* a) {
  for (void* c : a->chunks) return_chunk(c);
  a->chunks.clear();
  a->cursor = nullptr;
  a->left = 0;
}
