// Private to the library: how the writers share their work among the
// threads.  A list is cut into blocks of consecutive triangles; the threads
// format blocks at once, each into a buffer of a ring, and the buffers go
// to standard output in list order as soon as they are ready: the bytes
// are those of the one-thread loop, and memory grows with the ring (two
// buffers per thread), not with the list.  The progress dots of a block
// follow once its text is written, so standard error sees exactly the
// same dots between the same messages.
#ifndef TARVO_TRIANGLE_BLOCKS_H
#define TARVO_TRIANGLE_BLOCKS_H

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "threads.h"

// Triangles per block: large enough that a block's work dwarfs handing it
// out, small enough that a ring of them stays in a few megabytes.
constexpr size_t TRIANGLE_BLOCK = 1024;

// Text gathered for standard output by one block.  Blocks side by side are
// filled by different threads: each has cache lines of its own.
struct alignas(64) text_block {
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

// Walks a few triangles ahead of a list walk, loading their corner nodes
// (and, when asked, their corner normals) before the walk needs them: the
// nodes lie anywhere in memory, and waiting for each in turn would bound a
// walk by memory latency.
struct node_prefetch {
  static constexpr int DISTANCE = 16;
  tri* ahead;
  bool normals;
  explicit node_prefetch(tri* list, bool with_normals = false) : ahead(list), normals(with_normals) {
    for (int i = 0; i < DISTANCE && ahead; i++) step();
  }
  void step() {
    if (!ahead) return;
    for (int k = 0; k < 3; k++) __builtin_prefetch(ahead->nodes[k], 1);
    if (normals && ahead->has_normals) __builtin_prefetch(ahead->normal);
    ahead = ahead->next;
  }
};

// A list cut into blocks: block b holds the triangles from place
// b * size on (places count from 0 at the head), `size` of them but the
// last.
struct triangle_blocks {
  std::vector<tri*> starts;  // the first triangle of every block
  size_t size = TRIANGLE_BLOCK;
  size_t count = 0;          // triangles in the list
  size_t blocks() const { return starts.size(); }
  size_t first_place(size_t b) const { return b * size; }
  size_t end_place(size_t b) const { return (b + 1) * size < count ? (b + 1) * size : count; }
};

// Walks the list once, noting the first triangle of every block of
// `size` triangles.
void cut_into_blocks(tri* list, size_t size, triangle_blocks* blocks);

// Whether a writer should share a list among the threads: there is more
// than one thread and the list fills more than one block.
bool worth_sharing(const triangle_blocks& blocks);

// Calls body(b, first, end) for every block, from the threads (blocks in
// any order and at once): first and end are the block's places.
template <class Body>
void for_each_block(const triangle_blocks& blocks, const Body& body) {
  parallel_for(blocks.blocks(), 1, [&](size_t begin, size_t end) {
    for (size_t b = begin; b < end; b++) body(b, blocks.first_place(b), blocks.end_place(b));
  });
}

// Writes `count` pieces of text in order: fill(b, text) formats piece b
// into `text` (emptied before).  The threads take the pieces in order,
// each formatting into one of a ring of buffers (two per thread), and the
// pieces go to standard output in order as soon as every piece before
// them has: whichever thread finishes a piece when no other is writing
// writes the ready pieces from the next one on, while the others go on
// formatting.  A piece waits for its buffer while the piece that used it
// last is not yet written.  After piece b is on its way to standard
// output, written(b) runs, pieces in order, one thread at a time.
//
// A thread that finishes a piece marks it ready and then tries to become
// the writer; a writer that finds no ready piece stops being the writer
// and then looks once more, so that a piece marked ready meanwhile is
// never left behind (both steps are sequentially consistent).  Only a
// thread that must wait for its buffer takes the lock.
template <class Fill, class Written>
void write_in_order(size_t count, const Fill& fill, const Written& written) {
  const size_t ring = 2 * size_t(thread_count());
  const size_t slots = ring < count ? ring : count;
  std::vector<text_block> text(slots);
  std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[slots]);
  for (size_t i = 0; i < slots; i++) ready[i] = false;
  std::atomic<size_t> next{0};       // the pieces before it are written
  std::atomic<bool> writing{false};  // a thread is writing pieces
  std::atomic<bool> failed{false};   // a piece could not be formatted
  // A piece that waits for its buffer waits on that buffer's condition, so
  // that a written piece wakes only the thread that can go on.
  std::mutex lock;
  std::vector<std::condition_variable> freed(slots);
  auto write_ready = [&] {
    do {
      for (size_t w = next; !failed && w < count && ready[w % ring]; w = next) {
        out_write(text[w % ring].data, text[w % ring].size);
        written(w);
        ready[w % ring] = false;
        next = w + 1;
        {
          std::lock_guard<std::mutex> g(lock);
        }
        freed[w % ring].notify_all();
      }
      writing = false;
    } while (!failed && next < count && ready[next % ring] && !writing.exchange(true));
  };
  parallel_for(count, 1, [&](size_t b, size_t) {
    const size_t slot = b % ring;
    if (next + ring <= b) {
      std::unique_lock<std::mutex> g(lock);
      freed[slot].wait(g, [&] { return failed || next + ring > b; });
    }
    if (failed) return;
    text_block* out = &text[slot];
    out->size = 0;
    try {
      fill(b, out);
    } catch (...) {
      failed = true;
      {
        std::lock_guard<std::mutex> g(lock);
      }
      for (std::condition_variable& f : freed) f.notify_all();
      throw;
    }
    ready[slot] = true;
    if (!writing.exchange(true)) write_ready();
  });
}

