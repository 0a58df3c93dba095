// The corners of a window of triangles registered at once (node_batch.h).
//
// A lookup looks only at the nodes of its position's bin, so every bin is a
// registry of its own, and the index keeps its bins in groups
// (node_index.h).  Each group registers its corners one after the other in
// file order, exactly as add_to_nodes_list would: the same nodes match and
// the same corners make new nodes.  The groups are shared out in runs among
// the pool's threads; each run goes through the batch's group numbers and
// takes the corners of its own groups.  Only the numbers of the new nodes
// and their places in the global list depend on the order across groups;
// they follow the order of the corners that made them, which one pass in
// file order gives afterwards.
//
// A node that stands exactly at a corner's (finite) position is what every
// later lookup of that position returns: a newer node of that bin within
// tolerance of the position would have been within tolerance of this node
// when it was looked up, and so would never have been made.  Each group
// keeps a small table of positions with such answers, which answers most
// repeats of a corner without a lookup.
#include <cstring>

#include "node_batch.h"
#include "threads.h"

namespace {

#if TARVO_FUZZ
constexpr size_t NODE_ROOM = 1;  // every node an allocation of its own
#else
constexpr size_t NODE_ROOM = 64;  // node records a group takes from the arena at once
#endif
constexpr int SAMPLE_STEP = 4;  // every fourth corner counts for the shares of the work
constexpr size_t FEW_CORNERS = 8192;  // a batch this small is registered on one thread

bool same_bits(const vec& a, const vec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

size_t exact_slot_of(const vec& p) {
  uint64_t b[3];
  std::memcpy(b, &p, sizeof b);
  uint64_t h = b[0] * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ b[1]) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 31) ^ b[2]) * 0x94D049BB133111EBull;
  return size_t(h >> (64 - node_batch::EXACT_BITS));
}

node* take_node(node_batch::group* g) {
  if (g->room_left == 0) {
    g->room = static_cast<node*>(arena_alloc_locked(NODE_ROOM * sizeof(node)));
    g->room_left = NODE_ROOM;
  }
  g->room_left--;
  return g->room++;
}

// The node of corner c, in group g, registered after every earlier corner
// of its group.
void register_corner(node_batch::group* g, const node_bins* bins, batch_corner* c, uint8_t* made, node** resolved) {
  if (resolved && *resolved) {
    c->n = *resolved;
    return;
  }
  const vec& p = c->pos;
  if (g->exact.empty()) g->exact.assign(size_t(1) << node_batch::EXACT_BITS, node_batch::exact_slot{vec{0, 0, 0}, nullptr});
  node_batch::exact_slot& x = g->exact[exact_slot_of(p)];
  if (x.n && same_bits(x.pos, p)) {
    c->n = x.n;
    if (resolved) *resolved = x.n;
    return;
  }
  int bin = node_bin_of(bins, p.x);
  node* n = find_in_node_index(bins->index, bin, p);
  bool exact;
  if (n) {
    exact = n->loc.x == p.x && n->loc.y == p.y && n->loc.z == p.z;
  } else {
    n = take_node(g);
    n->loc = p;
    insert_into_node_index(bins->index, bin, n);
    exact = finite3(p);
    *made = 1;
  }
  if (exact) {
    x = node_batch::exact_slot{p, n};
    if (resolved) *resolved = n;
  }
  c->n = n;
}

// Calls each(i) for every i below n, in order, whose group[i] lies in
// [lo, hi): sixteen group numbers are compared at once, since the corners
// of a run's groups are often few among many.
template <class Each>
void for_each_in_groups(const uint8_t* group, size_t n, size_t lo, size_t hi, Each&& each) {
  typedef uint8_t bytes16 __attribute__((vector_size(16)));
  if (hi - lo >= 256) {
    for (size_t i = 0; i < n; i++) each(i);
    return;
  }
  const bytes16 low = bytes16{} + uint8_t(lo);
  const bytes16 width = bytes16{} + uint8_t(hi - lo);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    bytes16 g;
    std::memcpy(&g, group + i, 16);
    bytes16 in = reinterpret_cast<bytes16>((g - low) < width);
    uint64_t lanes[2];
    std::memcpy(lanes, &in, 16);
    for (int half = 0; half < 2; half++) {
      // (a lane in range is 0xff: its lowest bit stands for it)
      for (uint64_t m = lanes[half] & 0x0101010101010101ull; m != 0; m &= m - 1) {
        each(i + size_t(8 * half + __builtin_ctzll(m) / 8));
      }
    }
  }
  for (; i < n; i++) {
    if (group[i] >= lo && group[i] < hi) each(i);
  }
}

