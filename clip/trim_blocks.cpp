// Trimming in blocks (trimutil.h): the lines of a block are read by the
// rules of get_tri, but from memory, and what is kept is formatted into the
// block's own text; the stream is read in rounds, and each round's blocks
// are trimmed in parallel and written in order.  Memory stays constant: a
// round of input, the blocks' texts (each stops growing past a limit; the
// rest of its lines are then trimmed as it is written) and one saved normal
// line.  A line longer than a whole round is read by get_tri itself.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "trimutil.h"

namespace {

inline bool starts_coordinate(int c) { return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; }

// Room for at least n more bytes at the end of v; returns where they start.
// The text grows by doubling, but not past `most` unless one more triangle
// needs it, so that a block's text stays near its limit.
inline char* room(std::vector<char>* v, size_t used, size_t n, size_t most) {
  if (v->size() - used < n) v->resize(std::max(used + n, std::min(std::max(v->size() * 2, used + n + 65536), most)));
  return v->data() + used;
}

}  // namespace

void trim_lines(const trim_settings& s, int in_format, int out_format, size_t text_limit, trim_block* b) {
  b->normals.clear();
  b->counts = trim_counts{};
  b->saves_normal = false;
  size_t used = 0;
  // The normal line saved for the next triangle: none yet known (the one
  // from before the block), or [normal, normal + normal_length).
  bool own = false;
  const char* normal = nullptr;
  size_t normal_length = 0;
  const char* p = b->begin;
  const char* const end = b->end;
  double v[9];
  piece_list pieces;
  while (p < end && used <= text_limit) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* line_end = lf ? lf : end;
    const char* next = line_end;
    while (next < end && *next == '\n') next++;
    const char* q = p;
    p = next;
    if (in_format == FORMAT_TIN && *q == 'n') {
      // A normal line: its text up to a NUL, if it holds one.
      const char* nul = static_cast<const char*>(std::memchr(q, '\0', size_t(line_end - q)));
      own = true;
      normal = q;
      normal_length = size_t((nul ? nul : line_end) - q);
      continue;
    }
    while (q < line_end && is_blank(static_cast<unsigned char>(*q))) q++;
    const int c = q < line_end && *q != '\0' ? static_cast<unsigned char>(*q) : '\n';
    int skip = -1;
    if (in_format == FORMAT_TIN) {
      if (c == 't') skip = 1;
      // A normal line that does not begin with "n" forgets the saved one.
      if (c == 'n') own = true, normal = nullptr, normal_length = 0;
    } else if (starts_coordinate(c)) {
      skip = in_format == FORMAT_RAD ? 3 : 0;
    }
    if (skip < 0 || !read_line_coordinates(q, line_end, skip, v)) continue;

    b->counts.read++;
    const vec corner[3] = {{v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]}};
    const trim_outcome outcome = trim_triangle(s, corner, &pieces);
    const int count = outcome == TRIM_WHOLE ? 1 : outcome == TRIM_PIECES ? pieces.count : 0;
    const bool normal_due = out_format == FORMAT_TIN && (!own || normal_length > 0);
    for (int i = 0; i < count; i++) {
      if (normal_due) b->normals.push_back(normal_insert{used, own ? normal : nullptr, normal_length});
      const vec* c = outcome == TRIM_WHOLE ? corner : pieces.corner[i];
      used = size_t(format_tri(room(&b->text, used, TRI_TEXT_ROOM, text_limit + 4 * TRI_TEXT_ROOM), out_format, c) -
                    b->text.data());
    }
    b->counts.written += count;
    // The next triangle starts with no saved normal line.
    own = true, normal = nullptr, normal_length = 0;
  }
  b->length = used;
  b->stop = p;
  b->saves_normal = own;
  b->normal = normal;
  b->normal_length = normal_length;
}

