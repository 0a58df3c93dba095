// tarvorelax's option scan and help text.
#include "options.h"

#include <cstdio>
#include <cstring>

#include "inout.h"
#include "utils.h"

namespace {

const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -s [val]    smooth the triangle mesh by flattening the more protruding", true},
    {"               nodes, always done before calculating normals (-n)", true},
    {"               Optional value indicates number of smoothing passes,", true},
    {"               integer values only, default = 1", true},
    {"", true},
    {"   -t [val]    smooth surface using surface tension algorithm, optional", true},
    {"               argument is coefficient of surface tension, default = 1.0", true},
    {"", true},
    {"   -a [val]    allow edges between triangles with normal vectors varying", true},
    {"               by more than val degrees to be considered sharp, and the", true},
    {"               normal vector will be made discontinuous across that edge,", true},
    {"               default = 45; use of this option implies -n", true},
    {"", true},
    {"   -grow val   grow the surface val units in the normal direction, negative", true},
    {"               values are allowed; use of this option implies -n; no", true},
    {"               default exists, a value must be given on command-line", true},
    {"", true},
    {"   -i          flip surface normals", true},
    {"", true},
    {"   -n          calculate and output surface normals for all nodes,", true},
    {"               output formats supported are: tin, pov, obj, rib, ply, glb, html", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw, example: -oobj", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, and the program requires ", false},
    {"   a valid lowercase 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

}  // namespace

relax_options scan_options(int argc, char** argv) {
  const char* prog = argv[0];
  check_input_word(argc, argv, help_message);
  relax_options opt;
  opt.infile = argv[1];
  for (int i = 2; i < argc; i++) {
    const char* arg = argv[i];
    // An optional value is the next word, unless it is missing or begins
    // with "-" (then it is the next option).
    bool has_value = i + 1 < argc && argv[i + 1][0] != '-';
    if (option_is(arg, "-s", 2)) {
      opt.smooth = 1;
      if (has_value) opt.passes = parse_int(argv[++i]);
    } else if (option_is(arg, "-a", 2)) {
      opt.sharp = 1;
      opt.normals = 1;
      if (has_value) opt.angle = parse_double(argv[++i]);
    } else if (option_is(arg, "-t", 2)) {
      opt.tension = 1;
      if (has_value) opt.coefficient = parse_double(argv[++i]);
    } else if (option_is(arg, "-n", 2)) {
      opt.normals = 1;
    } else if (option_is(arg, "-i", 2)) {
      opt.flip = 1;
    } else if (option_is(arg, "-g", 2)) {
      // The distance is always the next word, so it may be negative.
      if (i + 1 >= argc) missing_value_exit(prog, help_message, arg);
      opt.grow = 1;
      opt.normals = 1;
      opt.distance = parse_double(argv[++i]);
    } else if (option_is(arg, "-o", 2)) {
      set_output_key(opt.key, arg + 2);
    } else {
      usage_exit(prog, help_message, STATUS_USAGE);
    }
  }

  // RAW and Radiance cannot carry the normals.
  if (opt.normals) {
    if (std::strncmp(opt.key, "rad", 3) == 0) {
      std::fprintf(stderr, "Cannot write smoothed triangles to .rad format, will write to .obj\n");
      set_output_key(opt.key, "obj");
    } else if (std::strncmp(opt.key, "raw", 3) == 0) {
      std::fprintf(stderr, "Cannot write smoothed triangles to .raw format, will write to .tin\n");
      set_output_key(opt.key, "tin");
    }
  }
  return opt;
}
