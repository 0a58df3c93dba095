#include <gtest/gtest.h>

#include <string>

#include "utils.h"

TEST(CommandLine, OptionWordsCompareLeadingCharacters) {
  EXPECT_TRUE(option_is("-seed", "-se", 3));
  EXPECT_TRUE(option_is("-oobj", "-o", 2));
  EXPECT_FALSE(option_is("-s", "-sph", 4));  // shorter than compared: only an exact word matches
  EXPECT_TRUE(option_is("-de", "-de", 4));
  EXPECT_FALSE(option_is("-dex", "-de", 4));
}

TEST(CommandLine, OutputKeyKeepsFourCharacters) {
  char key[5] = "raw";
  set_output_key(key, "object");
  EXPECT_STREQ(key, "obje");
  set_output_key(key, "");
  EXPECT_STREQ(key, "");
  set_output_key(key, "p");
  EXPECT_STREQ(key, "p");
}

TEST(CommandLine, UsageBlockPadsHelpLines) {
  const help_line help[] = {{"first", true}, {"", true}, {" ", false}, {"last", false}, {nullptr, false}};
  testing::internal::CaptureStderr();
  print_usage("prog", help);
  std::string got = testing::internal::GetCapturedStderr();
  std::string want = "usage:\n  prog infile [-options]\n\nfirst" + std::string(70, ' ') + "\n" +
                     std::string(75, ' ') + "\n \nlast\n";
  EXPECT_EQ(got, want);
}
