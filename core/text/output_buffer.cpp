// One large buffer in front of standard output.  Writes go straight to the
// file descriptor; a failed write is remembered and the rest is dropped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core_state.h"
#include "program.h"
#include "text.h"

namespace {

constexpr size_t BUFFER_BYTES = size_t(1) << 20;
char buffer[BUFFER_BYTES];
size_t used = 0;
// Counts bytes as they enter the buffer, so bytes dropped after a failed write are included.
size_t total = 0;
bool failed = false;

void drain() {
  size_t done = 0;
  while (done < used && !failed) {
    ssize_t n = write(1, buffer + done, used - done);
    if (n > 0) {
      done += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A return of 0 lands here too, so the loop cannot spin without progress.
      failed = true;
    }
  }
  // Emptied even after a failure: otherwise out_write would find no room and loop forever.
  used = 0;
}

}  // namespace

char* out_reserve(size_t n) {
  // With 1048300 bytes used, 276 are free, so a request for 352 drains first. n must not exceed
  // BUFFER_BYTES.
  if (BUFFER_BYTES - used < n) drain();
  return buffer + used;
}

void out_commit(char* end) {
  // The start is recomputed from `used`, so no other output call may come between out_reserve and
  // this one.
  size_t n = size_t(end - (buffer + used));
  used += n;
  total += n;
}

void out_write(const char* data, size_t n) {
  while (n > 0) {
    if (used == BUFFER_BYTES) drain();
    size_t room = BUFFER_BYTES - used;
    size_t k = n < room ? n : room;
    std::memcpy(buffer + used, data, k);
    used += k;
    total += k;
    data += k;
    n -= k;
  }
}

void out_str(const char* s) { out_write(s, std::strlen(s)); }

void out_char(char c) {
  if (used == BUFFER_BYTES) drain();
  buffer[used++] = c;
  total++;
}

void out_lf(double v) { out_commit(format_lf(out_reserve(FORMAT_ROOM), v)); }
void out_g(double v) { out_commit(format_g(out_reserve(FORMAT_ROOM), v)); }
void out_e12_7(double v) { out_commit(format_e12_7(out_reserve(FORMAT_ROOM), v)); }
// The longest value, -2^63, takes 20 characters.
void out_int(long long v) { out_commit(format_int(out_reserve(32), v)); }

bool out_flush() {
  if (used > 0) drain();
  // Also reports failures of earlier drains, since `failed` stays set.
  return !failed;
}

bool out_failed() { return failed; }

size_t out_total() { return total; }

#if TARVO_FUZZ
void reset_output_buffer() {
  used = 0;
  total = 0;
  failed = false;
}
#endif

void refuse_binary_to_terminal(const char* what) {
  if (!isatty(1)) return;
  std::fprintf(stderr, "%s not written to a terminal; redirect standard output to a file or a pipe\n", what);
  end_program(STATUS_ERROR);
}
