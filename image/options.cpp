// tarvoimage's option scan, help text and checks of the settings.
#include "options.h"

#include <cstdio>

#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"

namespace {

// The defaults quoted in this text (0.1, 0.8, 512, pgm) repeat the initialisers of image_options,
// so a change to either has to be made in both. The entry with a null text closes the table and
// has to stay last.
const help_line help_message[] = {
    {"where [-options] are one or more of the following:", true},
    {"", true},
    {"   -d [x y z]  specify the view direction, object will always be centered;", true},
    {"               view up vector will always be in the +z direction", true},
    {"", true},
    {"   -xb [lo hi] specify x-image bounds in world units, may not work well", true},
    {"", true},
    {"   -yb [lo hi] specify y-image bounds in world units, may not work well", true},
    {"", true},
    {"   -f          force output image to be a square", true},
    {"", true},
    {"   -b frac     size of border around geometry, as fraction of image size,", true},
    {"               default=0.1", true},
    {"", true},
    {"   -q          create higher quality image at the expense of compute time,", true},
    {"               turning this on also triggers writing of 16-bit grey image", true},
    {"", true},
    {"   -pc frac    peak cropping: peak value in image will be this number times", true},
    {"               the actual peak value computed, default=0.8, 1.0 means no", true},
    {"               data is lost, but a smaller number may produce a better", true},
    {"               image", true},
    {"", true},
    {"   -t num      thickness of the mesh in world coordinates,", true},
    {"               default = (1 layer), regardless of resolution", true},
    {"", true},
    {"   -s          image only the shell of the mesh (default behavior)", true},
    {"", true},
    {"   -v          image the volume of the mesh", true},
    {"", true},
    {"   -r [res]    pixel resolution of the long edge of the image, default=512", true},
    {"", true},
    {"   -okey       specify output format, key= pgm, png, default = pgm", true},
    {"", true},
    {"   -help       returns this help information", true},
    {" ", false},
    {"The input file can be of " TARVO_HELP_INPUTS " format, and the program requires", false},
    {"   the input file to use its valid 3-character filename extension.", false},
    {" ", false},
    {"Options may be abbreviated to an unambiguous length (duh).", false},
    {"Output is to stdout", false},
    {nullptr, false},
};

}  // namespace

// The options are taken from left to right, each overwriting its field of opt, so a repeated
// option leaves its last value. The resolution and the view direction are checked only after the
// loop, when those values are final.
image_options scan_options(int argc, char** argv) {
  image_options opt;
  // This comes before argv[1] is read below, since a command line without an input name ends the
  // run here.
  option_scan scan = begin_options(argc, argv, help_message, &opt.infile);
  // Here any other first word beginning with "-" is a usage error too, but
  // "-" alone, which names standard input.
  if (argv[1][0] == '-' && !is_standard_input_word(argv[1])) unknown_option(scan);

  while (const char* word = next_option(&scan)) {
    if (option_is(word, "-d", 2)) {
      char** v = required_values(&scan, 3);
      opt.view_dir = vec{parse_double(v[0]), parse_double(v[1]), parse_double(v[2])};
    } else if (option_is(word, "-xb", 3)) {
      char** v = required_values(&scan, 2);
      // A first member of 1.0 puts the bounds in force, where the default of -1.0 leaves them off.
      // Giving bounds on either axis also makes frame_image drop the border on both, whatever -b
      // says.
      opt.xbounds = image_bounds{1.0, parse_double(v[0]), parse_double(v[1])};
    } else if (option_is(word, "-yb", 3)) {
      char** v = required_values(&scan, 2);
      opt.ybounds = image_bounds{1.0, parse_double(v[0]), parse_double(v[1])};
    } else if (option_is(word, "-s", 2)) {
      // -s and -v set the same field, so the later of the two on the command line decides.
      opt.volume = 0;
    } else if (option_is(word, "-f", 2)) {
      opt.force_square = 1;
    } else if (option_is(word, "-v", 2)) {
      opt.volume = 1;
    } else if (option_is(word, "-q", 2)) {
      opt.quality = 1;
    } else if (option_is(word, "-b", 2)) {
      opt.border = parse_double(required_value(&scan));
    } else if (option_is(word, "-pc", 3)) {
      opt.peak_crop = parse_double(required_value(&scan));
    } else if (option_is(word, "-t", 2)) {
      opt.thickness = parse_double(required_value(&scan));
    } else if (option_is(word, "-r", 2)) {
      opt.resolution = parse_int(required_value(&scan));
    } else if (!output_key_option(word, opt.format_key)) {
      // output_key_option does its work inside the test: it stores the key of an -okey word in
      // format_key, and only a word it does not take ends up here as unknown.
      unknown_option(scan);
    }
  }

  // Too large a value is reduced and the run goes on, so 10000 becomes 8192, while a value below 1
  // ends the run. frame_image divides by the resolution to get the pixel size, so zero must not
  // get past this point.
  if (opt.resolution > MAX_RESOLUTION) {
    std::fprintf(stderr, "Maximum image size is %d, reducing.\n", MAX_RESOLUTION);
    opt.resolution = MAX_RESOLUTION;
  }
  if (opt.resolution < 1) {
    std::fprintf(stderr, "Resolution must be at least 1\n");
    end_program(STATUS_ERROR);
  }
  // set_view_basis crosses the view direction with (0, 0, 1), which gives (y, -x, 0) before
  // normalising. With x and y both 0 that is the zero vector and the picture has no horizontal
  // axis; the same test stops a direction of 0 0 0.
  if (opt.view_dir.x == 0 && opt.view_dir.y == 0) {
    std::fprintf(stderr, "View direction can not be parallel to z\n");
    end_program(STATUS_ERROR);
  }
  return opt;
}
