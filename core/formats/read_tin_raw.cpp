// The RAW and TIN readers: a prescan that measures the x extent for the node
// bins, then a building pass that registers the corners as shared nodes.
//
// A record starts with one character: "#" makes it a comment; in RAW mode
// the character belongs to the record; in TIN mode it must be "t" (or, in
// the building pass, "n" for the normals of the next triangle).  Then up to
// nine numbers follow, white space and line feeds between them; the first
// token that is not a number ends the record.  Nine numbers make a record.
// After a record the prescan skips the rest of its line; the building pass
// skips the line feeds after an accepted record and goes on right after the
// last token of a dropped one.
//
// Both passes read the file in windows whose blocks are parsed on the
// pool's threads (text_blocks.h).  The building pass then registers each
// window's corners at once (node_batch.h) and fills in its triangles on the
// threads.  A record longer than a window is read with the text_file calls.
#include <cstdio>
#include <cstring>
#include <vector>

#include "formats.h"
#include "mesh.h"
#include "node_batch.h"
#include "text.h"
#include "text_blocks.h"

namespace {

// Windows of 4 MiB: a window's records take about as much memory again.
constexpr size_t WINDOW_BYTES = size_t(4) << 20;

void open_or_exit(text_file* f, const char* name) {
  set_text_file_buffer(f, WINDOW_BYTES);
  if (!open_text_file(f, name)) cannot_open_exit(name);
}

// Reads up to nine numbers with the text_file calls; returns how many.  The
// token that ends the record early (not a number) is consumed.  With
// x_only, only the x values (numbers 0, 3 and 6) are converted: the prescan
// needs no others.
int read_numbers(text_file* f, double v[9], bool x_only) {
  int n = 0;
  while (n < 9 && read_number(f, &v[n], !x_only || n % 3 == 0) == TOKEN_NUMBER) n++;
  return n;
}

// The same in a window: returns where the record's tokens end (after the
// one that ended it early), or RECORD_CUT; *count gets how many numbers.
size_t scan_numbers(const text_window& w, size_t q, double v[9], bool x_only, int* count) {
  int n = 0;
  while (n < 9) {
    q = skip_space_at(w, q);
    if (q == RECORD_CUT) return RECORD_CUT;
    if (q == w.size) break;  // the end of the file
    const char* text = reinterpret_cast<const char*>(w.data);
    bool number = starts_number(text[q]);
    if (number && (!x_only || n % 3 == 0)) {
      const char* stop;
      v[n] = parse_double_prefix(text + q, text + w.size, &stop);
      q = size_t(stop - text);
    }
    q = token_end_at(w, q);
    if (q == RECORD_CUT) return RECORD_CUT;
    if (!number) break;
    n++;
  }
  *count = n;
  return q;
}

// ------------------------------------------------------------- prescan

// The x values of accepted records: the first few of a block one by one (a
// block's records may be taken from any of them on), the rest as an extent.
struct prescan_records {
  using mark_type = size_t;
  size_t count = 0;
  double first[TEXT_SYNC_POINTS][3];
  double min_x = 9e9, max_x = -9e9;
  void clear() {
    count = 0;
    min_x = 9e9;
    max_x = -9e9;
  }
  size_t mark() const { return count; }
  void add(const double x[3]) {
    if (count < TEXT_SYNC_POINTS) {
      std::memcpy(first[count], x, sizeof first[count]);
    } else {
      for (int k = 0; k < 3; k++) {
        if (x[k] > max_x) max_x = x[k];
        if (min_x > x[k]) min_x = x[k];
      }
    }
    count++;
  }
};

size_t parse_prescan_record(const text_window& w, size_t p, prescan_records& out, bool tin) {
  int c = w.data[p];
  if (c == '#' || (tin && c != 't')) return skip_rest_of_line_at(w, p);
  double v[9];
  int n;
  size_t q = scan_numbers(w, tin ? p + 1 : p, v, true, &n);
  if (q == RECORD_CUT) return RECORD_CUT;
  q = skip_line_at(w, q);
  if (q == RECORD_CUT) return RECORD_CUT;
  if (n == 9) {
    double x[3] = {v[0], v[3], v[6]};
    out.add(x);
  }
  return q;
}

void prescan_one_record(text_file* f, prescan_records& out, bool tin) {
  int c = read_char(f);
  if (c == END_OF_FILE) return;
  if (c == '#' || (tin && c != 't')) {
    skip_rest_of_line(f, c);
    return;
  }
  if (!tin) unread_char(f);
  double v[9];
  if (read_numbers(f, v, true) == 9) {
    double x[3] = {v[0], v[3], v[6]};
    out.add(x);
  }
  skip_line(f);
}

// ------------------------------------------------------- building pass

// The accepted records: the corners of each triangle record (with their
// bins, for the registration), the numbers of each normal record, and (for
// TIN's pending normals) which record was which.
struct tin_records {
  struct mark_type {
    size_t records, corners, normals;
  };
  std::vector<batch_corner> corners;  // three per triangle
  std::vector<uint8_t> groups;        // each corner's group of bins
  std::vector<uint8_t> made;          // set when the corner makes its node
  std::vector<vec> normals;           // three per normal record
  std::vector<uint8_t> is_normal;
  int low_group = NODE_GROUPS, high_group = -1;  // of all the corners
  void clear() {
    corners.clear();
    groups.clear();
    made.clear();
    low_group = NODE_GROUPS;
    high_group = -1;
    normals.clear();
    is_normal.clear();
  }
  mark_type mark() const { return mark_type{is_normal.size(), corners.size(), normals.size()}; }
  void add(bool normal, const double v[9], const node_bins* bins) {
    if (normal) {
      for (int k = 0; k < 3; k++) normals.push_back(vec{v[3 * k], v[3 * k + 1], v[3 * k + 2]});
    } else {
      for (int k = 0; k < 3; k++) {
        vec p{v[3 * k], v[3 * k + 1], v[3 * k + 2]};
        uint8_t g = corner_group(bins, p);
        corners.push_back(batch_corner{p, nullptr});
        groups.push_back(g);
        made.push_back(0);
        if (g < low_group) low_group = g;
        if (g > high_group) high_group = g;
      }
    }
    is_normal.push_back(normal);
  }
};

size_t parse_building_record(const text_window& w, size_t p, tin_records& out, bool tin, const node_bins* bins) {
  int c = w.data[p];
  if (c == '#' || (tin && c != 't' && c != 'n')) return skip_rest_of_line_at(w, p);
  double v[9];
  int n;
  size_t q = scan_numbers(w, tin ? p + 1 : p, v, false, &n);
  if (q == RECORD_CUT || n < 9) return q;  // dropped: go on after its last token
  q = skip_line_feeds_at(w, q);
  if (q == RECORD_CUT) return RECORD_CUT;
  out.add(tin && c == 'n', v, bins);
  return q;
}

void build_one_record(text_file* f, tin_records& out, bool tin, const node_bins* bins) {
  int c = read_char(f);
  if (c == END_OF_FILE) return;
  if (c == '#' || (tin && c != 't' && c != 'n')) {
    skip_rest_of_line(f, c);
    return;
  }
  if (!tin) unread_char(f);
  double v[9];
  if (read_numbers(f, v, false) < 9) return;
  out.add(tin && c == 'n', v, bins);
  skip_line_feeds(f);
}

// What the building pass keeps from window to window.
struct building_pass {
  bool tin;
  node_bins* bins;
  node_batch batch;
  int tri_count = 0;
  int node_count = 0;
  tri* head = nullptr;
  vec carried[3];        // normals pending from an earlier window
  bool carrying = false;
  const vec* still_pending = nullptr;  // at the end of the window
  // Scratch of one window.
  std::vector<corner_span> spans;
  std::vector<size_t> first;            // each span's first triangle
  std::vector<const vec*> normal_from;  // each triangle's pending normals, or null
};

// Makes the triangles of one window's records.
void build_triangles(building_pass* b, const std::vector<text_piece<tin_records>>& pieces) {
  b->spans.clear();
  b->first.clear();
  size_t count = 0;
  for (const text_piece<tin_records>& piece : pieces) {
    tin_records& r = *piece.out;
    size_t n = r.corners.size() - piece.from.corners;
    if (n == 0) continue;
    size_t at = piece.from.corners;
    b->spans.push_back(
        corner_span{r.corners.data() + at, r.groups.data() + at, r.made.data() + at, n, r.low_group, r.high_group});
    b->first.push_back(count);
    count += n / 3;
  }
  // The triangles each pending normal record goes to, and the dots: one
  // after every accepted record that leaves the count at a multiple of 5000.
  int dots = 0;
  bool any_normals = false;
  if (b->tin) {
    b->normal_from.assign(count, nullptr);
    const vec* pending = b->carrying ? b->carried : nullptr;
    size_t t = 0;
    for (const text_piece<tin_records>& piece : pieces) {
      const tin_records& r = *piece.out;
      size_t normal = piece.from.normals;
      for (size_t i = piece.from.records; i < r.is_normal.size(); i++) {
        if (r.is_normal[i]) {
          pending = &r.normals[normal];
          normal += 3;
        } else {
          b->normal_from[t++] = pending;
          any_normals = any_normals || pending;
          pending = nullptr;
        }
        if ((b->tri_count + int(t)) % 5000 == 0) dots++;
      }
    }
    b->still_pending = pending;
  } else {
    for (size_t t = 1; t <= count; t++) dots += (b->tri_count + int(t)) % 5000 == 0;
  }

  if (count > 0) {
    read_tri* tris = new_tris(count);
    if (any_normals) {
      for (size_t i = 0; i < count; i++) {
        if (b->normal_from[i]) tris[i].normal = static_cast<vec*>(arena_alloc(3 * sizeof(vec)));
      }
    }
    // The triangles of each span filled in as soon as its nodes are.
    const int base = b->tri_count;
    tri* before = b->head;
    register_corners(&b->batch, b->bins, b->node_count, b->spans.data(), b->spans.size(), [&](size_t s) {
      const batch_corner* c = b->spans[s].corners;
      for (size_t j = 0; j < b->spans[s].count / 3; j++) {
        size_t i = b->first[s] + j;
        tri* t = &tris[i];
        t->index = base + int(i);
        for (int k = 0; k < 3; k++) t->nodes[k] = c[3 * j + k].n;
        if (any_normals) {
          if (const vec* nv = b->normal_from[i]) {
            for (int k = 0; k < 3; k++) t->normal[k] = nv[k];
            t->has_normals = 1;
          }
        }
        t->next = i == 0 ? before : &tris[i - 1];
      }
    });
#if TARVO_CONN
    attach_corners(tris, count);
#endif
    b->head = &tris[count - 1];
    b->tri_count += int(count);
  }
  // Normals still pending go on to the next window (only now: the
  // triangles above may have taken the carried ones).
  if (b->tin) {
    const vec* pending = b->still_pending;
    if (pending && pending != b->carried) std::memcpy(b->carried, pending, sizeof b->carried);
    b->carrying = pending != nullptr;
  }
  for (int i = 0; i < dots; i++) std::fputc('.', stderr);
}

}  // namespace

