// Fuzzing harness of format recognition (recognise_input), a pure function
// of the bytes.  Over all the bytes it must decide; given only a prefix it
// must ask for more or give the same answer; and read through a window
// that passes over the lines that begin no record, as tarvoclip reads
// standard input, it must give the same answer too unless the window had to
// judge a line longer than itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "harness.h"
#include "inout.h"

namespace {

[[noreturn]] void finding(const char* what, size_t at) {
  std::fprintf(stderr, "recognise_input: %s (at %zu)\n", what, at);
  std::abort();
}

bool same(const recognition& a, const recognition& b) {
  if (a.kind != b.kind) return false;
  return a.kind != INPUT_AMBIGUOUS || (a.first == b.first && a.second == b.second);
}

recognition through_window(const uint8_t* data, size_t size, size_t window, bool* cut) {
  size_t pos = 0;
  bool at_start = true;
  *cut = false;
  for (;;) {
    size_t n = size - pos < window ? size - pos : window;
    bool at_end = pos + n == size;
    unsigned long long total = at_start ? size : (at_end ? n : UNKNOWN_SIZE);
    recognition open = recognise_input(data + pos, n, total, at_start, false);
    if (!at_end && open.kind == INPUT_MORE && open.skip == 0) *cut = true;
    recognition r = recognise_input(data + pos, n, total, at_start, !at_end);
    if (r.kind != INPUT_MORE) return r;
    if (r.skip > n || (r.skip == 0 && !r.skip_line)) finding("a window that cannot grow makes no progress", pos);
    pos += r.skip;
    if (r.skip_line) {
      while (pos < size && data[pos] != '\n') pos++;
      while (pos < size && data[pos] == '\n') pos++;
    }
    at_start = false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  recognition full = recognise_input(data, size, size, true, false);
  if (full.kind == INPUT_MORE) finding("all the bytes do not decide", size);
  if ((full.kind == INPUT_EMPTY) != (size == 0)) finding("empty input", size);

  // Prefixes: every length up to 64, then lengths spread over the input.
  size_t step = 1 + size / 64;
  for (size_t k = 0; k < size; k += k < 64 ? 1 : step) {
    recognition part = recognise_input(data, k, size, true, false);
    if (part.kind == INPUT_MORE) {
      if (part.skip > k || part.skip_line) finding("more asked with a skip beyond the bytes", k);
    } else if (!same(part, full)) {
      finding("a prefix decides otherwise than the whole", k);
    }
  }

  size_t small = small_buffer_bytes(data, size);
  for (size_t window : {small, small * 7, size_t(4096)}) {
    bool cut;
    recognition r = through_window(data, size, window, &cut);
    if (!cut && !same(r, full)) finding("a window decides otherwise than the whole", window);
  }
  return 0;
}