// Cuts the groups into `runs` runs of about the same number of corners.
void share_out(node_batch* b, const corner_span* spans, size_t count, size_t runs) {
  size_t weight[NODE_GROUPS] = {};
  size_t total = 0;
  for (size_t s = 0; s < count; s++) {
    for (size_t i = 0; i < spans[s].count; i += SAMPLE_STEP) weight[spans[s].groups[i]]++;
  }
  for (size_t w : weight) total += w;
  b->ranges.assign(1, 0);
  size_t sum = 0;
  for (int g = 0; g < NODE_GROUPS; g++) {
    sum += weight[g];
    // Close a run once it has its share (the last run takes the rest).
    if (b->ranges.size() < runs && sum * runs >= total * b->ranges.size()) b->ranges.push_back(size_t(g) + 1);
  }
  if (b->ranges.back() != NODE_GROUPS) b->ranges.push_back(NODE_GROUPS);
}

}  // namespace

void register_corners(node_batch* b, node_bins* bins, int& next_index, const corner_span* spans, size_t count,
                      const std::function<void(size_t)>& each_span) {
  size_t corners = 0;
  for (size_t s = 0; s < count; s++) corners += spans[s].count;
  share_out(b, spans, count, corners < FEW_CORNERS ? 1 : size_t(thread_count()));
  const size_t runs = b->ranges.size() - 1;
  parallel_for(runs, 1, [&](size_t from, size_t to) {
    for (size_t r = from; r < to; r++) {
      size_t lo = b->ranges[r], hi = b->ranges[r + 1];
      if (lo == hi) continue;
      for (size_t s = 0; s < count; s++) {
        if (size_t(spans[s].high) < lo || size_t(spans[s].low) >= hi) continue;
        const uint8_t* group = spans[s].groups;
        batch_corner* c = spans[s].corners;
        uint8_t* made = spans[s].made;
        const uint32_t* vertex = spans[s].vertex;
        for_each_in_groups(group, spans[s].count, lo, hi, [&](size_t i) {
          node** resolved = vertex ? &b->resolved[vertex[i]] : nullptr;
          register_corner(&b->groups[group[i]], bins, &c[i], &made[i], resolved);
        });
      }
    }
  });

  // The new nodes' numbers and places in the list, in the order of the
  // corners that made them: counted span by span, then numbered on the
  // threads, each span's together with the caller's work on it.
  b->first_number.resize(count);
  b->node_before.resize(count);
  const int first = next_index;
  node* before = node_head;
  for (size_t s = 0; s < count; s++) {
    b->first_number[s] = next_index;
    b->node_before[s] = before;
    const uint8_t* made = spans[s].made;
    size_t last = spans[s].count;
    for (size_t i = 0; i < spans[s].count; i++) {
      if (made[i]) {
        next_index++;
        last = i;
      }
    }
    if (last < spans[s].count) before = spans[s].corners[last].n;
  }
  node_head = before;
  parallel_for(count, corners < FEW_CORNERS ? count : 1, [&](size_t from, size_t to) {
    for (size_t s = from; s < to; s++) {
      int number = b->first_number[s];
      node* older = b->node_before[s];
      for (size_t i = 0; i < spans[s].count; i++) {
        if (!spans[s].made[i]) continue;
        node* n = spans[s].corners[i].n;
        n->index = number++;
        n->next = older;
        older = n;
      }
      each_span(s);
    }
  });

#if TARVO_FUZZ
  int limit = first;
  for (size_t s = 0; s < count; s++) {
    for (size_t i = 0; i < spans[s].count; i++) {
      const batch_corner& c = spans[s].corners[i];
      check_node_lookup_before(bins, c.pos, spans[s].made[i] ? nullptr : c.n, limit);
      if (spans[s].made[i]) limit++;
    }
  }
#else
  (void)first;
#endif
}

void cut_into_spans(corner_array* a) {
  a->spans.clear();
  const size_t n = a->count;
  for (size_t at = 0; at < n; at += 3 * SPAN_TRIANGLES) {
    size_t count = n - at < 3 * SPAN_TRIANGLES ? n - at : 3 * SPAN_TRIANGLES;
    int low = NODE_GROUPS, high = -1;
    for (size_t i = at; i < at + count; i++) {
      if (a->groups[i] < low) low = a->groups[i];
      if (a->groups[i] > high) high = a->groups[i];
    }
    a->spans.push_back(corner_span{&a->corners[at], &a->groups[at], &a->made[at], count, low, high});
  }
}

