// The STL reader: binary STL (an 80-byte header, a 32-bit facet count and
// 50-byte little-endian facets) and ASCII STL ("solid" ... "facet normal" ...
// "outer loop", three "vertex x y z", "endloop", "endfacet" ... "endsolid").
// A file is binary when its size is 84 + 50 x its count (some binary files
// begin with "solid" too), else ASCII when it begins with "solid".
//
// STL repeats every corner in each facet that uses it.  The corners are
// merged into shared nodes through the node registry as RAW corners are: a
// prescan measures the x extent for the node bins, then a building pass
// registers the corners of every facet, a window of facets at a time on the
// pool's threads (node_batch.h).  Facet normals are not kept (they are
// often zero or stale).  A facet with a corner whose position is not finite
// (not a number, or infinite) is left out, in both passes: it makes no
// triangle and its corners take no part in the x extent.
//
// A regular file is read once per pass.  An input whose size is not known
// (a pipe) is read into memory by the prescan, which has to see its end to
// tell binary from ASCII, and the building pass reads that copy.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "byte_order.h"
#include "formats.h"
#include "mesh.h"
#include "node_batch.h"
#include "program.h"
#include "text.h"
#include "threads.h"

namespace {

constexpr size_t HEADER_BYTES = 84;
constexpr size_t FACET_BYTES = 50;

// The input of a pass: the file, or the copy of the whole input.
struct stl_input {
  const char* name;
  text_file file;
  bool in_memory = false;
  std::vector<unsigned char> bytes;
  size_t pos = 0;
  bool prescan = true;  // an error in the prescan ends its line first
};

// Stops the run for a file that could not be read to its end.
[[noreturn]] void stl_read_failed(const stl_input* in) {
  if (in->prescan) std::fputc('\n', stderr);
  read_error_exit(in->name);
}

// Stops the run for a file that is no STL file, or that ends too soon
// (unless reading it failed, which is what happened then).
[[noreturn]] __attribute__((format(printf, 2, 3))) void stl_error(const stl_input* in, const char* format, ...) {
  if (in->file.failed) stl_read_failed(in);
  if (in->prescan) std::fputc('\n', stderr);
  va_list args;
  va_start(args, format);
  print_input_error("read_stl", format, args);
  va_end(args);
  end_program(STATUS_ERROR);
}

// Starts a pass at the first byte of the input.
void restart(stl_input* in) {
  if (in->in_memory) {
    in->pos = 0;
    return;
  }
  close_text_file(&in->file);
  if (!open_text_file(&in->file, in->name)) {
    if (in->prescan) std::fputc('\n', stderr);
    cannot_open_exit(in->name);
  }
}

size_t get_bytes(stl_input* in, unsigned char* out, size_t n) {
  if (!in->in_memory) return read_bytes(&in->file, out, n);
  size_t k = in->bytes.size() - in->pos;
  if (k > n) k = n;
  std::memcpy(out, in->bytes.data() + in->pos, k);
  in->pos += k;
  return k;
}

bool get_token(stl_input* in, const char** text, size_t* length) {
  if (!in->in_memory) return read_token(&in->file, text, length);
  const unsigned char* b = in->bytes.data();
  size_t n = in->bytes.size(), p = in->pos;
  while (p < n && is_space(b[p])) p++;
  if (p == n) {
    in->pos = p;
    return false;
  }
  size_t start = p;
  while (p < n && !is_space(b[p])) p++;
  in->pos = p;
  *text = reinterpret_cast<const char*>(b + start);
  *length = p - start;
  return true;
}

// Skips the rest of the line, its line feed included.
void skip_line_end(stl_input* in) {
  if (!in->in_memory) {
    skip_line(&in->file);
    return;
  }
  const unsigned char* b = in->bytes.data();
  size_t n = in->bytes.size();
  while (in->pos < n && b[in->pos] != '\n') in->pos++;
  if (in->pos < n) in->pos++;
}

// Copies the rest of a file whose size is not known into memory.
void read_into_memory(stl_input* in, const unsigned char* head, size_t got) {
  in->bytes.assign(head, head + got);
  constexpr size_t CHUNK = size_t(1) << 20;
  for (;;) {
    size_t old = in->bytes.size();
    in->bytes.resize(old + CHUNK);
    size_t k = read_bytes(&in->file, in->bytes.data() + old, CHUNK);
    in->bytes.resize(old + k);
    if (k < CHUNK) break;
  }
  if (in->file.failed) stl_read_failed(in);
  close_text_file(&in->file);
  in->in_memory = true;
  in->pos = got;
}

// ------------------------------------------------------------- binary STL

// Facets a window holds: a megabyte of the file.
constexpr size_t WINDOW_FACETS = (size_t(1) << 20) / FACET_BYTES;
constexpr size_t PIECE_FACETS = 4096;  // facets a thread takes at once

// The next up to `most` whole facets of the input, at *data; returns how
// many (0 when the input ends first).
size_t next_facets(stl_input* in, size_t most, const unsigned char** data, unsigned char* one) {
  if (in->in_memory) {
    size_t n = (in->bytes.size() - in->pos) / FACET_BYTES;
    if (n > most) n = most;
    *data = in->bytes.data() + in->pos;
    in->pos += n * FACET_BYTES;
    return n;
  }
  text_file* f = &in->file;
  if (f->len - f->pos < most * FACET_BYTES && !f->at_end) fill_text_file(f);
  size_t n = (f->len - f->pos) / FACET_BYTES;
  if (n > most) n = most;
  if (n == 0 && most > 0) {
    // A read buffer too small for a facet (the fuzzing build's).
    if (read_bytes(f, one, FACET_BYTES) < FACET_BYTES) return 0;
    *data = one;
    return 1;
  }
  *data = f->buf + f->pos;
  f->pos += n * FACET_BYTES;
  return n;
}

vec facet_corner(const unsigned char* facet, int k) {
  const unsigned char* p = facet + 12 + 12 * k;  // after the normal
  return vec{load_f32(p, false), load_f32(p + 4, false), load_f32(p + 8, false)};
}

// Are the nine coordinates of a facet finite?  (A float is not when its
// exponent bits are all ones.)
bool finite_facet(const unsigned char* facet) {
  for (int i = 0; i < 9; i++) {
    if ((load_u32(facet + 12 + 4 * i, false) & 0x7f800000u) == 0x7f800000u) return false;
  }
  return true;
}

bool finite_corners(const vec c[3]) { return finite3(c[0]) && finite3(c[1]) && finite3(c[2]); }

// A dot for each multiple of 5000 in [from, to) (counts before a facet) or
// (from, to] (counts after it).
void dots_before(size_t from, size_t to) {
  for (size_t i = (from + 4999) / 5000; i < (to + 4999) / 5000; i++) std::fputc('.', stderr);
}
void dots_after(size_t from, size_t to) {
  for (size_t i = from / 5000; i < to / 5000; i++) std::fputc('.', stderr);
}

// The x extent of `count` facets, as measuring them one by one in order
// gives it (each piece measured in order, the pieces then in order).
void measure_binary_facets(stl_input* in, unsigned long long count, double* min_x, double* max_x) {
  std::vector<double> piece_min, piece_max;
  unsigned char one[FACET_BYTES];
  unsigned long long done = 0;
  while (done < count) {
    const unsigned char* data;
    size_t want = count - done < WINDOW_FACETS ? size_t(count - done) : WINDOW_FACETS;
    size_t n = next_facets(in, want, &data, one);
    if (n == 0) stl_error(in, "the file ends before its last facet");
    size_t pieces = (n + PIECE_FACETS - 1) / PIECE_FACETS;
    piece_min.assign(pieces, 9e9);
    piece_max.assign(pieces, -9e9);
    parallel_for(pieces, 1, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; k++) {
        double lo = 9e9, hi = -9e9;
        size_t end = (k + 1) * PIECE_FACETS < n ? (k + 1) * PIECE_FACETS : n;
        for (size_t i = k * PIECE_FACETS; i < end; i++) {
          if (!finite_facet(data + i * FACET_BYTES)) continue;
          for (int c = 0; c < 3; c++) {
            double x = load_f32(data + i * FACET_BYTES + 12 + 12 * c, false);
            if (x > hi) hi = x;
            if (lo > x) lo = x;
          }
        }
        piece_min[k] = lo;
        piece_max[k] = hi;
      }
    });
    for (size_t k = 0; k < pieces; k++) {
      if (piece_max[k] > *max_x) *max_x = piece_max[k];
      if (*min_x > piece_min[k]) *min_x = piece_min[k];
    }
    dots_before(size_t(done), size_t(done + n));
    done += n;
  }
}

