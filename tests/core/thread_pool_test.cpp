// The thread pool: every item once, results independent of the thread that
// ran them, exceptions carried back to the caller, nested loops, and loops
// that go on when no worker thread can be started.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "utils.h"

TEST(ThreadPool, RunsEveryItemOnceForAnyChunkSize) {
  for (size_t n : {size_t(0), size_t(1), size_t(7), size_t(1000), size_t(100003)}) {
    for (size_t chunk : {size_t(0), size_t(1), size_t(3), size_t(64), size_t(200000)}) {
      std::vector<int> hits(n, 0);
      parallel_for(n, chunk, [&](size_t begin, size_t end) {
        ASSERT_LT(begin, end);
        ASSERT_LE(end, n);
        for (size_t i = begin; i < end; i++) hits[i]++;
      });
      for (size_t i = 0; i < n; i++) ASSERT_EQ(hits[i], 1) << "n " << n << " chunk " << chunk << " item " << i;
    }
  }
}

TEST(ThreadPool, ChunksStartAtMultiplesOfTheChunkSize) {
  std::vector<size_t> starts(10, 0);
  parallel_for(95, 10, [&](size_t begin, size_t end) {
    starts[begin / 10] = begin;
    EXPECT_EQ(end, begin + 10 > 95 ? size_t(95) : begin + 10);
  });
  for (size_t k = 0; k < 10; k++) EXPECT_EQ(starts[k], 10 * k);
}

TEST(ThreadPool, AnExceptionReachesTheCaller) {
  std::atomic<int> done{0};
  EXPECT_THROW(parallel_for(1000, 1,
                            [&](size_t begin, size_t) {
                              if (begin == 500) throw std::bad_alloc();
                              done++;
                            }),
               std::bad_alloc);
  // The pool still works afterwards.
  std::atomic<size_t> sum{0};
  parallel_for(100, 7, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) sum += i;
  });
  EXPECT_EQ(sum.load(), 4950u);
}

TEST(ThreadPool, ANestedLoopRunsInsideItsChunk) {
  std::vector<int> hits(64 * 64, 0);
  parallel_for(64, 1, [&](size_t outer, size_t) {
    parallel_for(64, 5, [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; i++) hits[outer * 64 + i]++;
    });
  });
  for (int h : hits) ASSERT_EQ(h, 1);
}

TEST(ThreadPool, HasAtLeastOneThread) { EXPECT_GE(thread_count(), 1); }

namespace {

// The address-space size of this process now, in bytes.
size_t address_space_bytes() {
  long pages = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f || std::fscanf(f, "%ld", &pages) != 1) std::abort();
  std::fclose(f);
  return size_t(pages) * size_t(sysconf(_SC_PAGESIZE));
}

// Limits the address space to what is in use plus half a thread stack, so
// that no worker can be started, then runs a loop: every item must be done
// once, all of it on this thread.  Ends the process with status 0 when so.
[[noreturn]] void loop_without_room_for_workers() {
  const size_t n = 10000;
  std::vector<int> hits(n, 0);
  std::vector<char> elsewhere(n, 0);
  const std::thread::id caller = std::this_thread::get_id();
  pthread_attr_t attr;
  size_t stack = 0;
  if (pthread_getattr_default_np(&attr) != 0 || pthread_attr_getstacksize(&attr, &stack) != 0) std::abort();
  pthread_attr_destroy(&attr);
  rlim_t limit = rlim_t(address_space_bytes() + stack / 2);
  struct rlimit r = {limit, limit};
  if (setrlimit(RLIMIT_AS, &r) != 0) std::abort();
  parallel_for(n, 16, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      hits[i]++;
      elsewhere[i] = std::this_thread::get_id() != caller;
    }
  });
  for (size_t i = 0; i < n; i++) {
    if (hits[i] != 1 || elsewhere[i]) std::_Exit(1);
  }
  std::_Exit(0);
}

}  // namespace

TEST(ThreadPoolDeathTest, GoesOnWhenNoWorkerCanBeStarted) {
  if (thread_count() == 1) GTEST_SKIP() << "one thread: the pool starts no worker";
  // A fresh process, whose pool has started no worker yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loop_without_room_for_workers(), ::testing::ExitedWithCode(0), "");
}
