// tarvoglyph's option scan and help text.
#include "options.h"

#include "program.h"
#include "text.h"

namespace {

// Turns tarvoglyph's argument vector into the glyph_options that main hands to read_input and
// write_markers. The help table goes to begin_options, which also receives the place for the input
// name; a loop then matches one option word at a time and stores its effect in opt. Options act in
// command-line order on shared fields, so a later one can override an earlier one. The size range
// is derived only after the loop, once both bounds are final.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -s [rad]    use spheres as markers, rad is non-dimensional radius with", true},
    {"               1 being the size of the element, default = 1.0", true},
    {"", true},
    {"   -r [size]   use rectangles as markers, size is non-dimensional size", true},
    {"               with 1 being the size of the element, default = 1.0", true},
    {"", true},
    {"   -c [size]   use dual-cones as markers, size is non-dimensional size with", true},
    {"               1 being the size of the element, default = 1.0", true},
    {"", true},
    {"   -de [dens]  element-wise density, dens is mean number of markers per", true},
    {"               element, default is 1.0", true},
    {"", true},
    {"   -da [dens]  area-wise density, dens is mean number of markers per unit", true},
    {"               area, default is 1.0", true},
    {"", true},
    {"   -rs [small large]  randomize size between given bounds,", true},
    {"               default = 0.6 to 1.6", true},
    {"", true},
    {"   -rp [planar normal]  randomize positions relative to element center,", true},
    {"               radius in plane of element, distance normal to plane,", true},
    {"               non-dimensional units, default = 1.0 and 0.0", true},
    {"", true},
    {"   -rr         randomize rotation (in-plane)", true},
    {"", true},
    {"   -rn [pert]  randomize normal direction, pert is perturbation scale,", true},
    {"               where 0 is no perturbation, and inf is total randomness,", true},
    {"               default is 1.0", true},
    {"", true},
    {"   -okey       specify output format, key= obj, rad", true},
    // This line is filled to 71 characters only.
    {"               default = rad; example \"-oobj\" or \"-orad\"               ", false},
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

glyph_options scan_options(int argc, char** argv) {
  glyph_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);  // even when it begins with '-'
  marker_settings& settings = opt.settings;
  // An optional pair is looked for only when two further words exist.
  auto optional_pair = [&](double* first, double* second) {
    // With argc 5 and scan.at 3 only word 4 is left, so the pair is skipped and both settings stay
    // as they were; with scan.at 2, words 3 and 4 can be tried.
    if (scan.at + 2 >= argc) return;
    if (const char* v = optional_value(&scan)) {
      *first = parse_double(v);
      // The second value is tried only after a first one was found, so a lone first value changes
      // just the first setting.
      if ((v = optional_value(&scan))) *second = parse_double(v);
    }
  };
  // An optional value is kept where it is given.
  auto optional_number = [&](double* value) {
    if (const char* v = optional_value(&scan)) *value = parse_double(v);
  };
  while (const char* word = next_option(&scan)) {
    // The key is only stored here; check_format_key judges it later, when a marker is written.
    if (output_key_option(word, opt.format_key)) {
      // "-o<key>": the key is set.
    } else if (option_is(word, "-de", 4)) {
      settings.per_element = 1;
      optional_number(&settings.density);
    } else if (option_is(word, "-da", 4)) {
      // Both density options write the same field, so the last one given decides whether the
      // number counts per triangle or per unit area.
      settings.per_element = 0;
      optional_number(&settings.density);
    } else if (option_is(word, "-rs", 3)) {
      // The longer -r options are tested before plain -r, so a word that both tests would accept
      // goes to the longer one.
      settings.random_size = 1;
      optional_pair(&settings.size_small, &settings.size_large);
    } else if (option_is(word, "-rp", 3)) {
      settings.random_position = 1;
      optional_pair(&settings.position_planar, &settings.position_normal);
    } else if (option_is(word, "-rr", 3)) {
      settings.random_rotation = 1;
    } else if (option_is(word, "-rn", 3)) {
      settings.random_normal = 1;
      optional_number(&settings.normal_pert);
    } else if (option_is(word, "-r", 2)) {
      // The three solids share settings.size: a size given with one solid stays in force if a
      // later option picks another solid without a number.
      settings.kind = MARKER_RECTANGLE;
      optional_number(&settings.size);
    } else if (option_is(word, "-s", 2)) {
      settings.kind = MARKER_SPHERE;
      optional_number(&settings.size);
    } else if (option_is(word, "-c", 2)) {
      settings.kind = MARKER_CONE;
      optional_number(&settings.size);
    } else {
      unknown_option(scan);
    }
  }
  // random_size_factor scales its draw by this range and adds size_small. The defaults give 1.6 -
  // 0.6 = 1.0; bounds of 0.5 and 2 give 1.5.
  settings.size_range = settings.size_large - settings.size_small;
  return opt;
}
