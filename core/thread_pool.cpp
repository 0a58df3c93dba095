// The process's one pool of worker threads.  Its size is the number of cores
// this process may run on (sched_getaffinity), capped by TARVO_THREADS.
// Work is handed out in chunks of a fixed size taken from a shared counter;
// the calling thread takes chunks too, so one thread means no worker at all
// and the plain sequential loop.  What a chunk computes must not depend on
// which thread runs it: callers write each item's result to its own place.
// Workers are started when the first loop needs them; one that cannot be
// started (no memory for its stack, a limit on threads) is no error: the
// pool stays with the workers it has, down to none, and never tries again.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "utils.h"

namespace {

int configured_threads() {
  int cores = 1;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) cores = CPU_COUNT(&set);
  if (cores < 1) cores = 1;
  if (const char* env = std::getenv("TARVO_THREADS")) {
    char* end;
    long cap = std::strtol(env, &end, 10);
    if (end != env && *end == '\0' && cap >= 1 && cap < cores) cores = int(cap);
  }
  return cores;
}

// One parallel loop in progress.
struct job {
  const parallel_body* body = nullptr;
  size_t n = 0;
  size_t chunk = 1;
  std::atomic<size_t> next{0};
  std::exception_ptr error;  // the first exception a chunk threw
  std::mutex error_lock;
};

struct pool {
  std::mutex lock;
  std::condition_variable wake;  // a new job, or the end of the process
  std::condition_variable idle;  // a worker left the current job
  std::vector<std::thread> workers;
  job* current = nullptr;
  unsigned long generation = 0;  // counts the jobs handed out
  int busy = 0;                  // workers inside the current job
  bool cannot_grow = false;      // a worker could not be started
};

// Never destroyed: the workers wait on it until the process ends.
pool& the_pool() {
  static pool* p = new pool;
  return *p;
}

thread_local bool inside_job = false;

void run_chunks(job& j) {
  for (;;) {
    size_t begin = j.next.fetch_add(j.chunk, std::memory_order_relaxed);
    if (begin >= j.n) return;
    size_t end = j.n - begin < j.chunk ? j.n : begin + j.chunk;
    try {
      (*j.body)(begin, end);
    } catch (...) {
      std::lock_guard<std::mutex> g(j.error_lock);
      if (!j.error) j.error = std::current_exception();
      j.next.store(j.n, std::memory_order_relaxed);  // no further chunks
    }
  }
}

void worker_loop(pool* p) {
  inside_job = true;
  unsigned long seen = 0;
  std::unique_lock<std::mutex> g(p->lock);
  for (;;) {
    p->wake.wait(g, [&] { return p->generation != seen; });
    seen = p->generation;
    job* j = p->current;
    if (!j) continue;
    p->busy++;
    g.unlock();
    run_chunks(*j);
    g.lock();
    if (--p->busy == 0) p->idle.notify_all();
  }
}

void start_workers(pool& p, int count) {
  while (!p.cannot_grow && int(p.workers.size()) < count - 1) {
    try {
      p.workers.emplace_back(worker_loop, &p);
    } catch (const std::system_error&) {
      p.cannot_grow = true;
      break;
    } catch (const std::bad_alloc&) {
      p.cannot_grow = true;
      break;
    }
    p.workers.back().detach();
  }
}

}  // namespace

int thread_count() {
  static const int count = configured_threads();
  return count;
}

void parallel_for(size_t n, size_t chunk, const parallel_body& body) {
  if (n == 0) return;
  if (chunk == 0) chunk = 1;
  if (thread_count() == 1 || n <= chunk || inside_job) {
    for (size_t begin = 0; begin < n; begin += chunk) body(begin, n - begin < chunk ? n : begin + chunk);
    return;
  }
  pool& p = the_pool();
  job j;
  j.body = &body;
  j.n = n;
  j.chunk = chunk;
  {
    std::lock_guard<std::mutex> g(p.lock);
    start_workers(p, thread_count());
    p.current = &j;
    p.generation++;
  }
  p.wake.notify_all();
  inside_job = true;
  run_chunks(j);
  inside_job = false;
  {
    // Workers that never woke for this job must not find it later.
    std::unique_lock<std::mutex> g(p.lock);
    p.current = nullptr;
    p.idle.wait(g, [&] { return p.busy == 0; });
  }
  if (j.error) std::rethrow_exception(j.error);
}
