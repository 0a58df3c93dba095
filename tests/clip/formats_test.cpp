// The format tables and the range test.
#include <gtest/gtest.h>

#include <cmath>

#include "trimutil.h"

TEST(Formats, InputFromTheLastThreeCharacters) {
  struct {
    const char* name;
    int format;
  } cases[] = {{"a.raw", FORMAT_RAW}, {"raw", FORMAT_RAW}, {"a.tin", FORMAT_TIN}, {"notes.txt", FORMAT_TIN},
               {"a.rad", FORMAT_RAD}, {"a.rib", FORMAT_RAD}, {"a.RAW", FORMAT_NONE}, {"a.dat", FORMAT_NONE},
               {"ab", FORMAT_NONE},   {"", FORMAT_NONE},      {"a.obj", FORMAT_NONE}, {"dir.raw/x", FORMAT_NONE}};
  for (auto& c : cases) EXPECT_EQ(input_format_of(c.name), c.format) << c.name;
}

TEST(Formats, OutputFromTheFirstThreeCharactersOfTheKey) {
  struct {
    const char* key;
    int format;
  } cases[] = {{"raw", FORMAT_RAW}, {"rawx", FORMAT_RAW}, {"tin", FORMAT_TIN}, {"rad", FORMAT_RAD},
               {"radi", FORMAT_RAD}, {"ra", FORMAT_NONE}, {"", FORMAT_NONE},   {"t", FORMAT_NONE},
               {"pov", FORMAT_NONE}, {"RAW", FORMAT_NONE}};
  for (auto& c : cases) EXPECT_EQ(output_format_of(c.key), c.format) << c.key;
}

TEST(Bounds, InclusiveAndNotANumberMeetsNone) {
  EXPECT_EQ(inside_bounds(1, 1, 2), 1);
  EXPECT_EQ(inside_bounds(2, 1, 2), 1);
  EXPECT_EQ(inside_bounds(0.999, 1, 2), 0);
  EXPECT_EQ(inside_bounds(NAN, -INFINITY, INFINITY), 0);
  trim_settings s;
  EXPECT_TRUE(is_inside(s, vec{NAN, NAN, NAN}));  // no bound switched on
  s.bound_on[UPPER_Y] = true;
  s.bound[UPPER_Y] = -2.5;
  EXPECT_TRUE(is_inside(s, vec{100, -2.5, 100}));
  EXPECT_FALSE(is_inside(s, vec{0, -2.4, 0}));
  EXPECT_FALSE(is_inside(s, vec{0, NAN, 0}));
}
