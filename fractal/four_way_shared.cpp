// A level of the four-way engine for Method 3 in which every triangle is
// split, built by the threads together.  The walk of four_way.cpp decides
// everything in turn, but in such a level all it decides follows from the
// triangles' places in the list:
//   - the midpoint of a shared edge is made by the side that comes first,
//     of an open edge by its only side;
//   - nodes are numbered in the order they are made, so the number of a
//     triangle's first midpoint is the count made by the triangles before
//     it (a prefix sum);
//   - the children of the triangle at place k take the keys 4k .. 4k + 3,
//     and the new list holds the groups from the last place back;
//   - a midpoint's connection entries are three from the side that made it,
//     then three from the other side; an old node's entries keep their
//     places, each now naming the child at the same corner;
//   - the only draws are the three thrown away by every straight midpoint.
// So the threads build separate triangles and nodes, the links across the
// edges come in a second round once every child exists, and the result is
// the walk's to the last bit.
//
// A last level (no links wanted) keeps its memory down: its triangles have
// no link fields (the links are only checked), the old nodes' entries go to
// the four-byte CONN_SLOTS form before the new triangles take their
// records, and the midpoints' entries are written in that form once the
// old triangles are released.
//
// It takes lists that the readers and the passes build from manifold,
// consistently oriented meshes: every triangle marked, none with a corner
// twice, every link returned by the neighbour across the same edge running
// the other way, and every connection entry naming a triangle of the list
// at the node's own corner.  Anything else goes to the walk.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "detailutil.h"
#include "four_way_layout.h"

namespace {

constexpr size_t SHARE = 2048;  // triangles or nodes per share of the work

int corner_holding(const tri* t, const node* p) {
  for (int e = 0; e < 3; e++) {
    if (t->nodes[e] == p) return e;
  }
  return -1;
}

// N's edge across edge i of t, when N links back across it running the
// other way; otherwise -1.
int shared_edge(const tri* t, int i, const tri* n) {
  int e = corner_holding(n, t->nodes[i]);
  if (e < 0) return -1;
  int s = (e + 2) % 3;
  if (n->nodes[s] != t->nodes[(i + 1) % 3] || adj_links(n)[s] != t) return -1;
  return s;
}

// Edge i of the triangle at place k makes its midpoint: it is open, or its
// neighbour comes later.
inline bool makes(const tri* t, int i) {
  const tri* n = adj_links(t)[i];
  return !n || tri_key(n) > tri_key(t);
}

inline bool straight(const tri* t, int i) {
  return adj_links(t)[i] ? !use_spline : (clamp_edges || !use_spline);
}

struct share_count {
  size_t made = 0;      // midpoints the share's triangles make
  size_t straight = 0;  // of them straight (three draws each)
};

struct shared_level {
  bool links = true;  // the children carry neighbour links
  std::vector<tri*> by_key;
  std::vector<int> first_id;  // per place: number of its first midpoint
  size_t count = 0;
  int first = 0;     // number of the level's first midpoint
  size_t run = 0;    // the connection blocks of the midpoints
};

bool sound_triangle(const shared_level& lv, const tri* t) {
  if (split_mark(t) != 1) return false;
  if (t->nodes[0] == t->nodes[1] || t->nodes[1] == t->nodes[2] || t->nodes[0] == t->nodes[2]) return false;
  for (int i = 0; i < 3; i++) {
    const tri* n = adj_links(t)[i];
    if (!n) continue;
    int k = tri_key(n);
    if (k < 0 || static_cast<size_t>(k) >= lv.count || lv.by_key[size_t(k)] != n || n == t) return false;
    if (shared_edge(t, i, n) < 0) return false;
  }
  return true;
}

bool sound_node(const shared_level& lv, const node* p) {
  for (int k = 0; k < p->num_conn_tris; k++) {
    const tri* t = conn_tri_at(p, k);
    int key = t ? tri_key(t) : -1;
    if (key < 0 || static_cast<size_t>(key) >= lv.count || lv.by_key[size_t(key)] != t) return false;
    int c = conn_corner_at(p, k);
    if (c < 0 || c > 2 || t->nodes[c] != p) return false;
  }
  return true;
}

// Checks the list and counts each triangle's midpoints (into first_id, for
// the prefix sum) and each share's.
bool check_level(shared_level& lv, std::vector<share_count>& shares) {
  std::atomic<bool> sound{true};
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    share_count& c = shares[begin / SHARE];
    for (size_t k = begin; k < end && sound.load(std::memory_order_relaxed); k++) {
      const tri* t = lv.by_key[k];
      if (!sound_triangle(lv, t)) {
        sound = false;
        return;
      }
      int made = 0;
      for (int i = 0; i < 3; i++) {
        if (!makes(t, i)) continue;
        made++;
        if (straight(t, i)) c.straight++;
      }
      lv.first_id[k] = made;
      c.made += size_t(made);
    }
  });
  if (!sound) return false;
  size_t nodes = node_list_length();
  parallel_for(nodes, SHARE, [&](size_t begin, size_t end) {
    for (size_t place = begin; place < end && sound.load(std::memory_order_relaxed); place++) {
      if (!sound_node(lv, node_at(place))) sound = false;
    }
  });
  return sound;
}

