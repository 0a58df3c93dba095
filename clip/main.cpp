// tarvoclip: removes, keeps or cuts the triangles of a RAW, TIN or Radiance
// file (or stream) against coordinate bounds and a minimum area, one
// triangle at a time.
#include <cstdio>
#include <string>

#include "options.h"
#include "trimutil.h"

int main(int argc, char** argv) {
  start_program();
  clip_options opt = scan_options(argc, argv);

  // The working triangle: get_tri overwrites its three positions.
  node corner[3] = {};
  tri t{};
  for (int j = 0; j < 3; j++) t.nodes[j] = &corner[j];
  std::string normal_line;

  // Standard input ("-") is read as it comes, in the same constant memory.
  const char* name = opt.infile;
  int in_format = opt.in_format;
  text_file in;
  if (is_standard_input_word(name)) {
    name = STANDARD_INPUT;
    if (!open_standard_input_stream(&in)) cannot_open_exit(name);
    in_format = stream_format_of(&in);
  } else if (!open_text_file(&in, name)) {
    cannot_open_exit(name);
  }
  std::fprintf(stderr, "Opening file %s, trimming", name);
  trim_counts counts;
  if (thread_count() > 1) {
    counts = trim_stream(&in, opt.settings, in_format, opt.out_format);
  } else {
    while (get_tri(&in, in_format, &t, &normal_line)) {
      counts.read++;
      trim_tri(opt.settings, opt.out_format, &t, normal_line, &counts);
      if (counts.read % 5000 == 0) std::fputc('.', stderr);
    }
  }
  std::fputc('\n', stderr);
  bool failed = in.failed;
  close_text_file(&in);
  if (failed) read_error_exit(name);
  std::fprintf(stderr, "Read %lld triangles, wrote %lld\n", counts.read, counts.written);
  end_program(STATUS_OK);
}
