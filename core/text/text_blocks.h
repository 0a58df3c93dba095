// Private to the text readers: an input read in windows of a few megabytes,
// each window cut into blocks at line ends, the records of every block
// parsed on the pool's threads, and the records then handed on in file
// order.
//
// A reader's records follow each other: the next one begins where the last
// one ended, and a record may run over line ends.  So the parse of a block
// is a guess: it begins at the block's first byte as if a record began
// there.  The parse of a record depends only on where it begins, so the
// guess holds from the first of its records that begins exactly where the
// records of the blocks before it end; what it made before that record is
// dropped.  When none of the block's first few records begins there, the
// block is parsed again, on one thread, from that place.  In most files
// every line is a record and the guess holds from the block's first record,
// or from its second where lines end in blanks or carriage returns (each
// record then begins at the end of the line before it).
//
// A record that runs past the end of the window is left to the next window,
// which begins with it.  One that does not fit in a whole window is read by
// the reader's own record-at-a-time code on the text_file.
//
// Blocks and windows have fixed sizes, so the same blocks are parsed for any
// number of threads; the records handed on never depend on them anyway.
#ifndef TARVO_TEXT_BLOCKS_H
#define TARVO_TEXT_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "text.h"
#include "threads.h"

// The bytes of a window and whether the input ends with them.
struct text_window {
  const unsigned char* data;
  size_t size;
  bool last;
};

// What a parser returns for a record that may go on past the window.
constexpr size_t RECORD_CUT = SIZE_MAX;

// The window a reader asks for is the read buffer it asks for
// (set_text_file_buffer); a copy of the input in memory is cut into windows
// of that size.
#if TARVO_FUZZ
// Windows as large as the harness's read buffer, and tiny blocks, so that
// short inputs meet every seam.
inline size_t text_window_bytes(const text_file*) { return text_file_buffer_bytes; }
inline size_t text_block_bytes(size_t) { return 16; }
#else
inline size_t text_window_bytes(const text_file* f) { return f->wanted_capacity ? f->wanted_capacity : size_t(1) << 20; }
// Blocks of a 64th of the window (enough pieces for every thread), at
// least 4 KiB.
inline size_t text_block_bytes(size_t window) { return window / 64 > 4096 ? window / 64 : 4096; }
#endif

// ------------------------------------------------------- scanning helpers

// Each returns the position it reaches, or RECORD_CUT when the answer
// depends on bytes past a window that is not the input's last.

// After the white space (line feeds included) from p on.
inline size_t skip_space_at(const text_window& w, size_t p) {
  while (p < w.size && is_space(w.data[p])) p++;
  return p == w.size && !w.last ? RECORD_CUT : p;
}

// After the token's bytes from p on (up to white space).
inline size_t token_end_at(const text_window& w, size_t p) {
  while (p < w.size && !is_space(w.data[p])) p++;
  return p == w.size && !w.last ? RECORD_CUT : p;
}

// After the line feeds from p on (nothing else).
inline size_t skip_line_feeds_at(const text_window& w, size_t p) {
  while (p < w.size && w.data[p] == '\n') p++;
  return p == w.size && !w.last ? RECORD_CUT : p;
}

// After the end of the line from p on (its line feed) and the line feeds
// after it, as skip_line.
inline size_t skip_line_at(const text_window& w, size_t p) {
  const void* lf = p < w.size ? std::memchr(w.data + p, '\n', w.size - p) : nullptr;
  if (!lf) return w.last ? w.size : RECORD_CUT;
  return skip_line_feeds_at(w, size_t(static_cast<const unsigned char*>(lf) - w.data));
}

// After the rest of a line whose first character, at p, has been read, as
// skip_rest_of_line.
inline size_t skip_rest_of_line_at(const text_window& w, size_t p) {
  return w.data[p] == '\n' ? skip_line_feeds_at(w, p + 1) : skip_line_at(w, p + 1);
}

// -------------------------------------------------------------- the scan

// Every parsed record goes into an Out, which has clear(), and mark(),
// giving a value (of type Out::mark_type) that says how much it holds; a
// piece of an Out is what it got from a mark on.
template <class Out>
struct text_piece {
  Out* out;
  typename Out::mark_type from;
};

constexpr int TEXT_SYNC_POINTS = 4;  // the records of a block where its guess may hold