namespace {

// Writes a block's text with its normal lines; `saved` is the normal line
// saved before the block began, and becomes the one saved after it.
void write_block(const trim_block& b, std::string* saved) {
  size_t at = 0;
  for (const normal_insert& n : b.normals) {
    out_write(b.text.data() + at, n.at - at);
    at = n.at;
    if (n.line) {
      out_write(n.line, n.length);
      out_char('\n');
    } else if (!saved->empty() && (*saved)[0] == 'n') {
      out_write(saved->data(), saved->size());
      out_char('\n');
    }
  }
  out_write(b.text.data() + at, b.length - at);
  if (b.saves_normal) saved->assign(b.normal ? b.normal : "", b.normal_length);
}

// The dots due when the count of triangles read goes from `before` to `after`.
void print_dots(long long before, long long after) {
  for (long long k = before / 5000; k < after / 5000; k++) std::fputc('.', stderr);
}

// Reads up to n bytes of the input at `to`; fewer only at its end.
size_t read_input_bytes(text_file* in, char* to, size_t n) {
  size_t done = 0;
  while (done < n && !in->at_end) {
    ssize_t k = read(in->fd, to + done, n - done);
    if (k > 0) {
      done += size_t(k);
    } else if (k < 0 && errno == EINTR) {
      continue;
    } else {
      if (k < 0) in->failed = true;
      in->at_end = true;
    }
  }
  return done;
}

}  // namespace

trim_counts trim_stream(text_file* in, const trim_settings& s, int in_format, int out_format, size_t round,
                        size_t block) {
  // The round buffer also serves get_tri as its read buffer for a line that
  // no round holds whole, so it is at least as large as that buffer.
  round = std::max(round, size_t(1) << 20);
  // One byte more for a line feed after the file's last line, when it has
  // none of its own: the line readers stop at a line feed.
  char* buffer = static_cast<char*>(std::malloc(round + 1));
  if (!buffer) throw std::bad_alloc();
  const size_t most_blocks = (round + block - 1) / block;
  std::vector<trim_block> blocks(most_blocks);
  const size_t text_limit = block;
  trim_counts total;
  std::string saved;  // the normal line saved before the next block
  size_t carried = 0;  // bytes of an unfinished line at the start of the buffer
  // The text_file's buffered bytes come first.
  if (in->pos < in->len) {
    carried = std::min(in->len - in->pos, round);
    std::memcpy(buffer, in->buf + in->pos, carried);
    in->pos += carried;
  }
  for (;;) {
    const size_t filled = carried + read_input_bytes(in, buffer + carried, round - carried);
    if (filled == 0) break;
    const bool last = in->at_end;
    buffer[filled] = '\n';
    // Whole lines: up to the last line feed, or everything at the end.
    size_t whole = filled;
    if (!last) {
      const void* lf = memrchr(buffer, '\n', filled);
      whole = lf ? size_t(static_cast<const char*>(lf) - buffer) + 1 : 0;
    }
    if (whole == 0) {
      // A line longer than the round: get_tri reads it from the buffer and
      // goes on reading the file into it; what it leaves is carried on.
      unsigned char* own = in->buf;
      in->buf = reinterpret_cast<unsigned char*>(buffer);
      in->pos = 0;
      in->len = filled;
      node n[3];
      tri t{};
      for (int j = 0; j < 3; j++) t.nodes[j] = &n[j];
      if (get_next_tri(in, in_format, &t, &saved)) {
        total.read++;
        trim_tri(s, out_format, &t, saved, &total);
        if (total.read % 5000 == 0) std::fputc('.', stderr);
        saved.clear();
      }
      carried = in->len - in->pos;
      std::memmove(buffer, buffer + in->pos, carried);
      in->buf = own;
      in->pos = in->len = 0;
      if (carried == 0 && in->at_end) break;
      continue;
    }
    // Blocks of about `block` bytes, each ending at a line end.
    size_t count = 0;
    for (size_t at = 0; at < whole; count++) {
      size_t to = at + block < whole ? at + block : whole;
      if (to < whole) {
        const void* lf = std::memchr(buffer + to - 1, '\n', whole - (to - 1));
        to = lf ? size_t(static_cast<const char*>(lf) - buffer) + 1 : whole;
      }
      blocks[count].begin = buffer + at;
      blocks[count].end = buffer + to;
      at = to;
    }
    parallel_for(count, 1, [&](size_t k, size_t) { trim_lines(s, in_format, out_format, text_limit, &blocks[k]); });
    for (size_t k = 0; k < count; k++) {
      trim_block& b = blocks[k];
      for (;;) {
        write_block(b, &saved);
        print_dots(total.read, total.read + b.counts.read);
        total.read += b.counts.read;
        total.written += b.counts.written;
        if (b.stop == b.end) break;
        // The block stopped early: the rest of its lines, here and now.
        b.begin = b.stop;
        trim_lines(s, in_format, out_format, text_limit, &b);
      }
    }
    carried = filled - whole;
    std::memmove(buffer, buffer + whole, carried);
    if (last && carried == 0) break;
  }
  std::free(buffer);
  return total;
}
