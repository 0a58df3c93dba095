// The chunks every large structure of the passes is carved from.  A chunk
// handed back is kept and serves the next request, so memory released by
// one level (its triangles, its tables) is reused by the next.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

#include "detailutil.h"

// Under AddressSanitizer a chunk handed back is poisoned until it is taken
// again, so that any use of a released level's records is reported.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POISON_CHUNK(p) ASAN_POISON_MEMORY_REGION((p), CHUNK_BYTES)
#define UNPOISON_CHUNK(p) ASAN_UNPOISON_MEMORY_REGION((p), CHUNK_BYTES)
#else
#define POISON_CHUNK(p) ((void)(p))
#define UNPOISON_CHUNK(p) ((void)(p))
#endif

namespace {

std::vector<void*> spare_chunks;

// Chunks are carved from regions of 64 (6 MiB, a whole number of 2 MiB
// pages) on which the kernel is asked for huge pages: the passes touch
// their records in no particular order, and huge pages save most of the
// page faults and address-translation misses that costs.
constexpr size_t CHUNKS_PER_REGION = 64;
constexpr size_t REGION_BYTES = CHUNKS_PER_REGION * CHUNK_BYTES;
constexpr size_t HUGE_PAGE = size_t(2) << 20;

char* region_next = nullptr;
size_t region_left = 0;

bool map_region() {
  size_t bytes = REGION_BYTES + HUGE_PAGE;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  uintptr_t start = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~uintptr_t(HUGE_PAGE - 1);
  region_next = reinterpret_cast<char*>(start);
  region_left = CHUNKS_PER_REGION;
#ifdef MADV_HUGEPAGE
  madvise(region_next, REGION_BYTES, MADV_HUGEPAGE);
#endif
  return true;
}

}  // namespace

void* take_chunk() {
  if (!spare_chunks.empty()) {
    void* c = spare_chunks.back();
    spare_chunks.pop_back();
    UNPOISON_CHUNK(c);
    return c;
  }
  if (region_left == 0 && !map_region()) {
    void* c = std::malloc(CHUNK_BYTES);
    if (!c) throw std::bad_alloc();
    return c;
  }
  void* c = region_next;
  region_next += CHUNK_BYTES;
  region_left--;
  return c;
}

void return_chunk(void* chunk) {
  POISON_CHUNK(chunk);
  spare_chunks.push_back(chunk);
}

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
