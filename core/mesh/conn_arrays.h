// Private to the library: growable per-node arrays carved from pooled blocks
// (a released block is reused by the next array of its size).
#ifndef TARVO_CONN_ARRAYS_H
#define TARVO_CONN_ARRAYS_H

#include <cstddef>

void* pool_alloc(size_t bytes);
void pool_free(void* p, size_t bytes);

#endif