// (Each block on cache lines of its own: the threads write to their blocks
// all the time.)
template <class Out>
struct alignas(64) text_block {
  size_t begin = 0, limit = 0;  // the block parses the records that begin in [begin, limit)
  size_t next = 0;              // where the record after them begins
  bool cut = false;             // the record at `next` runs past the window
  int kept = 0;                 // records whose beginnings are kept (at most TEXT_SYNC_POINTS)
  size_t start[TEXT_SYNC_POINTS];
  typename Out::mark_type mark[TEXT_SYNC_POINTS];
  Out out;
};

// parse(w, p, out): parses the record that begins at p (< w.size) into out
// and returns where the next begins, or RECORD_CUT (out then unchanged).
template <class Out, class Parse>
void parse_text_block(const text_window& w, text_block<Out>& b, Parse& parse) {
  b.out.clear();
  b.kept = 0;
  b.cut = false;
  size_t p = b.begin;
  while (p < b.limit) {
    if (b.kept < TEXT_SYNC_POINTS) {
      b.start[b.kept] = p;
      b.mark[b.kept] = b.out.mark();
      b.kept++;
    }
    size_t q = parse(w, p, b.out);
    if (q == RECORD_CUT) {
      b.cut = true;
      break;
    }
    p = q;
  }
  b.next = p;
}

// The first place at or after `from` that follows a line feed and holds
// none (a block never begins on an empty line), or the window's end.
inline size_t text_block_seam(const text_window& w, size_t from) {
  if (from == 0) return 0;
  if (from >= w.size) return w.size;
  const void* lf = std::memchr(w.data + from - 1, '\n', w.size - (from - 1));
  if (!lf) return w.size;
  size_t q = size_t(static_cast<const unsigned char*>(lf) - w.data) + 1;
  while (q < w.size && w.data[q] == '\n') q++;
  return q;
}

// The next window of f, from its reading position on.
inline text_window next_text_window(text_file* f) {
  if (f->own_buf) {
    if (!f->at_end && f->len - f->pos < f->capacity) fill_text_file(f);
    return text_window{f->buf + f->pos, f->len - f->pos, f->at_end};
  }
  size_t n = f->len - f->pos;
  size_t most = text_window_bytes(f);
  if (n > most) return text_window{f->buf + f->pos, most, false};
  return text_window{f->buf + f->pos, n, true};
}

// Reads the whole of f (from its reading position) as records: each window
// is parsed block by block on the pool's threads with parse (above), and
// consume(pieces) is called with the window's records in file order (a
// std::vector of text_piece<Out>).  fallback(f, out) reads the record at
// f's reading position with text_file calls, for a record larger than a
// window; consume then gets it alone.
template <class Out, class Parse, class Fallback, class Consume>
void read_text_blocks(text_file* f, Parse&& parse, Fallback&& fallback, Consume&& consume) {
  std::vector<text_block<Out>> blocks, again;
  std::vector<text_piece<Out>> pieces;
  Out single;
  for (;;) {
    text_window w = next_text_window(f);
    if (w.size == 0 && w.last) return;

    size_t count = 0;
    const size_t block_bytes = text_block_bytes(text_window_bytes(f));
    for (size_t at = 0; at < w.size; count++) {
      size_t end = text_block_seam(w, at + block_bytes);
      if (blocks.size() <= count) blocks.emplace_back();
      blocks[count].begin = at;
      blocks[count].limit = end;
      at = end;
    }
    parallel_for(count, 1, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; k++) parse_text_block(w, blocks[k], parse);
    });

    // The records in file order: each block from where the records before
    // it end.
    if (again.size() < count) again.resize(count);
    pieces.clear();
    size_t t = 0;
    bool cut = false;
    size_t used_again = 0;
    for (size_t k = 0; k < count; k++) {
      text_block<Out>* b = &blocks[k];
      if (t >= b->limit) continue;  // passed over by a record of an earlier block
      int i = 0;
      while (i < b->kept && b->start[i] != t) i++;
      if (i == b->kept) {
        text_block<Out>& r = again[used_again++];
        r.begin = t;
        r.limit = b->limit;
        parse_text_block(w, r, parse);
        b = &r;
        i = 0;
      }
      pieces.push_back(text_piece<Out>{&b->out, b->mark[i]});
      t = b->next;
      if (b->cut) {
        cut = true;
        break;
      }
    }
    if (!pieces.empty()) consume(pieces);
    f->pos += t;
    if (cut && t == 0) {
      // A record larger than the window.
      single.clear();
      typename Out::mark_type from = single.mark();
      fallback(f, single);
      pieces.assign(1, text_piece<Out>{&single, from});
      consume(pieces);
    } else if (!cut && w.last) {
      return;
    }
  }
}

#endif