// The number of the midpoint on edge s of the triangle n.
int midpoint_id(const shared_level& lv, const tri* n, int s) {
  int id = lv.first_id[size_t(tri_key(n))];
  for (int i = 0; i < s; i++) id += makes(n, i);
  return id;
}

tri* child_of(size_t key, int j) { return pass_tri(4 * key + size_t(j)); }

// Makes the midpoints the triangle at place k makes and its four children,
// with their inner links and the midpoints' connection entries.
void build_group(const shared_level& lv, size_t k) {
  tri* t = lv.by_key[k];
  node* point[6] = {t->nodes[0], t->nodes[1], t->nodes[2], nullptr, nullptr, nullptr};
  int id[3];
  bool own[3];
  int next_id = lv.first_id[k];
  for (int i = 0; i < 3; i++) {
    own[i] = makes(t, i);
    if (own[i]) {
      id[i] = next_id++;
      node* a = t->nodes[i];
      node* b = t->nodes[(i + 1) % 3];
      vec p = straight(t, i) ? straight_midpoint(a, b)
                             : spline_midpoint(a, b, corner_normal(t, i), corner_normal(t, (i + 1) % 3));
      fill_made_node(id[i], lv.first, p);
      if (lv.links) {
        give_run_block(made_node(id[i]), lv.run, size_t(id[i] - lv.first), adj_links(t)[i] ? 6 : 3);
      } else {
        made_node(id[i])->num_conn_tris = adj_links(t)[i] ? 6 : 3;  // entries once the level is built
      }
    } else {
      const tri* n = adj_links(t)[i];
      id[i] = midpoint_id(lv, n, shared_edge(t, i, n));
    }
    point[3 + i] = made_node(id[i]);
  }
  const layout& l = four_children;
  tri* c[4];
  for (int j = 0; j < 4; j++) {
    c[j] = child_of(k, j);
    clear_record(c[j], lv.links);
    set_tri_key(c[j], static_cast<int>(4 * k) + j);
    set_split_mark(c[j], 1);
    for (int v = 0; v < 3; v++) c[j]->nodes[v] = point[l.nodes[j][v]];
  }
  for (int j = 0; j < 4; j++) {
    if (lv.links) {
      for (int v = 0; v < 3; v++) adj_links(c[j])[v] = l.adj[j][v] == NO_CHILD ? nullptr : c[l.adj[j][v]];
    }
    c[j]->next = j < 3 ? c[j + 1] : k > 0 ? child_of(k - 1, 0) : nullptr;
  }
  if (!lv.links) return;
  // A midpoint's first three entries come from the side that made it.
  int filled[3] = {0, 0, 0};
  for (int a = 0; a < l.appends; a++) {
    const corner_use& u = l.append[a];
    int i = u.point - 3;
    int slot = (own[i] ? 0 : 3) + filled[i]++;
    set_run_entry(lv.run, size_t(id[i] - lv.first), slot, c[u.child], u.corner);
  }
}

// A last level's connection entries, in the CONN_SLOTS form: the slot of
// child j of place k is 4 k + j.
uint32_t slot_entry(size_t key, int j, int corner) { return uint32_t(4 * key + size_t(j)) << 2 | uint32_t(corner); }

// The old nodes' entries, each naming the child at the same corner, in the
// new form.
void move_old_entries(size_t made) {
  size_t old_nodes = node_list_length() - made;
  std::vector<uint32_t*> blocks(old_nodes);
  for (size_t place = 0; place < old_nodes; place++) {
    const node* p = node_at(made + place);
    blocks[place] = p->num_conn_tris > 0 ? take_slot_block(p->num_conn_tris) : nullptr;
  }
  parallel_for(old_nodes, SHARE, [&](size_t begin, size_t end) {
    for (size_t place = begin; place < end; place++) {
      node* p = node_at(made + place);
      const conn_entry* entries = conn_entries(p);
      uint32_t* moved = blocks[place];
      for (int e = 0; e < p->num_conn_tris; e++) {
        int c = entry_corner(entries[e]);
        moved[e] = slot_entry(size_t(tri_key(entry_tri(entries[e]))), c, c);
      }
      p->conn_tri = reinterpret_cast<tri**>(moved);
      p->max_conn_tris = p->num_conn_tris;
    }
  });
  use_slot_entries();
}

