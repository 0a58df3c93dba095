// Cutting a triangle list into the blocks the writers share among the
// threads (triangle_blocks.h).
#include "triangle_blocks.h"

void cut_into_blocks(tri* list, size_t size, triangle_blocks* blocks) {
  blocks->starts.clear();
  blocks->size = size;
  size_t n = 0;
  for (tri* t = list; t; t = t->next, n++) {
    if (n % size == 0) blocks->starts.push_back(t);
  }
  blocks->count = n;
}

bool worth_sharing(const triangle_blocks& blocks) { return thread_count() > 1 && blocks.blocks() > 1; }
