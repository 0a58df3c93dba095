// The STL reader: binary STL (an 80-byte header, a 32-bit facet count and
// 50-byte little-endian facets) and ASCII STL ("solid" ... "facet normal" ...
// "outer loop", three "vertex x y z", "endloop", "endfacet" ... "endsolid").
// A file is binary when its size is 84 + 50 x its count (some binary files
// begin with "solid" too), else ASCII when it begins with "solid".
//
// STL repeats every corner in each facet that uses it.  The corners are
// merged into shared nodes through the node registry as RAW corners are: a
// prescan measures the x extent for the node bins, then a building pass
// registers the corners of every facet.  Facet normals are not kept (they
// are often zero or stale).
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
#include "inout.h"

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
  std::fprintf(stderr, "ERROR (read_stl): ");
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fprintf(stderr, "\nQuitting.");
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

constexpr size_t BATCH = 256;  // facets read at once

// Reads up to `facets` facets, a batch at a time; calls batch(corners, n)
// with the corners of each batch's n facets.  Returns how many it read.
template <class Batch>
unsigned long long read_binary_facets(stl_input* in, unsigned long long facets, Batch&& batch) {
  std::vector<unsigned char> buf(BATCH * FACET_BYTES);
  std::vector<vec> corners(3 * BATCH);
  unsigned long long done = 0;
  while (done < facets) {
    size_t want = facets - done < BATCH ? size_t(facets - done) : BATCH;
    size_t got = get_bytes(in, buf.data(), want * FACET_BYTES) / FACET_BYTES;
    for (size_t i = 0; i < got; i++) {
      const unsigned char* p = buf.data() + i * FACET_BYTES + 12;  // after the normal
      for (int k = 0; k < 3; k++, p += 12) {
        corners[3 * i + k] = vec{load_f32(p, false), load_f32(p + 4, false), load_f32(p + 8, false)};
      }
    }
    batch(corners.data(), got);
    done += got;
    if (got < want) break;
  }
  return done;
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

// ---------------------------------------------------------- corner merging

// Most corners of an STL file repeat, bit for bit, a corner of a facet read
// shortly before.  Once a lookup of a finite position P has returned a node
// standing exactly at P, every later lookup of P returns that node: a newer
// node of P's bin within tolerance of P would have been within tolerance of
// that node when it was looked up, and so would never have been made.  A
// small table of such positions answers most lookups without the registry.
struct corner_cache {
  struct slot {
    vec pos;
    node* n;
  };
  static constexpr int BITS = 11;
  std::vector<slot> slots = std::vector<slot>(size_t(1) << BITS, slot{vec{0, 0, 0}, nullptr});
};

size_t cache_slot(const vec& p) {
  uint64_t b[3];
  std::memcpy(b, &p, sizeof b);
  uint64_t h = b[0] * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ b[1]) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31) ^ b[2]) * 0x94D049BB133111EBull;
  return size_t(h >> (64 - corner_cache::BITS));
}

bool is_cached(const corner_cache* cache, const vec& p) {
  const corner_cache::slot& s = cache->slots[cache_slot(p)];
  return s.n && std::memcmp(&s.pos, &p, sizeof p) == 0;
}

node* corner_node(corner_cache* cache, tri* t, int corner, const vec& p, int& node_count, node_bins* bins) {
  corner_cache::slot& s = cache->slots[cache_slot(p)];
  if (s.n && std::memcmp(&s.pos, &p, sizeof p) == 0) {
#if TARVO_FUZZ
    check_node_lookup(bins, p, s.n);
#endif
#if TARVO_CONN
    add_conn_tri(s.n, t, corner);
#endif
    return s.n;
  }
  node* n = add_to_nodes_list(t, node_count, corner, p, bins);
  bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  if (finite && n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z) s = corner_cache::slot{p, n};
  return n;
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
  auto measure = [&](const vec c[3]) {
    for (int k = 0; k < 3; k++) {
      if (c[k].x > max_x) max_x = c[k].x;
      if (min_x > c[k].x) min_x = c[k].x;
    }
    if (facets % 5000 == 0) std::fputc('.', stderr);
    facets++;
  };
  if (binary) {
    auto measure_all = [&](const vec* c, size_t n) {
      for (size_t i = 0; i < n; i++) measure(c + 3 * i);
    };
    if (read_binary_facets(&in, count, measure_all) < count) stl_error(&in, "the file ends before its last facet");
  } else {
    restart(&in);
    read_ascii_facets(&in, measure);
  }
  if (in.file.failed) stl_read_failed(&in);
  close_text_file(&in.file);
  std::fputc('\n', stderr);

  // Building pass.
  node_bins bins;
  // A closed mesh of genus 0 has F / 2 + 2 nodes (Euler).
  init_node_bins(&bins, min_x, max_x, facets / 2 + 2);
  corner_cache cache;
  in.prescan = false;
  restart(&in);
  std::fprintf(stderr, "Opening file %s...", name);
  int tri_count = 0;
  int node_count = 0;
  tri* head_tri = nullptr;
  auto build = [&](const vec c[3]) {
    tri* t = new_tri();
    t->index = tri_count++;
    for (int k = 0; k < 3; k++) t->nodes[k] = corner_node(&cache, t, k, c[k], node_count, &bins);
    t->next = head_tri;
    head_tri = t;
    if (tri_count % 5000 == 0) std::fputc('.', stderr);
  };
  if (binary) {
    unsigned char skip[HEADER_BYTES];
    // The registry's index is a large table: its first look at each
    // position is started some facets early, so that its wait overlaps
    // with the work on the facets before.
    constexpr size_t AHEAD = 8;
    auto build_all = [&](const vec* c, size_t n) {
      auto prefetch = [&](const vec& p) {
        if (!is_cached(&cache, p)) prefetch_node_lookup(&bins, p);
      };
      for (size_t i = 0; i < n && i < AHEAD; i++) {
        for (int k = 0; k < 3; k++) prefetch(c[3 * i + k]);
      }
      for (size_t i = 0; i < n; i++) {
        if (i + AHEAD < n) {
          for (int k = 0; k < 3; k++) prefetch(c[3 * (i + AHEAD) + k]);
        }
        build(c + 3 * i);
      }
    };
    if (get_bytes(&in, skip, HEADER_BYTES) < HEADER_BYTES || read_binary_facets(&in, facets, build_all) < facets) {
      stl_error(&in, "the file ends before its last facet");
    }
  } else {
    read_ascii_facets(&in, build);
  }
  free_node_bins(&bins);
  finish_reading(&in.file, name, tri_count);
  return head_tri;
}
