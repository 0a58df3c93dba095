// Buffered reading of an input file, byte by byte or token by token: from a
// file descriptor through a buffer of its own, or from bytes already in
// memory (the copy of standard input).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "formats.h"
#include "text.h"
#include "threads.h"

#if TARVO_FUZZ
#include <sanitizer/asan_interface.h>

size_t text_file_buffer_bytes = size_t(1) << 20;

text_file::~text_file() { close_text_file(this); }

namespace {
// Every buffer has the harness's size, whatever the reader asked for.
size_t buffer_bytes(const text_file*) { return text_file_buffer_bytes; }

// The bytes of the buffer after the ones read are marked unreadable, so
// that the address sanitizer catches any look past them.  (A copy of
// standard input is allocated at its size: there is nothing past it.)
void mark_unread_bytes(text_file* f) {
  if (f->own_buf) ASAN_POISON_MEMORY_REGION(f->buf + f->len, f->capacity - f->len);
}
void mark_buffer_writable(text_file* f) {
  if (f->own_buf) ASAN_UNPOISON_MEMORY_REGION(f->buf, f->capacity);
}
}  // namespace
#else
namespace {
size_t buffer_bytes(const text_file* f) { return f->wanted_capacity ? f->wanted_capacity : size_t(1) << 20; }
inline void mark_unread_bytes(text_file*) {}
inline void mark_buffer_writable(text_file*) {}
}  // namespace
#endif

namespace {

// Reads up to n bytes at dst: at the file's own offset, or at f->offset.
ssize_t read_some(text_file* f, unsigned char* dst, size_t n) {
  for (;;) {
    ssize_t k = f->offset >= 0 ? pread(f->fd, dst, n, off_t(f->offset)) : read(f->fd, dst, n);
    if (k < 0 && errno == EINTR) continue;
    if (k > 0 && f->offset >= 0) f->offset += k;
    return k;
  }
}

}  // namespace

bool open_text_file(text_file* f, const char* name) {
  if (name == STANDARD_INPUT) return open_standard_input(f);
  int fd = open(name, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  attach_text_file(f, fd, -1, S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : -1);
  return true;
}

void attach_text_file(text_file* f, int fd, long long offset, long long size) {
  if (f->buf && !f->own_buf) {
    f->buf = nullptr;
    f->capacity = 0;
  }
  f->own_buf = true;
  f->fd = fd;
  f->offset = offset;
  f->size = size;
  size_t capacity = buffer_bytes(f);
  if (f->buf && f->capacity != capacity) {
    mark_buffer_writable(f);
    std::free(f->buf);
    f->buf = nullptr;
    f->capacity = 0;
  }
  if (!f->buf) {
    f->buf = static_cast<unsigned char*>(std::malloc(capacity));
    if (!f->buf) throw std::bad_alloc();
    f->capacity = capacity;
  }
  f->pos = f->len = 0;
  f->at_end = false;
  f->failed = false;
  mark_unread_bytes(f);
}

void attach_text_bytes(text_file* f, unsigned char* bytes, size_t n) {
  if (f->own_buf && f->buf) {
    mark_buffer_writable(f);
    std::free(f->buf);
  }
  f->own_buf = false;
  f->capacity = n;
  f->fd = -1;
  f->offset = -1;
  f->size = static_cast<long long>(n);
  f->buf = bytes;
  f->pos = 0;
  f->len = n;
  f->at_end = true;
  f->failed = false;
}

void close_text_file(text_file* f) {
  if (f->fd >= 0) close(f->fd);
  f->fd = -1;
  if (f->own_buf) {
    if (f->buf) mark_buffer_writable(f);
    std::free(f->buf);
  }
  f->buf = nullptr;
  f->capacity = 0;
  f->own_buf = true;
  f->pos = f->len = 0;
}

bool refill_text_file(text_file* f) {
  if (f->at_end) return false;
  mark_buffer_writable(f);
  ssize_t n = read_some(f, f->buf, f->capacity);
  if (n > 0) {
    f->pos = 0;
    f->len = size_t(n);
    mark_unread_bytes(f);
    return true;
  }
  if (n < 0) f->failed = true;
  f->at_end = true;
  f->pos = f->len = 0;
  mark_unread_bytes(f);
  return false;
}

namespace {

// Reads the n bytes at `at` of the file into dst, as far as the file goes;
// returns how many it read, and sets *error when a read failed.
size_t pread_all(int fd, unsigned char* dst, size_t n, long long at, bool* error) {
  size_t done = 0;
  while (done < n) {
    ssize_t k = pread(fd, dst + done, n - done, off_t(at + (long long)done));
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) {
      *error = k < 0;
      break;
    }
    done += size_t(k);
  }
  return done;
}

// Pieces of a large fill that the pool's threads read at once: copying
// from the page cache is most of the cost of reading a file.
constexpr size_t FILL_PIECE = size_t(64) << 10;

// Fills the room after f->len with pieces read in parallel; returns false
// when the room is too small to be worth it (nothing is read then).
bool fill_in_pieces(text_file* f) {
  size_t room = f->capacity - f->len;
  // (no more than an input of known size holds: a small one starts no
  // threads)
  if (f->size >= 0 && (unsigned long long)f->size < room) room = size_t(f->size) + 1;
  if (f->size < 0 || f->at_end || room < 4 * FILL_PIECE) return false;
  // A file read at its own offset (a regular file, its size known) is read
  // from there, and its offset moved on after the bytes taken, as read
  // would have moved it.
  long long at = f->offset;
  if (at < 0) {
    off_t here = lseek(f->fd, 0, SEEK_CUR);
    if (here < 0) return false;
    at = here;
  }
  size_t pieces = (room + FILL_PIECE - 1) / FILL_PIECE;
  std::vector<size_t> got(pieces, 0);
  std::vector<unsigned char> failed(pieces, 0);
  unsigned char* dst = f->buf + f->len;
  parallel_for(pieces, 1, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      size_t n = k + 1 < pieces ? FILL_PIECE : room - k * FILL_PIECE;
      bool error = false;
      got[k] = pread_all(f->fd, dst + k * FILL_PIECE, n, at + (long long)(k * FILL_PIECE), &error);
      failed[k] = error;
    }
  });
  // The bytes up to the first piece that came back short.
  size_t total = 0;
  for (size_t k = 0; k < pieces; k++) {
    total += got[k];
    size_t n = k + 1 < pieces ? FILL_PIECE : room - k * FILL_PIECE;
    if (failed[k]) f->failed = true;
    if (failed[k] || got[k] < n) {
      f->at_end = true;
      break;
    }
  }
  f->len += total;
  if (f->offset >= 0) {
    f->offset += (long long)total;
  } else if (lseek(f->fd, off_t(at + (long long)total), SEEK_SET) < 0) {
    f->failed = true;
    f->at_end = true;
  }
  return true;
}

}  // namespace

