// tarvorelax's option scan and help text.
#include "options.h"

#include <cstdio>
#include <cstring>

#include "program.h"
#include "text.h"

namespace {

// The defaults quoted in the text (1, 1.0, 45, raw) repeat the initialisers of relax_options, so
// change both together. The table is passed on with no count beside it: keep the entry with null
// text last.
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

// Options only set fields here; main then runs the steps in its own fixed order, whatever their
// order on the command line. A repeated option overwrites the earlier value.
relax_options scan_options(int argc, char** argv) {
  relax_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  while (const char* word = next_option(&scan)) {
    if (option_is(word, "-s", 2)) {
      opt.smooth = 1;
      // Without a value passes stays 1. Zero or a negative number makes three_d_laplace return at
      // once, leaving the mesh as it was.
      if (const char* v = optional_value(&scan)) opt.passes = parse_int(v);
    } else if (option_is(word, "-a", 2)) {
      opt.sharp = 1;
      // main reads sharp and angle only when it computes the output normals, so without this -a
      // would do nothing.
      opt.normals = 1;
      if (const char* v = optional_value(&scan)) opt.angle = parse_double(v);
    } else if (option_is(word, "-t", 2)) {
      opt.tension = 1;
      if (const char* v = optional_value(&scan)) opt.coefficient = parse_double(v);
    } else if (option_is(word, "-n", 2)) {
      opt.normals = 1;
    } else if (option_is(word, "-i", 2)) {
      opt.flip = 1;
    } else if (option_is(word, "-g", 2)) {
      // The distance must be there; it may be negative.
      opt.distance = parse_double(required_value(&scan));
      opt.grow = 1;
      // Growth uses normals taken before the nodes move; this makes main compute them again from
      // the grown positions.
      opt.normals = 1;
    } else if (!output_key_option(word, opt.key)) {
      // output_key_option both tests the word and fills opt.key, so only a word that no branch
      // took gets here.
      unknown_option(scan);
    }
  }

  // RAW and Radiance cannot carry the normals.
  if (opt.normals) {
    // Tested after the scan, so -n and -o may come in either order, and normals implied by -a or
    // -grow count too.
    if (std::strncmp(opt.key, "rad", 3) == 0) {
      // Notices go to stderr because stdout carries the mesh.
      std::fprintf(stderr, "Cannot write smoothed triangles to .rad format, will write to .obj\n");
      set_output_key(opt.key, "obj");
    } else if (std::strncmp(opt.key, "raw", 3) == 0) {
      std::fprintf(stderr, "Cannot write smoothed triangles to .raw format, will write to .tin\n");
      // With -n alone the key is still the default raw, so the output becomes tin.
      set_output_key(opt.key, "tin");
    }
  }
  return opt;
}
