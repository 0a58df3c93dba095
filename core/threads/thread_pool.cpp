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
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

#include "threads.h"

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
  std::vector<std::thread> workers;
  // The job in progress, or null.  A worker counts itself in `busy` before
  // it looks at `current`, and the caller clears `current` before it waits
  // for `busy` to come back to 0, so no worker touches a job that is over.
  std::atomic<job*> current{nullptr};
  std::atomic<unsigned long> generation{0};  // counts the jobs handed out
  std::atomic<int> busy{0};                  // workers inside a job
  bool cannot_grow = false;                  // a worker could not be started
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

// How long a worker that has finished a job looks out for the next one
// before it goes to sleep.  Waking a sleeping thread takes a few hundred
// microseconds on some machines (a virtual one whose idle cores are given
// back to its host), which loops that follow each other closely would pay
// each time.
constexpr auto LOOK_OUT = std::chrono::microseconds(300);

// Tells the core that this is a wait loop.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void worker_loop(pool* p) {
  inside_job = true;
  unsigned long seen = 0;
  for (;;) {
    // Look out for the next job for a while, then sleep until one comes.
    auto until = std::chrono::steady_clock::now() + LOOK_OUT;
    int spins = 0;
    while (p->generation.load() == seen) {
      if (++spins % 64 == 0 && std::chrono::steady_clock::now() > until) {
        std::unique_lock<std::mutex> g(p->lock);
        p->wake.wait(g, [&] { return p->generation.load() != seen; });
        break;
      }
      cpu_relax();
    }
    seen = p->generation.load();
    p->busy.fetch_add(1);
    if (job* j = p->current.load()) run_chunks(*j);
    p->busy.fetch_sub(1);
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
    p.current.store(&j);
    p.generation.fetch_add(1);
  }
  p.wake.notify_all();
  inside_job = true;
  run_chunks(j);
  inside_job = false;
  // Workers that never woke for this job must not find it later; those in
  // it finish their chunks (none is left to take).
  p.current.store(nullptr);
  for (int spins = 1; p.busy.load() != 0; spins++) {
    if (spins % 1024 == 0) {
      std::this_thread::yield();
    } else {
      cpu_relax();
    }
  }
  if (j.error) std::rethrow_exception(j.error);
}
