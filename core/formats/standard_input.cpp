// Standard input as the readers get it (the input name "-").
//
// A reader may open its input more than once (a prescan, then the building
// pass), so standard input is kept for them.  A regular file (a redirection
// from a file) is read in place: every opening reads it afresh with pread
// from the offset it had at the first one, as a named file would be read,
// and costs no memory.  Anything else (a pipe, a terminal) can be read only
// once, so the first opening reads it whole into memory and every opening
// reads that copy.  The copy grows by half each time it fills (realloc,
// which remaps large blocks rather than copying them), ends at the exact
// size, and is freed as soon as the mesh is read.  A stream larger than the
// memory the process may take throws std::bad_alloc while it is read.
// (A temporary file would take no memory, but it would write every byte to
// disk and read it back, and it would leave a file behind when the run is
// killed; the mesh built from the stream takes more memory than its text
// anyway, so a stream that does not fit in memory gives no mesh either.)
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "core_state.h"
#include "formats.h"
#include "text.h"

const char STANDARD_INPUT[] = "standard input";

namespace {

struct standard_input_state {
  bool set_up = false;
  bool usable = false;      // fstat worked and it is no directory
  bool regular = false;     // a regular file, read in place
  long long start = 0;      // its offset when first opened
  long long size = 0;       // its bytes from there on
  bool copied = false;      // the stream has been read into `copy`
  unsigned char* copy = nullptr;
  size_t copy_size = 0;
  bool failed = false;      // reading the stream failed
  bool released = false;
};

standard_input_state state;

constexpr size_t FIRST_COPY_BYTES = size_t(1) << 20;

void set_up() {
  if (state.set_up) return;
  state.set_up = true;
  struct stat st;
  if (fstat(0, &st) != 0 || S_ISDIR(st.st_mode)) return;
  state.usable = true;
  // A regular file that says it is empty may still have bytes to give
  // (the files of /proc): it is read as a stream.
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t at = lseek(0, 0, SEEK_CUR);
    if (at >= 0) {
      state.regular = true;
      state.start = at;
      state.size = st.st_size > at ? st.st_size - at : 0;
    }
  }
}

// A pipe holds 64 KiB unless asked for more: each read then gives at most
// that.  Asking for a megabyte (what an unprivileged process may) saves
// most of the reads and of the waits for the writer.  Failing is harmless.
void widen_pipe(int fd) { fcntl(fd, F_SETPIPE_SZ, int(FIRST_COPY_BYTES)); }

void copy_whole_stream() {
  struct stat st;
  if (fstat(0, &st) == 0 && S_ISFIFO(st.st_mode)) widen_pipe(0);
  unsigned char* data = nullptr;
  size_t capacity = 0;
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      size_t grow = capacity < FIRST_COPY_BYTES ? FIRST_COPY_BYTES : capacity / 2;
      void* p = capacity <= SIZE_MAX - grow ? std::realloc(data, capacity + grow) : nullptr;
      if (!p) {
        std::free(data);
        throw std::bad_alloc();
      }
      data = static_cast<unsigned char*>(p);
      capacity += grow;
    }
    ssize_t n = read(0, data + size, capacity - size);
    if (n > 0) {
      size += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) state.failed = true;
      break;
    }
  }
  // Keep what was read, and at least one byte, so that the copy is never a
  // null pointer.
  if (void* p = std::realloc(data, size > 0 ? size : 1)) data = static_cast<unsigned char*>(p);
  state.copy = data;
  state.copy_size = size;
  state.copied = true;
}

}  // namespace

bool is_standard_input_word(const char* name) { return name[0] == '-' && name[1] == '\0'; }

bool open_standard_input(text_file* f) {
  set_up();
  if (!state.usable || state.released) return false;
  if (state.regular) {
    // A descriptor of the reader's own, which it closes; standard input
    // stays open and its offset untouched.
    int fd = dup(0);
    if (fd < 0) return false;
    attach_text_file(f, fd, state.start, state.size);
    return true;
  }
  if (!state.copied) copy_whole_stream();
  attach_text_bytes(f, state.copy, state.copy_size);
  f->failed = state.failed;
  return true;
}

void release_standard_input() {
  std::free(state.copy);
  state.copy = nullptr;
  state.copy_size = 0;
  state.released = true;
}

bool open_standard_input_stream(text_file* f) {
  struct stat st;
  if (fstat(0, &st) != 0 || S_ISDIR(st.st_mode)) return false;
  int fd = dup(0);
  if (fd < 0) return false;
  if (S_ISFIFO(st.st_mode)) widen_pipe(fd);
  long long size = -1;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= 0) size = st.st_size > at ? st.st_size - at : 0;
  }
  attach_text_file(f, fd, -1, size);
  return true;
}

#if TARVO_FUZZ
void reset_standard_input() {
  std::free(state.copy);
  state = standard_input_state();
}
#endif
