// tarvorecode's option scan and help text.
#include "options.h"

#include "program.h"
#include "text.h"

namespace {

// The default named here repeats the initial key in recode_options, so the two have to change
// together.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw; surface normal vectors are not supported", true},
    {"   -grid D     heightmap pixel spacing, default = the nodes' spacing", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, and the program", false},
    {"   requires the input file to use its valid 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

}  // namespace

// Each recognised option ends its pass with continue, so only the scaling option reaches the
// bottom of the loop.
recode_options scan_options(int argc, char** argv) {
  recode_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  while (const char* word = next_option(&scan)) {
    if (output_key_option(word, opt.key)) continue;
    if (option_is(word, "-toz", 4)) {
      // -toz and -toy set one field, so the later one replaces the earlier and the turns do not
      // add up.
      opt.turn = UP_Y_TO_Z;
      continue;
    }
    if (option_is(word, "-toy", 4)) {
      opt.turn = UP_Z_TO_Y;
      continue;
    }
    // The help text spells this option -grid, but the test names just its first two characters.
    if (option_is(word, "-g", 2)) {
      opt.grid = parse_double(required_value(&scan));
      continue;
    }
    if (!option_is(word, "-s", 2)) unknown_option(scan);
    // Up to three factors, each optional: the list ends at a word beginning
    // with "-"; a missing factor repeats the one before it.
    opt.scale = true;
    // With "-s 2" the factors are 2, 2, 2 and with "-s 2 3" they are 2, 3, 3. A bare "-s" leaves
    // xf as it was, 1 unless an earlier -s set it, and the other two follow it.
    if (const char* x = optional_value(&scan)) opt.xf = parse_double(x);
    const char* y = optional_value(&scan);
    opt.yf = y ? parse_double(y) : opt.xf;
    const char* z = optional_value(&scan);
    opt.zf = z ? parse_double(z) : opt.yf;
  }
  return opt;
}
