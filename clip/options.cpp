// tarvoclip's option scan, help text and format checks.
#include "options.h"

#include <cstdio>
#include <cstring>

namespace {

// The row with a null text closes the table: scan_options hands begin_options the array without a
// count, so new rows go above it.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -i          inclusive cutting", true},
    {"   -e          exclusive cutting", true},
    {"   -s          exclusive cutting with smooth trimming", true},
    {"", true},
    {"   -x val      trim off every triangle that exists completely below", true},
    {"               this value of x, think of it as the minimum x value", true},
    {"", true},
    {"   +x val      trim off every triangle that exists completely above", true},
    {"               this value of x", true},
    {"", true},
    {"               -y, +y, -z, and +z all work in the same way as -x and +x", true},
    {"               All criteria must be met by a triangle in order to keep it", true},
    {"", true},
    {"   -ma val     trim all triangles with an area below the area given", true},
    {"", true},
    {"   -okey       specify output format, key= raw, rad, or tin", true},
    {"               default = raw;", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of .raw, .tin, or .rad format, and the program requires", true},
    {"   the input file to use its valid 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

// The bound options, in the order of the bounds.
const char* const bound_words[NUM_BOUNDS] = {"-x", "+x", "-y", "+y", "-z", "+z"};

// Shows the last three characters of the name: "part.stl" has n = 8, so printing starts at index 5
// and gives "stl". A name shorter than three characters is shown whole, since n - 3 would point
// before its start.
[[noreturn]] void unsupported_input_exit(const char* name) {
  size_t n = std::strlen(name);
  std::fprintf(stderr, "Input filename extension is assumed to be (%s)\n", n >= 3 ? name + n - 3 : name);
  std::fprintf(stderr, "This is either not a supported input file format for tarvoclip, or you\n");
  std::fprintf(stderr, "   need to use a proper extension (last 3 characters in filename).\n");
  std::fprintf(stderr, "Supported input file formats are: .raw, .tin, and .rad\n");
  end_program(STATUS_ERROR);
}

[[noreturn]] void unsupported_output_exit(const char* key) {
  std::fprintf(stderr, "Output filename extension is assumed to be (%s)\n", key);
  std::fprintf(stderr, "This is either not a supported output file format for tarvoclip, or you\n");
  std::fprintf(stderr, "   need to use a proper extension (standard 3-character extension for format).\n");
  std::fprintf(stderr, "Supported output file formats are: .raw, .tin, and .rad\n");
  end_program(STATUS_ERROR);
}

}  // namespace

// Starts from the defaults in clip_options, lets each option overwrite them, and settles the
// formats once the scan is over. On return out_format is a real format; in_format is FORMAT_NONE
// only for standard input, where main fills it from stream_format_of.
clip_options scan_options(int argc, char** argv) {
  clip_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  trim_settings& s = opt.settings;
  while (const char* word = next_option(&scan)) {
    int bound = 0;
    while (bound < NUM_BOUNDS && !option_is(word, bound_words[bound], 2)) bound++;
    // The index found is also the bound's number, so bound_words must keep the order of the
    // LOWER_X to UPPER_Z enum. "+y" stops at 3: axis 3 / 2 = 1 is y, and odd means an upper bound.
    // NUM_BOUNDS means that no word matched.
    if (bound < NUM_BOUNDS) {
      // The value is the next word whatever it begins with: -x -2.5.
      s.bound[bound] = parse_double(required_value(&scan));
      // is_inside skips a bound whose switch is off, so the default value 0 does not cut at zero.
      s.bound_on[bound] = true;
    } else if (option_is(word, "-i", 2)) {
      s.mode = MODE_INCLUSIVE;
    } else if (option_is(word, "-e", 2)) {
      s.mode = MODE_EXCLUSIVE;
    } else if (option_is(word, "-s", 2)) {
      // The three modes share one field, so the last one given wins; with none given, MODE_SMOOTH
      // stands already.
      s.mode = MODE_SMOOTH;
    } else if (output_key_option(word, opt.key)) {
      // "-o<key>": the key is set.
    } else if (option_is(word, "-ma", 3)) {
      s.min_area = parse_double(required_value(&scan));
      // A minimum of 0 still has an effect: trim_triangle then drops cut pieces of zero area, but
      // keeps whole triangles of zero area.
      s.area_on = true;
    } else {
      unknown_option(scan);
    }
  }
  // Standard input has no name: its format is recognised once it is open.
  if (!is_standard_input_word(opt.infile)) {
    opt.in_format = input_format_of(opt.infile);
    if (opt.in_format == FORMAT_NONE) unsupported_input_exit(opt.infile);
  }
  // Without an output option the key is still "raw".
  opt.out_format = output_format_of(opt.key);
  if (opt.out_format == FORMAT_NONE) unsupported_output_exit(opt.key);
  return opt;
}
