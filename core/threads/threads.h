// The process's one pool of worker threads and the parallel loop that runs
// on it.  The thread count never changes a result: each chunk writes only
// its own items.
#ifndef TARVO_THREADS_H
#define TARVO_THREADS_H

#include <cstddef>
#include <functional>

// Threads that parallel_for runs its chunks on: the cores this process may
// use, at most TARVO_THREADS when that is set to a positive integer.  Fewer
// run when worker threads cannot be started; the loops go on all the same.
int thread_count();
// Calls body(begin, end) for the chunks [0, chunk), [chunk, 2 chunk), ... of
// [0, n), on the pool's threads and the calling one, and returns when every
// chunk is done.  With one thread, or from inside a chunk, the chunks run in
// order on the calling thread.  An exception a chunk throws is thrown again
// here, after the others have stopped.  Each chunk must write only what no
// other chunk reads or writes, so that the result is the same for any
// number of threads.
using parallel_body = std::function<void(size_t begin, size_t end)>;
void parallel_for(size_t n, size_t chunk, const parallel_body& body);

#endif
