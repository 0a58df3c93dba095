// Private to the library: the loop of the text writers.  Every triangle of a
// list is formatted by the writer's own routine, and a progress dot goes to
// standard error after every 5000th.  With more than one thread the list is
// cut into blocks of consecutive triangles, a round of blocks is formatted
// in parallel, each into a buffer of its own, and the buffers go to
// standard output in list order before the next round starts: the bytes are
// those of the one-thread loop, and memory grows with the round, not with
// the list.  The dots of a round follow once its text is written; standard
// error sees exactly the same dots between the same messages.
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
  const size_t per_round = 2 * size_t(thread_count());
  std::vector<text_block> text(per_round < starts.size() ? per_round : starts.size());
  for (size_t first = 0; first < starts.size(); first += text.size()) {
    const size_t blocks = starts.size() - first < text.size() ? starts.size() - first : text.size();
    parallel_for(blocks, 1, [&](size_t b, size_t) {
      text_block* out = &text[b];
      out->size = 0;
      size_t number = (first + b) * block;
      tri* t = starts[first + b];
      for (size_t i = 0; i < block && t; i++, t = t->next, number++) {
        commit_text(out, format(reserve_text(out, room), t, int(number)));
      }
    });
    for (size_t b = 0; b < blocks; b++) {
      out_write(text[b].data, text[b].size);
      size_t end = (first + b + 1) * block < n ? (first + b + 1) * block : n;
      print_progress_dots(count, (long long)end);
      count = int(end);
    }
  }
  return count;
}

#endif
