// tarvofractal's option scan and help text.
#include "options.h"

#include <cstdio>

#include "detailutil.h"
#include "mesh.h"
#include "program.h"
#include "text.h"

namespace {

// The table ends with an entry whose text is null, so new lines go above it. The format names are
// macros joined to the neighbouring literals by the preprocessor's string concatenation. Defaults
// and limits quoted here are plain text: the depth range repeats MAX_DEPTH, and the defaults for
// depth, seed and output key repeat those in run_options, so change both together.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"   -d val      specify levels of recursion to perform, default=1", true},
    {"               each level creates 4 times as many triangles as the last", true},
    {"               note: the usable values are currently 0 to 10", true},
    {"", true},
    {"   -4          use standard 1-triangle-becomes-4-triangles scheme, default", true},
    {"", true},
    {"   -3          use hexagonal-like subdivision, each tri makes 3, not 4", true},
    {"               subtriangles; first proposed by B. Orlavin", true},
    {"", true},
    {"   -spl        new node placement uses cubic spline interpolation, default", true},
    {"", true},
    {"   -mid        new node placement uses linear interpolation (midpoint)", true},
    {"", true},
    {"   -b val      set the base perturbation amount for the first recursion,", true},
    {"               default = 0.1 this is the maximum amount the placed midpoint ", true},
    {"               will be in the average surface plane, setting this above 0.5", true},
    {"               will create unevenly-sized triangles", true},
    {"", true},
    {"   -be val     set the exponent on the perturbation, <1 more uniform, >1 is", true},
    {"               rougher this exponent only affects the planar perturbation,", true},
    {"               default = 0.5", true},
    {"", true},
    {"   -n val      set the normal perturbation amount for the first recursion,", true},
    {"               default = 0.1, this is the maximum amount the placed midpoint ", true},
    {"               will be normal to the average surface plane", true},
    {"", true},
    {"   -ne val     set the exponent on the perturbation, <1 is smoother, >1", true},
    {"               makes spikes this exponent only affects the normal", true},
    {"               perturbation, default = 0.5", true},
    {"", true},
    {"   -nb val     set the normal bias to val, this is a value added to the", true},
    {"               normal perturbation before scaling, a positive value", true},
    {"               makes the resulting shape more bubbly, default = 0.0,", true},
    {"               this option is not necessary if spline interpolation is used", true},
    {"", true},
    {"   -ce         clamp the surface's open edges to maintain them as straight", true},
    {"               lines, dafault is to allow open edges to become jagged", true},
    {"", true},
    {"   -at val     use triangle area threshhold, val is minimum area of any", true},
    {"               triangle to be split, default = 0.0001", true},
    {"", true},
    {"   -dt val x y z   use distance threshhold to control triangle splitting,", true},
    {"               val is ratio of width:distance above which a triangle", true},
    {"               will be split, x, y, and z are the coordinates of the", true},
    {"               point from which to measure the distance, default = 0.01", true},
    {"", true},
    {"   -sph        force the shape to become a sphere at every level", true},
    {"", true},
    {"   -seed vel   seed the random number generator with an unsigned integer,", true},
    {"               defaul t=1", true},
    {"", true},
    {"   -gr         use Gaussian random numbers; all perturbations become", true},
    {"               standard deviations; normal bias is scaled to std dev.", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw; surface normal vectors are not supported", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, and the program requires", false},
    {"   the input file to use its valid 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

// Four-way splitting can multiply the list by 4 at every level, so depth 10 can turn one triangle
// into 4^10 = 1048576. The number is also written out in the message below and in the help text.
constexpr int MAX_DEPTH = 10;

// Brings an out-of-range depth to the nearest limit and lets the run go on: -3 becomes 0, 12
// becomes 10. The notice goes to stderr because stdout carries the mesh.
int clamped_depth(int depth) {
  if (depth < 0) {
    std::fprintf(stderr, "Recursion depth can not be negative, resetting to 0\n");
    // At depth 0 the level loop in refine does not run, so no triangle is split.
    return 0;
  }
  if (depth > MAX_DEPTH) {
    std::fprintf(stderr, "Recursion depth can not be above 10, resetting to 10\n");
    return MAX_DEPTH;
  }
  return depth;
}

}  // namespace

// Options are handled from left to right and each one simply assigns, so the later of two
// conflicting options wins: "-mid -spl" leaves use_spline at 1.
run_options scan_options(int argc, char** argv) {
  run_options opt;
  // The input name is delivered through this pointer, so opt has to exist before the scan begins.
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  while (const char* word = next_option(&scan)) {
    // Tested ahead of "-d", whose two compared characters also begin "-dt". The pairs "-be" and
    // "-b", and "-ne" or "-nb" and "-n", are ordered the same way.
    if (option_is(word, "-dt", 3)) {
      char** v = required_values(&scan, 4);
      use_dist = 1;
      distance_thresh = parse_double(v[0]);
      viewp = vec{parse_double(v[1]), parse_double(v[2]), parse_double(v[3])};
    } else if (option_is(word, "-d", 2)) {
      opt.depth = clamped_depth(parse_int(required_value(&scan)));
    } else if (option_is(word, "-be", 3)) {
      // Used as the base of a power, not as an exponent: placement scales by base_exponent^level *
      // base_shake. With 0.5 and a shake of 0.1, levels 0, 1 and 2 get 0.1, 0.05 and 0.025.
      base_exponent = parse_double(required_value(&scan));
    } else if (option_is(word, "-b", 2)) {
      base_shake = parse_double(required_value(&scan));
    } else if (option_is(word, "-ne", 3)) {
      normal_exponent = parse_double(required_value(&scan));
    } else if (option_is(word, "-nb", 3)) {
      // Added to the random draw before normal_shake multiplies the sum, so a normal_shake of 0
      // cancels the bias too.
      normal_bias = parse_double(required_value(&scan));
    } else if (option_is(word, "-n", 2)) {
      normal_shake = parse_double(required_value(&scan));
    } else if (option_is(word, "-mid", 4)) {
      use_spline = 0;
    } else if (option_is(word, "-spl", 4)) {
      use_spline = 1;
    } else if (option_is(word, "-sph", 4)) {
      // Also decides whether normals survive: refine clears has_normals on the finished list
      // unless this is set.
      force_sphere = 1;
      // The radius may be left out; sphere_rad then keeps the value it had.
      if (const char* radius = optional_value(&scan)) sphere_rad = parse_double(radius);
    } else if (option_is(word, "-se", 3)) {
      // Held as an int but cast to uint32_t in main, so -1 seeds with 4294967295.
      opt.seed = parse_int(required_value(&scan));
    } else if (output_key_option(word, opt.key)) {
      // "-o<key>": the key is set.
    } else if (option_is(word, "-3", 2)) {
      // refine tests this flag first, so it takes precedence over perturb_older_nodes.
      use_hex_splitting = 1;
    } else if (option_is(word, "-4", 2)) {
      use_hex_splitting = 0;
    } else if (option_is(word, "-ce", 2)) {
      clamp_edges = 1;
    } else if (option_is(word, "-gr", 2)) {
      use_gaussian_random = 1;
    } else if (option_is(word, "-at", 3)) {
      area_thresh = parse_double(required_value(&scan));
      use_thresh = 1;
    } else {
      unknown_option(scan);
    }
  }
  // The key's characters sit inside the record and are copied with it.
  return opt;
}