tri* read_tin_raw(const char* name, int tin_mode) {
  const bool tin = tin_mode != 0;
  text_file f;

  // Prescan: the x extent of the accepted records.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Prescanning %s", name);
  double min_x = 9e9, max_x = -9e9;  // the box update_minmax would build
  size_t records = 0;
  read_text_blocks<prescan_records>(
      &f, [tin](const text_window& w, size_t p, prescan_records& out) { return parse_prescan_record(w, p, out, tin); },
      [tin](text_file* file, prescan_records& out) { prescan_one_record(file, out, tin); },
      [&](const std::vector<text_piece<prescan_records>>& pieces) {
        for (const text_piece<prescan_records>& piece : pieces) {
          const prescan_records& r = *piece.out;
          for (size_t i = piece.from; i < r.count && i < size_t(TEXT_SYNC_POINTS); i++) {
            for (int k = 0; k < 3; k++) {
              if (r.first[i][k] > max_x) max_x = r.first[i][k];
              if (min_x > r.first[i][k]) min_x = r.first[i][k];
            }
          }
          if (r.max_x > max_x) max_x = r.max_x;
          if (min_x > r.min_x) min_x = r.min_x;
          // A dot before each record whose number is a multiple of 5000.
          size_t n = r.count - piece.from;
          size_t dots = (records + n + 4999) / 5000 - (records + 4999) / 5000;
          for (size_t i = 0; i < dots; i++) std::fputc('.', stderr);
          records += n;
        }
      });
  std::fputc('\n', stderr);
  bool failed = f.failed;
  close_text_file(&f);
  if (failed) read_error_exit(name);

  node_bins bins;
  init_node_bins(&bins, min_x, max_x, records / 2 + 2);

  // The records of a closed mesh with as many triangles as the prescan
  // counted.
  arena_reserve(records * sizeof(read_tri) + (records / 2 + 2) * sizeof(node));

  // Building pass.
  open_or_exit(&f, name);
  std::fprintf(stderr, "Opening file %s...", name);
  building_pass b;
  b.tin = tin;
  b.bins = &bins;
  read_text_blocks<tin_records>(
      &f,
      [&bins, tin](const text_window& w, size_t p, tin_records& out) {
        return parse_building_record(w, p, out, tin, &bins);
      },
      [&bins, tin](text_file* file, tin_records& out) { build_one_record(file, out, tin, &bins); },
      [&](const std::vector<text_piece<tin_records>>& pieces) { build_triangles(&b, pieces); });
  free_node_bins(&bins);
  finish_reading(&f, name, b.tri_count);
  return b.head;
}
