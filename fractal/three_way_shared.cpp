// A three-way level (Method 2) built by the threads together.  Every node
// this pass makes draws exactly three numbers (a displaced centre, a
// displaced or straight midpoint), so a node's place in the random
// sequence is three times its number, and its number is a prefix sum: the
// nodes the triangles before it make, then its own in order (centre first,
// then the midpoints of its edges 0, 1, 2).  The generator skips ahead to
// each triangle's first draw.  In the same way the new triangles' keys are
// prefix sums (a copy for an unmarked triangle, a pair per edge whose pair
// it makes for a marked one), and the new list holds the groups from the
// last place back, each pair as X then Y, the last edge's pair first.
//
// Each thread makes the centres, midpoints and pairs of its triangles; in a
// second round the later side of every edge between two marked triangles
// puts its centre into the pair the earlier side made, and every centre's
// pairs are linked around it.  The result is the walk's to the last bit.
//
// It takes lists in which no triangle has a corner twice and every marked
// neighbour that counts across an edge counts back across the same edge;
// anything else goes to the walk (three_way.cpp).
#include <atomic>
#include <vector>

#include "detailutil.h"
#include "three_way_pairs.h"

namespace {

constexpr size_t SHARE = 2048;

// Per triangle of the input: bit i, edge i's pair is made here; bit 3 + i,
// so is a midpoint for it.
constexpr unsigned char PAIR = 1, MIDPOINT = 8;

struct hex_level {
  int level;
  std::vector<tri*> by_key;
  std::vector<unsigned char> plan;
  std::vector<int> first_node;  // per place: number of its first node
  std::vector<int> first_tri;   // per place: key of its first new triangle
  size_t count = 0;
  int first = 0;  // number of the level's first node
  uint32_t start_state = 0;
};

int pairs_of(unsigned char plan) { return (plan & 1) + (plan >> 1 & 1) + (plan >> 2 & 1); }
int midpoints_of(unsigned char plan) { return (plan >> 3 & 1) + (plan >> 4 & 1) + (plan >> 5 & 1); }

struct share_count {
  size_t nodes = 0, tris = 0;
};

// Plans a triangle, or returns false when the list is not one taken here.
bool plan_triangle(hex_level& lv, size_t k, share_count& c) {
  const tri* t = lv.by_key[k];
  if (t->nodes[0] == t->nodes[1] || t->nodes[1] == t->nodes[2] || t->nodes[0] == t->nodes[2]) return false;
  if (split_mark(t) != 1) {
    lv.plan[k] = 0;
    c.tris += 1;
    return true;
  }
  unsigned char plan = 0;
  for (int i = 0; i < 3; i++) {
    const tri* n = adj_links(t)[i];
    int s = neighbour_edge(t, i, n);
    if (s < 0) {
      plan |= (PAIR | MIDPOINT) << i;
      continue;
    }
    int key = tri_key(n);
    if (key < 0 || static_cast<size_t>(key) >= lv.count || lv.by_key[size_t(key)] != n) return false;
    if (neighbour_edge(n, s, t) != i) return false;
    if (static_cast<size_t>(key) > k) plan |= PAIR << i;
  }
  lv.plan[k] = plan;
  c.nodes += 1 + size_t(midpoints_of(plan));
  c.tris += 2 * size_t(pairs_of(plan));
  return true;
}

tri* fresh_tri(size_t key) {
  tri* x = pass_tri(key);
  clear_record(x, true);
  set_tri_key(x, static_cast<int>(key));
  return x;
}

// The centre, midpoints and triangles of the triangle at place k.
void build_group(const hex_level& lv, size_t k) {
  tri* t = lv.by_key[k];
  size_t key = size_t(lv.first_tri[k]);
  unsigned char plan = lv.plan[k];
  if (split_mark(t) != 1) {
    tri* c = fresh_tri(key);
    for (int v = 0; v < 3; v++) {
      c->nodes[v] = t->nodes[v];
      adj_links(c)[v] = adj_links(t)[v] ? released_neighbour() : nullptr;
    }
    return;
  }
  int id = lv.first_node[k];
  uint32_t rs = rand_skip(lv.start_state, 3 * uint64_t(id - lv.first));
  fill_made_node(id, lv.first, center_point_at(lv.level, t->nodes[0], t->nodes[1], t->nodes[2], rs));
  node* centre = made_node(id++);
  tri* last_y = nullptr;  // the pair made before, which follows the next one in the list
  for (int i = 0; i < 3; i++) {
    if (!(plan & (PAIR << i))) continue;
    node* pi = t->nodes[i];
    node* pj = t->nodes[(i + 1) % 3];
    node* pk = t->nodes[(i + 2) % 3];
    tri* x = fresh_tri(key++);
    tri* y = fresh_tri(key++);
    x->nodes[1] = centre;
    x->nodes[2] = pi;
    y->nodes[1] = pj;
    y->nodes[2] = centre;
    adj_links(x)[0] = y;
    adj_links(y)[2] = x;
    x->next = y;
    y->next = last_y ? pass_tri(size_t(tri_key(last_y)) - 1) : nullptr;
    last_y = y;
    if (!(plan & (MIDPOINT << i))) continue;
    const tri* n = adj_links(t)[i];
    vec f;
    if ((n && split_mark(n) == 0) || clamp_edges) {
      f = straight_midpoint(pi, pj);
      rs = rand_skip(rs, 3);
    } else {
      f = midpoint_3_at(lv.level, pi, pj, pk, rs);
    }
    fill_made_node(id, lv.first, f);
    complete_pair(x, y, made_node(id++));
  }
}

// The last triangle of the group of place k in the new list, and its first.
tri* group_last(const hex_level& lv, size_t k) {
  if (split_mark(lv.by_key[k]) != 1) return pass_tri(size_t(lv.first_tri[k]));
  return pairs_of(lv.plan[k]) ? pass_tri(size_t(lv.first_tri[k]) + 1) : nullptr;
}

tri* group_first(const hex_level& lv, size_t k) {
  if (split_mark(lv.by_key[k]) != 1) return pass_tri(size_t(lv.first_tri[k]));
  int p = pairs_of(lv.plan[k]);
  return p ? pass_tri(size_t(lv.first_tri[k]) + 2 * size_t(p - 1)) : nullptr;
}

// Completes the pairs that the earlier neighbours of the triangle at place
// k made, and links its pairs around its centre.
void finish_group(const hex_level& lv, size_t k) {
  tri* t = lv.by_key[k];
  if (split_mark(t) != 1) return;
  unsigned char plan = lv.plan[k];
  node* centre = made_node(lv.first_node[k]);
  centre_pairs pairs;
  size_t key = size_t(lv.first_tri[k]);
  for (int i = 0; i < 3; i++) {
    if (plan & (PAIR << i)) {
      own_pair(&pairs, i, pass_tri(key), pass_tri(key + 1));
      key += 2;
      continue;
    }
    const tri* n = adj_links(t)[i];
    int s = neighbour_edge(t, i, n);
    size_t nk = size_t(tri_key(n));
    size_t rank = 0;
    for (int e = 0; e < s; e++) rank += (lv.plan[nk] >> e) & PAIR;
    tri* x = pass_tri(size_t(lv.first_tri[nk]) + 2 * rank);
    tri* y = pass_tri(size_t(lv.first_tri[nk]) + 2 * rank + 1);
    neighbours_pair(&pairs, i, x, y, centre, runs_opposite(t, i, n, corner_holding(n, t->nodes[i])));
  }
  link_pairs(pairs);
}

}  // namespace