// Makes the triangles of `count` facets, a window at a time; counts the
// facets left out.
void build_binary_facets(stl_input* in, size_t count, node_bins* bins, int& node_count, int& tri_count, tri*& head,
                         int& left_out) {
  node_batch batch;
  corner_array a;
  unsigned char one[FACET_BYTES];
  std::vector<size_t> kept;  // the facets each piece keeps, then those before it
  size_t done = 0;
  while (done < count) {
    const unsigned char* data;
    size_t n = next_facets(in, count - done < WINDOW_FACETS ? count - done : WINDOW_FACETS, &data, one);
    if (n == 0) stl_error(in, "the file ends before its last facet");
    const size_t pieces = (n + PIECE_FACETS - 1) / PIECE_FACETS;
    kept.assign(pieces + 1, 0);
    parallel_for(pieces, 1, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; k++) {
        size_t end = (k + 1) * PIECE_FACETS < n ? (k + 1) * PIECE_FACETS : n;
        for (size_t i = k * PIECE_FACETS; i < end; i++) kept[k + 1] += finite_facet(data + i * FACET_BYTES) ? 1 : 0;
      }
    });
    for (size_t k = 0; k < pieces; k++) kept[k + 1] += kept[k];
    a.resize(3 * kept[pieces]);
    left_out += int(n - kept[pieces]);
    parallel_for(pieces, 1, [&](size_t from, size_t to) {
      for (size_t k = from; k < to; k++) {
        size_t end = (k + 1) * PIECE_FACETS < n ? (k + 1) * PIECE_FACETS : n;
        size_t j = kept[k];
        for (size_t i = k * PIECE_FACETS; i < end; i++) {
          if (!finite_facet(data + i * FACET_BYTES)) continue;
          for (int c = 0; c < 3; c++) {
            vec p = facet_corner(data + i * FACET_BYTES, c);
            a.corners[3 * j + size_t(c)] = batch_corner{p, nullptr};
            a.groups[3 * j + size_t(c)] = corner_group(bins, p);
          }
          j++;
        }
      }
    });
    int before = tri_count;
    make_triangles(&batch, bins, node_count, &a, tri_count, head);
    dots_after(size_t(before), size_t(tri_count));
    done += n;
  }
}