// Writes every triangle of the list: format(p, t, number) writes triangle
// t, the number-th of the list (from 0), at p, in at most `room` bytes, and
// returns the end; a progress dot follows every 5000th triangle.  The
// blocks, when given, share the work among the threads; without them (null)
// the list is formatted in one walk on the calling thread.  Returns the
// number of triangles.
template <class Format>
int write_triangles(tri* list, const triangle_blocks* blocks, size_t room, const Format& format) {
  if (!blocks) {
    int count = 0;
    for (tri* t = list; t; t = t->next) {
      out_commit(format(out_reserve(room), t, count));
      count++;
      if (count % 5000 == 0) std::fputc('.', stderr);
    }
    return count;
  }
  write_in_order(
      blocks->blocks(),
      [&](size_t b, text_block* out) {
        size_t number = blocks->first_place(b);
        tri* t = blocks->starts[b];
        for (; number < blocks->end_place(b); number++, t = t->next) {
          commit_text(out, format(reserve_text(out, room), t, int(number)));
        }
      },
      [&](size_t b) { print_progress_dots((long long)blocks->first_place(b), (long long)blocks->end_place(b)); });
  return int(blocks->count);
}

// The same, cutting the list into blocks of `block` triangles when that
// is worth it (a test may make them small).
template <class Format>
int write_triangle_blocks(tri* list, size_t room, const Format& format, size_t block = TRIANGLE_BLOCK) {
  triangle_blocks blocks;
  if (block > 0 && thread_count() > 1) cut_into_blocks(list, block, &blocks);
  return write_triangles(list, worth_sharing(blocks) ? &blocks : nullptr, room, format);
}

// Writes records 0 to count - 1 in order: put(p, i) writes record i at p,
// in at most `room` bytes, and returns the end.  With several threads
// pieces of `per_piece` records are formatted at once.  With `dots`, a
// progress dot follows every 5000th record.
template <class Put>
void write_records(size_t count, size_t per_piece, size_t room, bool dots, const Put& put) {
  if (thread_count() == 1 || count <= per_piece) {
    for (size_t i = 0; i < count; i++) {
      out_commit(put(out_reserve(room), i));
      if (dots && (i + 1) % 5000 == 0) std::fputc('.', stderr);
    }
    return;
  }
  const size_t pieces = (count + per_piece - 1) / per_piece;
  auto end_of = [&](size_t b) { return (b + 1) * per_piece < count ? (b + 1) * per_piece : count; };
  write_in_order(
      pieces,
      [&](size_t b, text_block* out) {
        char* p = reserve_text(out, (end_of(b) - b * per_piece) * room);
        for (size_t i = b * per_piece; i < end_of(b); i++) p = put(p, i);
        commit_text(out, p);
      },
      [&](size_t b) {
        if (dots) print_progress_dots((long long)(b * per_piece), (long long)end_of(b));
      });
}

// The shared-vertex table of the list, from its blocks when given (null:
// in one walk).
void build_vertex_table_in(tri* list, const triangle_blocks* blocks, bool with_normals, vertex_table* table);

// The OBJ writer and the shared-vertex table with blocks of `block`
// triangles, shared among the threads whatever their number (one too),
// or, for block 0, in one walk over the list: the bytes and the table are
// the same either way.  write_obj and build_vertex_table choose.
int write_obj_blocks(tri* list, int argc, char** argv, size_t block);
void build_vertex_table_blocks(tri* list, bool with_normals, vertex_table* table, size_t block);

#endif