tri* split_tri_hex_shared(int level, tri* list) {
  if (!list || thread_count() == 1 || !next_generation_empty()) return nullptr;
  hex_level lv;
  lv.level = level;
  // When the list is not taken, the walk keys it again.
  begin_pass_by_key(list, lv.by_key, true);
  lv.count = lv.by_key.size();
  lv.plan.assign(lv.count, 0);
  std::vector<share_count> shares((lv.count + SHARE - 1) / SHARE);
  std::atomic<bool> sound{true};
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    share_count& c = shares[begin / SHARE];
    for (size_t k = begin; k < end && sound.load(std::memory_order_relaxed); k++) {
      if (!plan_triangle(lv, k, c)) sound = false;
    }
  });
  if (!sound) return nullptr;
  size_t nodes = 0, tris = 0;
  std::vector<share_count> share_first(shares.size());
  for (size_t s = 0; s < shares.size(); s++) {
    share_first[s] = share_count{nodes, tris};
    nodes += shares[s].nodes;
    tris += shares[s].tris;
  }
  if (tris >= (size_t(1) << 30)) return nullptr;
  reserve_pass_tris(tris);
  lv.first = reserve_nodes(nodes);
  lv.start_state = tarvo_rand_state();
  lv.first_node.resize(lv.count);
  lv.first_tri.resize(lv.count);
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    size_t node_id = size_t(lv.first) + share_first[begin / SHARE].nodes;
    size_t tri_key = share_first[begin / SHARE].tris;
    for (size_t k = begin; k < end; k++) {
      lv.first_node[k] = static_cast<int>(node_id);
      lv.first_tri[k] = static_cast<int>(tri_key);
      unsigned char plan = lv.plan[k];
      if (split_mark(lv.by_key[k]) != 1) {
        tri_key += 1;
      } else {
        node_id += 1 + size_t(midpoints_of(plan));
        tri_key += 2 * size_t(pairs_of(plan));
      }
    }
  });
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) build_group(lv, k);
  });
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) finish_group(lv, k);
  });
  // The groups from the last place back.
  tri* head = nullptr;
  for (size_t k = 0; k < lv.count; k++) {
    tri* last = group_last(lv, k);
    if (!last) continue;
    last->next = head;
    head = group_first(lv, k);
  }
  link_made_nodes(lv.first);
  tarvo_set_rand_state(rand_skip(lv.start_state, 3 * uint64_t(nodes)));
  end_pass(head);
  return head;
}
