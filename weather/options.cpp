// tarvoweather's option scan and help text.
#include "options.h"

#include "program.h"
#include "text.h"

namespace {

// The entry with null text marks the end of the table, so new help lines go before it.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -e [val]    do an erosion calculation, optionally change the erosion", true},
    {"               rate, which defaults to 1.0", true},
    {"", true},
    {"   -s num      compute num erosion steps", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, and the program", true},
    {"   requires a valid 3-character extension for the input file.", false},
    {" ", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

}  // namespace

// Options are taken in command-line order, so a repeated one overwrites the earlier value. Giving
// -s alone sets the step count but starts no erosion, since main also needs erode set.
weather_options scan_options(int argc, char** argv) {
  weather_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  while (const char* word = next_option(&scan)) {
    if (option_is(word, "-e", 2)) {
      // The rate is optional.
      opt.erode = 1;
      const char* rate = optional_value(&scan);
      // A bare -e gives 1.0, not the struct's 0.0, and this also replaces an earlier rate: "-e 2
      // -e" ends with 1.0.
      opt.rate = rate ? parse_double(rate) : 1.0;
    } else if (option_is(word, "-s", 2)) {
      // Zero or a negative count makes main skip erosion even with -e.
      opt.steps = parse_int(required_value(&scan));
    } else if (!output_key_option(word, opt.key)) {
      unknown_option(scan);
    }
  }
  return opt;
}
