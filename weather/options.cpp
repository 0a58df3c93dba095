// tarvoweather's option scan and help text.
#include "options.h"

#include "inout.h"
#include "utils.h"

namespace {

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

weather_options scan_options(int argc, char** argv) {
  const char* prog = argv[0];
  check_input_word(argc, argv, help_message);
  weather_options opt;
  opt.infile = argv[1];
  for (int i = 2; i < argc; i++) {
    if (option_is(argv[i], "-e", 2)) {
      // The rate is optional: the next word, unless it is another option.
      opt.erode = 1;
      opt.rate = 1.0;
      if (i + 1 < argc && argv[i + 1][0] != '-') opt.rate = parse_double(argv[++i]);
    } else if (option_is(argv[i], "-s", 2)) {
      if (i + 1 >= argc) missing_value_exit(prog, help_message, argv[i]);
      opt.steps = parse_int(argv[++i]);
    } else if (option_is(argv[i], "-o", 2)) {
      set_output_key(opt.key, argv[i] + 2);
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }
  return opt;
}
