#include <gtest/gtest.h>

#include "utils.h"

TEST(Random, FollowsTheStandardExampleGenerator) {
  tarvo_srand(1);
  EXPECT_EQ(tarvo_rand(), 16838);
  EXPECT_EQ(tarvo_rand(), 5758);
  EXPECT_EQ(tarvo_rand(), 10113);
  tarvo_srand(7);
  int first = tarvo_rand();
  tarvo_srand(7);
  EXPECT_EQ(tarvo_rand(), first);
  for (int i = 0; i < 100000; i++) {
    int r = tarvo_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

// Skipping ahead lands where drawing one by one does, for step counts that
// exercise every bit pattern of the squaring, and a copy of the state draws
// the same numbers as the generator.
TEST(Random, SkipMatchesDrawingOneByOne) {
  const uint32_t seeds[] = {0u, 1u, 5u, 4235699843u, 4294967295u};
  const uint64_t steps[] = {0, 1, 2, 3, 7, 8, 1000, 65535, 65536, 1234567};
  for (uint32_t seed : seeds) {
    for (uint64_t n : steps) {
      tarvo_srand(seed);
      for (uint64_t k = 0; k < n; k++) tarvo_rand();
      EXPECT_EQ(rand_skip(seed, n), tarvo_rand_state()) << seed << " " << n;
      uint32_t copy = tarvo_rand_state();
      for (int k = 0; k < 3; k++) EXPECT_EQ(rand_draw(copy), tarvo_rand());
      EXPECT_EQ(copy, tarvo_rand_state());
    }
  }
  // The period is 2^32: a full cycle returns to the start.
  EXPECT_EQ(rand_skip(12345u, uint64_t(1) << 32), 12345u);
  tarvo_set_rand_state(rand_skip(1, 2));
  EXPECT_EQ(tarvo_rand(), 10113);
}
