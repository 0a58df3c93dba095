// The thread pool: every item once, results independent of the thread that
// ran them, exceptions carried back to the caller, nested loops.
#include <gtest/gtest.h>

#include <atomic>
#include <new>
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
