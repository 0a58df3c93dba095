// tarvoglyph's option scan and help text.
#include "options.h"

#include "inout.h"
#include "utils.h"

namespace {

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
  const char* prog = argv[0];
  check_input_word(argc, argv, help_message);
  glyph_options opt;
  opt.infile = argv[1];  // even when it begins with '-'
  marker_settings& settings = opt.settings;
  // An optional value is the next word, unless there is none or it begins
  // with '-'.
  auto has_value = [&](int j) { return j < argc && argv[j][0] != '-'; };
  for (int i = 2; i < argc; i++) {
    const char* arg = argv[i];
    if (option_is(arg, "-o", 2)) {
      set_output_key(opt.format_key, arg + 2);
    } else if (option_is(arg, "-de", 4)) {
      settings.per_element = 1;
      if (has_value(i + 1)) settings.density = parse_double(argv[++i]);
    } else if (option_is(arg, "-da", 4)) {
      settings.per_element = 0;
      if (has_value(i + 1)) settings.density = parse_double(argv[++i]);
    } else if (option_is(arg, "-rs", 3)) {
      // The pair is looked for only when two further words exist.
      settings.random_size = 1;
      if (i + 2 < argc && has_value(i + 1)) {
        settings.size_small = parse_double(argv[++i]);
        if (has_value(i + 1)) settings.size_large = parse_double(argv[++i]);
      }
    } else if (option_is(arg, "-rp", 3)) {
      settings.random_position = 1;
      if (i + 2 < argc && has_value(i + 1)) {
        settings.position_planar = parse_double(argv[++i]);
        if (has_value(i + 1)) settings.position_normal = parse_double(argv[++i]);
      }
    } else if (option_is(arg, "-rr", 3)) {
      settings.random_rotation = 1;
    } else if (option_is(arg, "-rn", 3)) {
      settings.random_normal = 1;
      if (has_value(i + 1)) settings.normal_pert = parse_double(argv[++i]);
    } else if (option_is(arg, "-r", 2)) {
      settings.kind = MARKER_RECTANGLE;
      if (has_value(i + 1)) settings.size = parse_double(argv[++i]);
    } else if (option_is(arg, "-s", 2)) {
      settings.kind = MARKER_SPHERE;
      if (has_value(i + 1)) settings.size = parse_double(argv[++i]);
    } else if (option_is(arg, "-c", 2)) {
      settings.kind = MARKER_CONE;
      if (has_value(i + 1)) settings.size = parse_double(argv[++i]);
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }
  settings.size_range = settings.size_large - settings.size_small;
  return opt;
}
