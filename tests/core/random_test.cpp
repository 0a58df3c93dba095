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
