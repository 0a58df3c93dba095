/*
 * Checks the helpers that take a command line apart: matching option words, cutting an output key,
 * printing the usage block and walking argv with an option_scan. A scan starts at begin_options,
 * which also hands back the input name, and each later call goes on from the word where the last
 * one stopped. The order of the calls in a test therefore has to follow the order of its words.
 */
#include <gtest/gtest.h>

#include <string>

#include "utils.h"

TEST(CommandLine, OptionWordsCompareLeadingCharacters) {
  EXPECT_TRUE(option_is("-seed", "-se", 3));
  EXPECT_TRUE(option_is("-oobj", "-o", 2));
  EXPECT_FALSE(option_is("-s", "-sph", 4));  // shorter than compared: only an exact word matches
  // A count of 4 takes in the null that ends "-de", so the whole word must match and "-dex" fails.
  EXPECT_TRUE(option_is("-de", "-de", 4));
  EXPECT_FALSE(option_is("-dex", "-de", 4));
}

TEST(CommandLine, OutputKeyKeepsFourCharacters) {
  // Five bytes hold the four characters kept and the closing null.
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
  // A true flag pads the text with blanks to 75 columns: 5 letters and 70 blanks for "first", 75
  // blanks for the empty text. The null text ends the table.
  std::string want = "usage:\n  prog infile [-options]\n\nfirst" + std::string(70, ' ') + "\n" +
                     std::string(75, ' ') + "\n \nlast\n";
  EXPECT_EQ(got, want);
}

namespace {
const help_line no_help[] = {{nullptr, false}};
}

TEST(OptionScan, OptionalValuesStopAtAWordBeginningWithDash) {
  char words[][8] = {"prog", "in", "-s", "3", "-t", "-x", "-5", "-d", "1", "2"};
  char* argv[] = {words[0], words[1], words[2], words[3], words[4],
                  words[5], words[6], words[7], words[8], words[9]};
  const char* input = nullptr;
  option_scan scan = begin_options(10, argv, no_help, &input);
  EXPECT_STREQ(input, "in");
  EXPECT_STREQ(next_option(&scan), "-s");
  EXPECT_STREQ(optional_value(&scan), "3");
  EXPECT_STREQ(next_option(&scan), "-t");
  // The refused "-x" is not used up: the next call returns it as an option.
  EXPECT_EQ(optional_value(&scan), nullptr);
  EXPECT_STREQ(next_option(&scan), "-x");
  EXPECT_STREQ(required_value(&scan), "-5");  // a required value may begin with "-"
  EXPECT_STREQ(next_option(&scan), "-d");
  char** v = required_values(&scan, 2);
  EXPECT_STREQ(v[0], "1");
  EXPECT_STREQ(v[1], "2");
  EXPECT_EQ(next_option(&scan), nullptr);
  EXPECT_EQ(optional_value(&scan), nullptr);
}

TEST(OptionScan, MissingRequiredValueIsAUsageError) {
  char words[][8] = {"prog", "in", "-dt", "1", "2"};
  char* argv[] = {words[0], words[1], words[2], words[3], words[4]};
  const char* input = nullptr;
  option_scan scan = begin_options(5, argv, no_help, &input);
  next_option(&scan);
  // Only two of the three values are there. The exit happens in a child process, so the remaining
  // tests still run.
  EXPECT_EXIT(required_values(&scan, 3), testing::ExitedWithCode(STATUS_USAGE), "Option -dt needs a value\nusage:");
}

TEST(OptionScan, OutputKeyIsWhatFollowsDashO) {
  char key[5] = "raw";
  EXPECT_FALSE(output_key_option("-s", key));
  EXPECT_STREQ(key, "raw");
  EXPECT_TRUE(output_key_option("-oobject", key));
  EXPECT_STREQ(key, "obje");
}