// -------------------------------------------------------------- ASCII STL

bool is_word(const char* text, size_t length, const char* word) {
  return length == std::strlen(word) && std::memcmp(text, word, length) == 0;
}

void expect_word(stl_input* in, const char* word, int number) {
  const char* text;
  size_t length;
  if (!get_token(in, &text, &length)) stl_error(in, "the file ends inside ASCII facet %d", number);
  if (!is_word(text, length, word)) stl_error(in, "ASCII facet %d: \"%s\" expected", number, word);
}

double expect_number(stl_input* in, int number) {
  const char* text;
  size_t length;
  if (!get_token(in, &text, &length)) stl_error(in, "the file ends inside ASCII facet %d", number);
  const char* stop;
  double v = parse_double_prefix(text, text + length, &stop);
  if (stop != text + length) stl_error(in, "ASCII facet %d: a vertex coordinate is not a number", number);
  return v;
}

// Reads every facet of every solid, from the first solid's name line on;
// calls facet(corners) for each.
template <class Facet>
void read_ascii_facets(stl_input* in, Facet&& facet) {
  skip_line_end(in);  // "solid" and the name
  int number = 0;
  for (;;) {
    const char* text;
    size_t length;
    if (!get_token(in, &text, &length)) stl_error(in, "the file ends before \"endsolid\"");
    if (is_word(text, length, "endsolid")) {
      skip_line_end(in);  // the name
      if (!get_token(in, &text, &length)) return;
      if (!is_word(text, length, "solid")) stl_error(in, "text after \"endsolid\" that begins no other \"solid\"");
      skip_line_end(in);
      continue;
    }
    number++;
    if (!is_word(text, length, "facet")) stl_error(in, "ASCII facet %d: \"facet\" or \"endsolid\" expected", number);
    expect_word(in, "normal", number);
    for (int k = 0; k < 3; k++) {  // the normal is not kept
      if (!get_token(in, &text, &length)) stl_error(in, "the file ends inside ASCII facet %d", number);
    }
    expect_word(in, "outer", number);
    expect_word(in, "loop", number);
    vec c[3];
    for (int k = 0; k < 3; k++) {
      expect_word(in, "vertex", number);
      c[k].x = expect_number(in, number);
      c[k].y = expect_number(in, number);
      c[k].z = expect_number(in, number);
    }
    expect_word(in, "endloop", number);
    expect_word(in, "endfacet", number);
    facet(c);
  }
}

}  // namespace

