// tarvoreduce's option scan and help text.
#include "options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "program.h"
#include "text.h"

namespace {

// Turns the command line into a reduce_options in two stages. A loop takes one option word at a
// time, stores its value and checks it there, so a bad value ends the run before later words are
// looked at. Checks that involve several options wait until the loop is over, because -l, -n, -a
// and the output key may come in any order. The result starts from the struct's defaults, so an
// option that is not given leaves its default standing.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -t val      reduce the mesh to at most val triangles", true},
    {"", true},
    {"   -r val      reduce the mesh to at most the fraction val of its triangles,", true},
    {"               above 0 and at most 1, default = 0.25", true},
    {"", true},
    {"   -e val      reduce the mesh to the fewest triangles that stay within val", true},
    {"               of its surface, a fraction of the bounding box's diagonal", true},
    {"", true},
    {"   -l val      write a chain of val levels of detail, 1 to 10: level 0 is", true},
    {"               the mesh as -t, -r or -e leave it (the whole mesh without", true},
    {"               them), each further level a quarter of the one before;", true},
    {"               output formats supported are: glb, html", true},
    {"", true},
    {"   -f          free the open borders: without it they stay as they are", true},
    {"", true},
    {"   -n          calculate and output surface normals for all nodes", true},
    {"", true},
    {"   -a [val]    calculate corner normals that are discontinuous across", true},
    {"               edges whose triangles' normals differ by more than val", true},
    {"               degrees, default = 45; use of this option implies -n", true},
    {"", true},
    {"   -okey       specify output format, key= " TARVO_HELP_OUTPUTS, true},
    {"               default = raw, example: -oobj", true},
    {"", true},
    {"   -help       (in place of infile) returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, or standard", false},
    {"   input, named -.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

// Never returns, so the checks below need no error path: code after a call can rely on the value
// being in range.
[[noreturn]] void value_exit(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  end_program(STATUS_ERROR);
}

}  // namespace

reduce_options scan_options(int argc, char** argv) {
  reduce_options opt;
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  while (const char* word = next_option(&scan)) {
    // A value that must be given is always the next word, whatever it
    // begins with.
    if (option_is(word, "-t", 2)) {
      opt.count = parse_int(required_value(&scan));
      // The last of -t, -r and -e wins: "-t 500 -r 0.5" ends with GOAL_FRACTION, though count
      // still holds 500.
      opt.goal = GOAL_COUNT;
      if (opt.count < 1) value_exit("The triangle count (-t) must be at least 1");
    } else if (option_is(word, "-r", 2)) {
      opt.fraction = parse_double(required_value(&scan));
      opt.goal = GOAL_FRACTION;
      // Written as a negated range so that NaN, which fails every comparison, is refused too; 0 is
      // refused and 1 accepted.
      if (!(opt.fraction > 0 && opt.fraction <= 1)) value_exit("The fraction (-r) must be above 0 and at most 1");
    } else if (option_is(word, "-e", 2)) {
      opt.error = parse_double(required_value(&scan));
      opt.goal = GOAL_ERROR;
      // Zero is accepted. NaN already fails the comparison; isfinite is there for infinity.
      if (!(opt.error >= 0 && std::isfinite(opt.error)))
        value_exit("The surface error (-e) must be a number of 0 or more");
    } else if (option_is(word, "-l", 2)) {
      opt.levels = parse_int(required_value(&scan));
      // Refusing 0 here keeps levels == 0 free to mean that no chain was asked for.
      if (opt.levels < 1 || opt.levels > 10) value_exit("The number of levels (-l) must be 1 to 10");
    } else if (option_is(word, "-f", 2)) {
      opt.free_borders = true;
    } else if (option_is(word, "-n", 2)) {
      // Only raises 0 to 2, so "-a -n" keeps the 3 that -a set, just as "-n -a" does.
      if (opt.normals == 0) opt.normals = 2;
    } else if (option_is(word, "-a", 2)) {
      opt.normals = 3;
      // Without a value the angle keeps what it had, 45 unless an earlier -a changed it.
      if (const char* v = optional_value(&scan)) opt.angle = parse_double(v);
    } else if (!output_key_option(word, opt.key)) {
      unknown_option(scan);
    }
  }

  // The default key is "raw", so -l without an output option is refused here. A chain skips the
  // normals branch, since neither key it allows is one that branch replaces.
  if (opt.levels > 0) {
    // A chain is one file of several meshes: binary glTF, or the page that
    // embeds it.
    bool glb = std::strncmp(opt.key, "glb", 3) == 0 && opt.key[3] == '\0';
    // Three characters are compared, so "htm" and "html" both pass, while "glb" must match in
    // full.
    bool html = std::strncmp(opt.key, "htm", 3) == 0;
    if (!glb && !html) {
      std::fprintf(stderr, "A chain of levels (-l) can be written only as binary glTF (-oglb) or an HTML page (-ohtml)\n");
      end_program(STATUS_ERROR);
    }
  } else if (opt.normals) {
    // RAW and Radiance cannot carry the normals.
    if (std::strncmp(opt.key, "rad", 3) == 0) {
      std::fprintf(stderr, "Cannot write normals to .rad format, will write to .obj\n");
      set_output_key(opt.key, "obj");
    } else if (std::strncmp(opt.key, "raw", 3) == 0) {
      std::fprintf(stderr, "Cannot write normals to .raw format, will write to .tin\n");
      // Only the key changes; normals stays set. A bare -n therefore comes out as "tin", from the
      // default "raw".
      set_output_key(opt.key, "tin");
    }
  }
  return opt;
}
