// Fuzzing harness of tarvoclip's standard input: the bytes reach
// stream_format_of and get_tri through a pipe.  With the usual read buffer
// (which holds the whole input here) they must give the format they are
// recognised as and the triangles and normal lines that get_tri reads from
// a named file of that format, or stop the run with status 1; with a buffer
// of a few bytes, which must pass over lines to look further, the run must
// still end in order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "trimutil.h"

namespace {

// The triangles and normal lines get_tri reads, after the format (or the
// status the run stopped with).
std::string read_triangles(const char* name, size_t buffer_bytes) {
  text_file_buffer_bytes = buffer_bytes;
  node corner[3] = {};
  tri t{};
  for (int j = 0; j < 3; j++) t.nodes[j] = &corner[j];
  std::string normal_line;
  std::string r;
  text_file in;
  int format = FORMAT_NONE;
  int status = run_program_code([&] {
    if (is_standard_input_word(name)) {
      if (!open_standard_input_stream(&in)) __builtin_trap();
      format = stream_format_of(&in);
    } else {
      if (!open_text_file(&in, name)) __builtin_trap();
      format = input_format_of(name);
    }
    while (get_tri(&in, format, &t, &normal_line)) {
      for (int j = 0; j < 3; j++) put(&r, corner[j].loc);
      r += normal_line;
      r += '\n';
    }
  });
  close_text_file(&in);
  reset_core_state();
  std::string head;
  put(&head, status);
  put(&head, format);
  return head + r;
}

const char* name_end(input_kind kind) {
  switch (kind) {
    case INPUT_RAW:
      return ".raw";
    case INPUT_TIN:
      return ".tin";
    case INPUT_RADIANCE:
      return ".rad";
    default:
      return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t(1) << 20)) return 0;
  // The buffer holds the whole input: it is recognised whole.
  recognition r = recognise_input(data, size, size, true, false);
  std::string expected;
  if (const char* end = name_end(r.kind)) {
    expected = read_triangles(write_input_file(data, size, end), size_t(1) << 20);
  } else {
    std::string head;
    put(&head, STATUS_ERROR);
    put(&head, int(FORMAT_NONE));
    expected = head;
  }
  if (set_standard_input_pipe(data, size)) {
    std::string got = read_triangles("-", size_t(1) << 20);
    if (got != expected) {
      std::fprintf(stderr, "tarvoclip's standard input reads otherwise than the named file\n");
      std::abort();
    }
  }
  size_t small = small_buffer_bytes(data, size);
  if (set_standard_input_pipe(data, size)) read_triangles("-", small);
  return 0;
}
