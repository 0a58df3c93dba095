// tarvoclip: removes, keeps or cuts the triangles of a RAW, TIN or Radiance
// file against coordinate bounds and a minimum area, one triangle at a time.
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

  text_file in;
  if (!open_text_file(&in, opt.infile)) cannot_open_exit(opt.infile);
  std::fprintf(stderr, "Opening file %s, trimming", opt.infile);
  trim_counts counts;
  if (thread_count() > 1) {
    counts = trim_stream(&in, opt.settings, opt.in_format, opt.out_format);
  } else {
    while (get_tri(&in, opt.in_format, &t, &normal_line)) {
      counts.read++;
      trim_tri(opt.settings, opt.out_format, &t, normal_line, &counts);
      if (counts.read % 5000 == 0) std::fputc('.', stderr);
    }
  }
  std::fputc('\n', stderr);
  bool failed = in.failed;
  close_text_file(&in);
  if (failed) read_error_exit(opt.infile);
  std::fprintf(stderr, "Read %lld triangles, wrote %lld\n", counts.read, counts.written);
  end_program(STATUS_OK);
}