size_t fill_text_file(text_file* f) {
  if (!f->own_buf) return f->len - f->pos;
  mark_buffer_writable(f);
  size_t kept = f->len - f->pos;
  std::memmove(f->buf, f->buf + f->pos, kept);
  f->pos = 0;
  f->len = kept;
  if (fill_in_pieces(f)) {
    mark_unread_bytes(f);
    return f->len;
  }
  while (!f->at_end && f->len < f->capacity) {
    ssize_t n = read_some(f, f->buf + f->len, f->capacity - f->len);
    if (n > 0) {
      f->len += size_t(n);
    } else {
      if (n < 0) f->failed = true;
      f->at_end = true;
    }
  }
  mark_unread_bytes(f);
  return f->len;
}

void skip_line(text_file* f) {
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return;
    void* lf = std::memchr(f->buf + f->pos, '\n', f->len - f->pos);
    if (lf) {
      f->pos = size_t(static_cast<unsigned char*>(lf) - f->buf);
      break;
    }
    f->pos = f->len;
  }
  skip_line_feeds(f);
}

void skip_line_feeds(text_file* f) {
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return;
    if (f->buf[f->pos] != '\n') return;
    f->pos++;
  }
}

void skip_rest_of_line(text_file* f, int c) {
  if (c == '\n') {
    skip_line_feeds(f);
  } else {
    skip_line(f);
  }
}

bool read_token(text_file* f, const char** text, size_t* length) {
  // Skip white space.
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return false;
    if (!is_space(f->buf[f->pos])) break;
    f->pos++;
  }
  // The token ends at white space or at the end of the file; when it runs
  // past the end of the buffer it is gathered in f->token.
  unsigned char* start = f->buf + f->pos;
  unsigned char* e = f->buf + f->len;
  unsigned char* p = start;
  while (p < e && !is_space(*p)) p++;
  if (p < e) {
    f->pos = size_t(p - f->buf);
    *text = reinterpret_cast<const char*>(start);
    *length = size_t(p - start);
    return true;
  }
  f->token.assign(reinterpret_cast<const char*>(start), size_t(p - start));
  f->pos = f->len;
  for (;;) {
    if (!refill_text_file(f)) break;
    start = f->buf;
    e = f->buf + f->len;
    p = start;
    while (p < e && !is_space(*p)) p++;
    f->token.append(reinterpret_cast<const char*>(start), size_t(p - start));
    f->pos = size_t(p - f->buf);
    if (p < e) break;
  }
  *text = f->token.data();
  *length = f->token.size();
  return true;
}

token_kind read_number(text_file* f, double* value, bool convert) {
  for (;;) {
    if (f->pos == f->len && !refill_text_file(f)) return TOKEN_END;
    if (!is_space(f->buf[f->pos])) break;
    f->pos++;
  }
  const char* start = reinterpret_cast<const char*>(f->buf + f->pos);
  const char* limit = reinterpret_cast<const char*>(f->buf + f->len);
  const char* text;
  size_t length;
  if (starts_number(*start)) {
    // Convert in place while the token lies inside the buffer; one that
    // reaches the buffer's end may go on in the next block.
    const char* p = start;
    double v = 0;
    if (convert) v = parse_double_prefix(start, limit, &p);
    while (p < limit && !is_space(static_cast<unsigned char>(*p))) p++;
    if (p < limit) {
      f->pos = size_t(reinterpret_cast<const unsigned char*>(p) - f->buf);
      if (convert) *value = v;
      return TOKEN_NUMBER;
    }
    read_token(f, &text, &length);
    if (convert) *value = parse_double(text, length);
    return TOKEN_NUMBER;
  }
  read_token(f, &text, &length);
  return TOKEN_OTHER;
}

size_t read_bytes(text_file* f, void* out, size_t n) {
  unsigned char* dst = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < n) {
    if (f->pos == f->len && !refill_text_file(f)) break;
    size_t k = f->len - f->pos;
    if (k > n - done) k = n - done;
    std::memcpy(dst + done, f->buf + f->pos, k);
    f->pos += k;
    done += k;
  }
  return done;
}

bool text_file_size(const text_file* f, unsigned long long* size) {
  if (f->size < 0) return false;
  *size = static_cast<unsigned long long>(f->size);
  return true;
}
