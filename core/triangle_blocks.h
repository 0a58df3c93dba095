// Private to the library: the loop of the text writers.  Every triangle of a
// list is formatted by the writer's own routine, and a progress dot goes to
// standard error after every 5000th.  With more than one thread the list is
// cut into blocks of consecutive triangles, a round of blocks is formatted
// in parallel, each into a buffer of its own, and the buffers go to
// standard output in list order while the next round is formatted: the
// bytes are those of the one-thread loop, and memory grows with the round,
// not with the list.  The dots of a block follow once its text is written;
// standard error sees exactly the same dots between the same messages.
#ifndef TARVO_TRIANGLE_BLOCKS_H
#define TARVO_TRIANGLE_BLOCKS_H

#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "inout.h"

// Triangles per block: large enough that a block's work dwarfs handing it
// out, small enough that a round of them stays in a few megabytes.
constexpr size_t TRIANGLE_BLOCK = 1024;

// Text gathered for standard output by one block.
struct text_block {
  char* data = nullptr;
  size_t size = 0;
  size_t capacity = 0;
  text_block() = default;
  text_block(const text_block&) = delete;
  text_block& operator=(const text_block&) = delete;
  ~text_block() { std::free(data); }
};

// Room for at least n more bytes at the end of b.
inline char* reserve_text(text_block* b, size_t n) {
  if (b->capacity - b->size < n) {
    size_t capacity = b->capacity ? 2 * b->capacity : 65536;
    while (capacity - b->size < n) capacity *= 2;
    char* grown = static_cast<char*>(std::realloc(b->data, capacity));
    if (!grown) throw std::bad_alloc();
    b->data = grown;
    b->capacity = capacity;
  }
  return b->data + b->size;
}

inline void commit_text(text_block* b, char* end) { b->size = size_t(end - b->data); }

// Prints the dots due when the triangle count goes from `before` to `after`:
// one for every multiple of 5000 passed.
inline void print_progress_dots(long long before, long long after) {
  static const char dots[] = "................................................................";
  long long due = after / 5000 - before / 5000;
  while (due > 0) {
    size_t k = due < 64 ? size_t(due) : 64;
    std::fwrite(dots, 1, k, stderr);
    due -= (long long)k;
  }
}

// Writes every triangle of the list: format(p, t, number) writes triangle t,
// the number-th of the list (from 0), at p, in at most `room` bytes, and
// returns the end.  Returns the number of triangles.  `block` is the number
// of triangles per block (a test may make it small).
template <class Format>
int write_triangle_blocks(tri* list, size_t room, const Format& format, size_t block = TRIANGLE_BLOCK) {
  int count = 0;
  // The first triangle of every block.
  std::vector<tri*> starts;
  size_t n = 0;
  if (thread_count() > 1) {
    for (tri* t = list; t; t = t->next, n++) {
      if (n % block == 0) starts.push_back(t);
    }
  }
  if (starts.size() < 2) {
    for (tri* t = list; t; t = t->next) {
      out_commit(format(out_reserve(room), t, count));
      count++;
      if (count % 5000 == 0) std::fputc('.', stderr);
    }
    return count;
  }
  // Two sets of texts: while one round is formatted into one set, the round
  // before it is written from the other, by whichever thread takes that
  // task (it comes first, so it starts at once).
  const size_t per_round = size_t(thread_count());
  const size_t rounds = (starts.size() + per_round - 1) / per_round;
  std::vector<text_block> text[2];
  text[0] = std::vector<text_block>(per_round < starts.size() ? per_round : starts.size());
  text[1] = std::vector<text_block>(rounds > 1 ? per_round : 0);
  auto blocks_of = [&](size_t r) {
    return starts.size() - r * per_round < per_round ? starts.size() - r * per_round : per_round;
  };
  auto write_round = [&](size_t r) {
    const std::vector<text_block>& done = text[r % 2];
    for (size_t b = 0; b < blocks_of(r); b++) {
      out_write(done[b].data, done[b].size);
      const size_t end = (r * per_round + b + 1) * block < n ? (r * per_round + b + 1) * block : n;
      print_progress_dots(count, (long long)end);
      count = int(end);
    }
  };
  for (size_t r = 0; r <= rounds; r++) {
    const size_t writing = r > 0 ? 1 : 0;
    const size_t blocks = r < rounds ? blocks_of(r) : 0;
    parallel_for(writing + blocks, 1, [&](size_t k, size_t) {
      if (k < writing) {
        write_round(r - 1);
        return;
      }
      const size_t b = k - writing;
      text_block* out = &text[r % 2][b];
      out->size = 0;
      size_t number = (r * per_round + b) * block;
      tri* t = starts[r * per_round + b];
      for (size_t i = 0; i < block && t; i++, t = t->next, number++) {
        commit_text(out, format(reserve_text(out, room), t, int(number)));
      }
    });
  }
  return count;
}

#endif