// The midpoints' entries, in the new form, once the old triangles are gone:
// each side of a midpoint's edge writes its three, the side that made it
// first (its midpoints' numbers run from first_id[k] to first_id[k + 1]).
void give_midpoint_entries(const shared_level& lv, size_t made) {
  size_t run = take_slot_run(made);
  const layout& l = four_children;
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) {
      const tri* c0 = child_of(k, 0);
      node* point[3] = {c0->nodes[1], child_of(k, 1)->nodes[2], c0->nodes[2]};
      const int own_end = k + 1 < lv.count ? lv.first_id[k + 1] : lv.first + static_cast<int>(made);
      bool own[3];
      uint32_t* block[3];
      for (int i = 0; i < 3; i++) {
        own[i] = point[i]->id >= lv.first_id[k] && point[i]->id < own_end;
        block[i] = slot_run_block(run, size_t(point[i]->id - lv.first));
        if (own[i]) {
          point[i]->conn_tri = reinterpret_cast<tri**>(block[i]);
          point[i]->max_conn_tris = 6;
        }
      }
      int filled[3] = {0, 0, 0};
      for (int a = 0; a < l.appends; a++) {
        const corner_use& u = l.append[a];
        int i = u.point - 3;
        block[i][(own[i] ? 0 : 3) + filled[i]++] = slot_entry(k, u.child, u.corner);
      }
    }
  });
}

struct link_failure {
  size_t key;
  int link;
};

// Links the children of the triangle at place k across the edges whose
// neighbour came first, then gives them the threshold test.
void link_group(const shared_level& lv, size_t k, std::vector<link_failure>& failures, std::mutex& lock) {
  tri* t = lv.by_key[k];
  const layout& l = four_children;
  tri* c[4];
  for (int j = 0; j < 4; j++) c[j] = child_of(k, j);
  // The midpoints, as the first two children hold them.
  node* point[6] = {t->nodes[0], t->nodes[1], t->nodes[2], c[0]->nodes[1], c[1]->nodes[2], c[0]->nodes[2]};
  for (int e = 0; e < l.links; e++) {
    const child_link& x = l.link[e];
    const tri* n = adj_links(t)[x.edge];
    if (!n || makes(t, x.edge)) continue;
    if (!find_adjacent_child(child_of(size_t(tri_key(n)), 0), c[x.child], point[x.from], point[x.to], lv.links)) {
      std::lock_guard<std::mutex> g(lock);
      failures.push_back(link_failure{k, x.message});
    }
  }
  if (use_thresh || use_dist) {
    for (int j = 0; j < 4; j++) threshold_test(c[j]);
  }
  adj_links(t)[0] = c[0];
}

}  // namespace

tri* four_way_split_shared(tri* list) {
  if (!list || thread_count() == 1 || !next_generation_empty()) return nullptr;
  shared_level lv;
  lv.links = links_wanted != 0;
  // When the list is not taken, the walk keys it again.
  begin_pass_by_key(list, lv.by_key, lv.links);
  lv.count = lv.by_key.size();
  if (4 * lv.count >= (size_t(1) << 30)) return nullptr;
  lv.first_id.assign(lv.count, 0);
  std::vector<share_count> shares((lv.count + SHARE - 1) / SHARE);
  if (!check_level(lv, shares)) return nullptr;

  size_t made = 0, straight_made = 0;
  std::vector<size_t> share_first(shares.size());
  for (size_t s = 0; s < shares.size(); s++) {
    share_first[s] = made;
    made += shares[s].made;
    straight_made += shares[s].straight;
  }
  // The new nodes first: the old ones are found after them.  A last level
  // puts the old nodes' entries in the CONN_SLOTS form (half the memory)
  // before its triangles take their records, which then reuse those the
  // old entries release; its midpoints get theirs once the old triangles
  // are gone.
  lv.first = reserve_nodes(made);
  if (lv.links) {
    lv.run = take_conn_run(made);
  } else {
    move_old_entries(made);
  }
  reserve_pass_tris(4 * lv.count);
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    int id = lv.first + static_cast<int>(share_first[begin / SHARE]);
    for (size_t k = begin; k < end; k++) {
      int own = lv.first_id[k];
      lv.first_id[k] = id;
      id += own;
    }
  });
  // Old nodes: each entry now names the child at the same corner.
  if (lv.links) {
    size_t old_nodes = node_list_length() - made;
    parallel_for(old_nodes, SHARE, [&](size_t begin, size_t end) {
      for (size_t place = begin; place < end; place++) {
        node* p = node_at(made + place);
        conn_entry* entries = conn_entries(p);
        for (int e = 0; e < p->num_conn_tris; e++) {
          int c = entry_corner(entries[e]);
          entries[e] = make_entry(child_of(size_t(tri_key(entry_tri(entries[e]))), c), c);
        }
      }
    });
  }
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) build_group(lv, k);
  });
  std::vector<link_failure> failures;
  std::mutex lock;
  parallel_for(lv.count, SHARE, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; k++) link_group(lv, k, failures, lock);
  });
  // Never seen for the lists taken here; reported as the walk would.
  std::sort(failures.begin(), failures.end(), [](const link_failure& a, const link_failure& b) {
    return a.key != b.key ? a.key < b.key : a.link < b.link;
  });
  for (const link_failure& f : failures) std::fprintf(stderr, "Could not find adjacent child %d.\n", f.link);

  link_made_nodes(lv.first);
  tarvo_set_rand_state(rand_skip(tarvo_rand_state(), 3 * uint64_t(straight_made)));
  tri* head = child_of(lv.count - 1, 0);
  end_pass(head);
  if (!lv.links) give_midpoint_entries(lv, made);
  return head;
}