tri* read_stl(const char* name) {
  stl_input in;
  in.name = name;
  if (!open_text_file(&in.file, name)) cannot_open_exit(name);
  std::fprintf(stderr, "Prescanning %s", name);

  // Binary or ASCII: the size decides, and for a pipe that means reading it
  // to its end.
  unsigned char head[HEADER_BYTES];
  size_t got = read_bytes(&in.file, head, HEADER_BYTES);
  unsigned long long size = 0;
  if (!text_file_size(&in.file, &size)) {
    read_into_memory(&in, head, got);
    size = in.bytes.size();
  }
  unsigned long long count = got == HEADER_BYTES ? load_u32(head + 80, false) : 0;
  bool binary = got == HEADER_BYTES && size == HEADER_BYTES + FACET_BYTES * count;
  bool ascii = !binary && got >= 5 && std::memcmp(head, "solid", 5) == 0;
  if (!binary && !ascii) {
    if (in.file.failed) stl_read_failed(&in);
    if (got < HEADER_BYTES) {
      stl_error(&in, "the file is neither binary STL (it is shorter than the 84-byte header) "
                     "nor ASCII STL (it does not begin with \"solid\")");
    }
    stl_error(&in, "the file is neither binary STL (its %llu facets need %llu bytes, it holds %llu) "
                   "nor ASCII STL (it does not begin with \"solid\")",
              count, HEADER_BYTES + FACET_BYTES * count, size);
  }

  // Prescan: the x extent of the corners.
  double min_x = 9e9, max_x = -9e9;  // the box update_minmax would build
  size_t facets = 0;
  if (binary) {
    measure_binary_facets(&in, count, &min_x, &max_x);
    facets = size_t(count);
  } else {
    restart(&in);
    read_ascii_facets(&in, [&](const vec c[3]) {
      for (int k = 0; k < 3 && finite_corners(c); k++) {
        if (c[k].x > max_x) max_x = c[k].x;
        if (min_x > c[k].x) min_x = c[k].x;
      }
      if (facets % 5000 == 0) std::fputc('.', stderr);
      facets++;
    });
  }
  if (in.file.failed) stl_read_failed(&in);
  close_text_file(&in.file);
  std::fputc('\n', stderr);

  // Building pass.
  node_bins bins;
  // A closed mesh of genus 0 has F / 2 + 2 nodes (Euler).
  init_node_bins(&bins, min_x, max_x, facets / 2 + 2);
  arena_reserve(facets * sizeof(read_tri) + (facets / 2 + 2) * sizeof(node));
  in.prescan = false;
  restart(&in);
  std::fprintf(stderr, "Opening file %s...", name);
  int tri_count = 0;
  int node_count = 0;
  int left_out = 0;
  tri* head_tri = nullptr;
  if (binary) {
    unsigned char skip[HEADER_BYTES];
    if (get_bytes(&in, skip, HEADER_BYTES) < HEADER_BYTES) stl_error(&in, "the file ends before its last facet");
    build_binary_facets(&in, facets, &bins, node_count, tri_count, head_tri, left_out);
  } else {
    // The facets are made a window at a time; their dots come as they are
    // read, before any message the text after them may cause.
    node_batch batch;
    corner_array a;
    size_t read = 0;
    read_ascii_facets(&in, [&](const vec c[3]) {
      if (!finite_corners(c)) {
        left_out++;
        return;
      }
      for (int k = 0; k < 3; k++) a.add(&bins, c[k]);
      if (++read % 5000 == 0) std::fputc('.', stderr);
      if (a.triangles() == WINDOW_FACETS) {
        make_triangles(&batch, &bins, node_count, &a, tri_count, head_tri);
        a.clear();
      }
    });
    make_triangles(&batch, &bins, node_count, &a, tri_count, head_tri);
  }
  free_node_bins(&bins);
  finish_reading(&in.file, name, tri_count);
  report_left_out(left_out);
  return head_tri;
}
