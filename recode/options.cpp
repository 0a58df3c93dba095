// tarvorecode's option scan and help text.
#include "options.h"

#include "inout.h"
#include "utils.h"

namespace {

const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw; surface normal vectors are not supported", true},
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

recode_options scan_options(int argc, char** argv) {
  const char* prog = argv[0];
  check_input_word(argc, argv, help_message);
  recode_options opt;
  opt.infile = argv[1];
  for (int i = 2; i < argc; i++) {
    if (option_is(argv[i], "-o", 2)) {
      set_output_key(opt.key, argv[i] + 2);
    } else if (option_is(argv[i], "-toz", 4)) {
      opt.turn = UP_Y_TO_Z;
    } else if (option_is(argv[i], "-toy", 4)) {
      opt.turn = UP_Z_TO_Y;
    } else if (option_is(argv[i], "-s", 2)) {
      // Up to three factors: the list ends at a word beginning with "-".
      opt.scale = true;
      auto has_factor = [&](int j) { return j < argc && argv[j][0] != '-'; };
      if (has_factor(i + 1)) opt.xf = parse_double(argv[++i]);
      if (has_factor(i + 1)) {
        opt.yf = parse_double(argv[++i]);
      } else {
        opt.yf = opt.xf;
      }
      if (has_factor(i + 1)) {
        opt.zf = parse_double(argv[++i]);
      } else {
        opt.zf = opt.yf;
      }
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }
  return opt;
}