void make_triangles(node_batch* b, node_bins* bins, int& node_count, corner_array* a, int& tri_count, tri*& head) {
  const size_t count = a->triangles();
  if (count == 0) return;
  cut_into_spans(a);
  read_tri* tris = new_tris(count);
  const int base = tri_count;
  tri* before = head;
  register_corners(b, bins, node_count, a->spans.data(), a->spans.size(), [&](size_t s) {
    const size_t first = s * SPAN_TRIANGLES;
    const batch_corner* c = a->spans[s].corners;
    for (size_t j = 0; j < a->spans[s].count / 3; j++) {
      size_t i = first + j;
      tri* t = &tris[i];
      t->index = base + int(i);
      for (int k = 0; k < 3; k++) t->nodes[k] = c[3 * j + k].n;
      t->next = i == 0 ? before : &tris[i - 1];
    }
  });
#if TARVO_CONN
  attach_corners(tris, count);
#endif
  head = &tris[count - 1];
  tri_count += int(count);
}

namespace {

constexpr size_t CORNER_PIECE = 4096;  // corners a thread takes at once

size_t vertex_of(const numbered_corners* c, size_t i) { return c->vertex[(i / 3) * c->stride + i % 3]; }

}  // namespace

size_t take_resolved_corners(numbered_corners* c, const node_bins* bins) {
  const size_t corners = c->count;
  if (c->corner_node.size() < corners) c->corner_node.resize(corners);
  const size_t pieces = (corners + CORNER_PIECE - 1) / CORNER_PIECE;
  const size_t chunk = corners < CORNER_PIECE ? pieces : 1;
  c->piece_open.assign(pieces + 1, 0);
  parallel_for(pieces, chunk, [&](size_t from, size_t to) {
    for (size_t piece = from; piece < to; piece++) {
      size_t end = std::min(corners, (piece + 1) * CORNER_PIECE);
      size_t open = 0;
      for (size_t i = piece * CORNER_PIECE; i < end; i++) {
        node* n = c->resolved[vertex_of(c, i)];
        c->corner_node[i] = n;
        open += n ? 0 : 1;
      }
      c->piece_open[piece + 1] = open;
    }
  });
  for (size_t piece = 0; piece < pieces; piece++) c->piece_open[piece + 1] += c->piece_open[piece];
  const size_t open = c->piece_open[pieces];
  corner_array& a = c->open;
  a.resize(open);
  if (c->open_vertex.size() < open) {
    c->open_vertex.resize(open);
    c->open_at.resize(open);
  }
  parallel_for(pieces, chunk, [&](size_t from, size_t to) {
    for (size_t piece = from; piece < to; piece++) {
      size_t end = std::min(corners, (piece + 1) * CORNER_PIECE);
      size_t j = c->piece_open[piece];
      for (size_t i = piece * CORNER_PIECE; i < end; i++) {
        if (c->corner_node[i]) continue;
        uint32_t v = uint32_t(vertex_of(c, i));
        const vec& p = c->positions[v];
        a.corners[j] = batch_corner{p, nullptr};
        a.groups[j] = corner_group(bins, p);
        c->open_vertex[j] = v;
        c->open_at[j] = uint32_t(i);
        j++;
      }
    }
  });
  return open;
}

void register_open_corners(numbered_corners* c, node_batch* b, node_bins* bins, int& node_count) {
  corner_array& a = c->open;
  const size_t open = a.count;
  if (open > 0) {
    cut_into_spans(&a);
    for (size_t s = 0; s < a.spans.size(); s++) a.spans[s].vertex = &c->open_vertex[s * 3 * SPAN_TRIANGLES];
    b->resolved = c->resolved;
    register_corners(b, bins, node_count, a.spans.data(), a.spans.size(), [&](size_t s) {
      const corner_span& span = a.spans[s];
      const uint32_t* at = &c->open_at[s * 3 * SPAN_TRIANGLES];
      for (size_t j = 0; j < span.count; j++) c->corner_node[at[j]] = span.corners[j].n;
    });
  }
#if TARVO_FUZZ
  // The corners whose vertex had a node already took no lookup: each is
  // checked against the node list as it stood at that corner.
  int limit = node_count;
  for (size_t j = 0; j < open; j++) limit -= a.made[j];
  for (size_t i = 0, j = 0; i < c->count; i++) {
    if (j < open && c->open_at[j] == i) {
      limit += a.made[j++];
      continue;
    }
    check_node_lookup_before(bins, c->positions[vertex_of(c, i)], c->corner_node[i], limit);
  }
#endif
}

#if TARVO_CONN
void attach_corners(read_tri* tris, size_t count) {
  for (size_t i = 0; i < count; i++) {
    tri* t = &tris[i];
    for (int k = 0; k < 3; k++) add_conn_tri(t->nodes[k], t, k);
  }
}
#endif
