// Fuzzing harness of tarvoclip's streaming reader, built once per input
// format (INPUT_FORMAT is FORMAT_RAW, FORMAT_TIN or FORMAT_RAD).
//
// Each input is read twice: with the usual 1 MiB read buffer and with a
// buffer of a few bytes.  Both reads must give the same triangles and saved
// normal lines.  The first read also trims every triangle against -x 0 with
// smooth cutting and a minimum area of 0, and writes what it keeps.
#include <cstdint>
#include <string>

#include "harness.h"
#include "trimutil.h"

#ifndef INPUT_FORMAT
#error "INPUT_FORMAT must name the input format"
#endif

namespace {

const char* name_end(int format) {
  if (format == FORMAT_RAW) return ".raw";
  if (format == FORMAT_TIN) return ".tin";
  return ".rad";
}

std::string read_triangles(const char* name, size_t buffer_bytes, bool trim) {
  text_file_buffer_bytes = buffer_bytes;
  trim_settings settings;
  settings.bound_on[LOWER_X] = true;
  settings.area_on = true;
  trim_counts counts;

  node corner[3] = {};
  tri t{};
  for (int j = 0; j < 3; j++) t.nodes[j] = &corner[j];
  std::string normal_line;
  std::string r;
  text_file in;
  if (!open_text_file(&in, name)) __builtin_trap();
  while (get_tri(&in, INPUT_FORMAT, &t, &normal_line)) {
    for (int j = 0; j < 3; j++) put(&r, corner[j].loc);
    r += normal_line;
    r += '\n';
    if (trim) {
      counts.read++;
      trim_tri(settings, INPUT_FORMAT, &t, normal_line, &counts);
    }
  }
  put(&r, in.failed);
  close_text_file(&in);
  reset_core_state();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* name = write_input_file(data, size, name_end(INPUT_FORMAT));
  size_t small = small_buffer_bytes(data, size);
  std::string full = read_triangles(name, size_t(1) << 20, true);
  require_same(full, read_triangles(name, small, false), small, "get_tri");
  return 0;
}
