// Orientation repair: flipping one triangle, and making orientation
// consistent around every node by majority vote over its fan.
//
// The walk around a node passes over the node's list again and again, each
// pass taking, in list order, every entry that continues the walk from its
// open end.  A long list is walked through tables instead: for each node,
// the list positions of the entries that touch it, in order, with the ones
// already taken skipped by links to the next one still free.  The walk takes
// the same entries in the same order as the passes do.
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "list_index.h"
#include "mesh.h"

#if TARVO_CONN

namespace {

// Sets the corner of t's first entry in n's list, as a scan from the front
// finds it, or through n's table (kept in `tables`) when the list is long.
void set_corner(node* n, const tri* t, int corner, std::unordered_map<const node*, first_positions>* tables) {
  if (!tables || !is_long_list(n->num_conn_tris)) {
    for (int k = 0; k < n->num_conn_tris; k++) {
      if (n->conn_tri[k] == t) {
        n->conn_corner[k] = corner;
        return;
      }
    }
    return;
  }
  auto made = tables->try_emplace(n);
  first_positions& table = made.first->second;
  if (made.second) {
    for (int k = 0; k < n->num_conn_tris; k++) table.add(n->conn_tri[k], k);
    table.finish();
  }
  int k = table.find(t);
  if (k >= 0) n->conn_corner[k] = corner;
}

void flip_with(tri* t, std::unordered_map<const node*, first_positions>* tables) {
  node* n1 = t->nodes[1];
  node* n2 = t->nodes[2];
  set_corner(n1, t, 2, tables);
  set_corner(n2, t, 1, tables);
  t->nodes[1] = n2;
  t->nodes[2] = n1;
}

// The walk's scratch for one node's list: for every node met, the positions
// of the entries whose other two corners include it (sorted), with a
// skip link per position to the next position whose entry is still free.
struct walk_tables {
  std::unordered_map<const node*, int> slot_of;  // node -> its run in `position`
  std::vector<int> first, position, skip;        // runs: first[s] .. first[s + 1]
  std::vector<int> run_of_entry[2], place_of_entry[2];

  void build(const node* n) {
    int count = n->num_conn_tris;
    slot_of.clear();
    std::vector<int> sizes;
    for (int e = 0; e < 2; e++) {
      run_of_entry[e].assign(size_t(count), -1);
      place_of_entry[e].assign(size_t(count), -1);
    }
    for (int k = 0; k < count; k++) {
      const tri* u = n->conn_tri[k];
      int j = n->conn_corner[k];
      const node* x[2] = {u->nodes[(j + 1) % 3], u->nodes[(j + 2) % 3]};
      for (int e = 0; e < 2; e++) {
        if (e == 1 && x[1] == x[0]) break;
        auto got = slot_of.try_emplace(x[e], int(sizes.size()));
        if (got.second) sizes.push_back(0);
        run_of_entry[e][size_t(k)] = got.first->second;
        place_of_entry[e][size_t(k)] = sizes[size_t(got.first->second)]++;
      }
    }
    first.assign(sizes.size() + 1, 0);
    for (size_t s = 0; s < sizes.size(); s++) first[s + 1] = first[s] + sizes[s];
    position.assign(size_t(first.back()), 0);
    skip.resize(size_t(first.back()));
    for (size_t i = 0; i < skip.size(); i++) skip[i] = int(i);
    for (int k = 0; k < count; k++) {
      for (int e = 0; e < 2; e++) {
        int s = run_of_entry[e][size_t(k)];
        if (s >= 0) position[size_t(first[size_t(s)] + place_of_entry[e][size_t(k)])] = k;
      }
    }
  }

  // The first place at or after i in its run whose entry is free (the end
  // of the run when none is).
  int free_from(int i, int end) {
    int r = i;
    while (r < end && skip[size_t(r)] != r) r = skip[size_t(r)];
    while (i < end && skip[size_t(i)] != i) {  // shorten the path taken
      int next = skip[size_t(i)];
      skip[size_t(i)] = r;
      i = next;
    }
    return r;
  }

  void take(int k) {
    for (int e = 0; e < 2; e++) {
      int s = run_of_entry[e][size_t(k)];
      if (s < 0) continue;
      int i = first[size_t(s)] + place_of_entry[e][size_t(k)];
      skip[size_t(i)] = i + 1;
    }
  }

  // The first free entry at list position `from` or later whose other two
  // corners include `open`, or -1.
  int next_entry(const node* open, int from) {
    auto found = slot_of.find(open);
    if (found == slot_of.end()) return -1;
    int b = first[size_t(found->second)], e = first[size_t(found->second) + 1];
    int i = int(std::lower_bound(position.begin() + b, position.begin() + e, from) - position.begin());
    i = free_from(i, e);
    return i < e ? position[size_t(i)] : -1;
  }
};

}  // namespace

void flip_tri(tri* t) { flip_with(t, nullptr); }

int fix_orientation() {
  int flipped = 0;
  std::vector<tri*> fan;
  std::vector<char> differs;
  std::vector<char> used;
  std::unordered_map<const node*, first_positions> tables;
  walk_tables walk;
  for (node* n = node_head; n; n = n->next) {
    int count = n->num_conn_tris;
    if (count == 0) continue;
    fan.clear();
    differs.clear();
    tri* t0 = n->conn_tri[0];
    int j0 = n->conn_corner[0];
    fan.push_back(t0);
    differs.push_back(0);
    node* open = t0->nodes[(j0 + 2) % 3];
    // Adds entry k to the walk, which goes on from its other open corner.
    auto take = [&](int k) {
      tri* u = n->conn_tri[k];
      int j = n->conn_corner[k];
      fan.push_back(u);
      if (u->nodes[(j + 1) % 3] == open) {
        differs.push_back(0);
        open = u->nodes[(j + 2) % 3];
      } else {
        differs.push_back(1);
        open = u->nodes[(j + 1) % 3];
      }
    };
    // Walk the fan in one rotational direction from T0.
    if (!is_long_list(count)) {
      used.assign(size_t(count), 0);
      used[0] = 1;
      for (int step = 1; step < count; step++) {
        for (int k = 0; k < count; k++) {
          if (used[size_t(k)]) continue;
          tri* u = n->conn_tri[k];
          int j = n->conn_corner[k];
          if (u->nodes[(j + 1) % 3] == open || u->nodes[(j + 2) % 3] == open) {
            used[size_t(k)] = 1;
            take(k);
          }
        }
      }
    } else {
      walk.build(n);
      walk.take(0);
      // Pass `step` goes on from list position `from`; a pass that ends
      // without taking anything leaves every later pass nothing to take.
      int from = 0;
      for (int step = 1; step < count;) {
        int k = walk.next_entry(open, from);
        if (k >= 0) {
          walk.take(k);
          take(k);
          from = k + 1;
          continue;
        }
        if (from == 0) break;
        from = 0;
        step++;
      }
    }
    int d = 0;
    for (char c : differs) d += c;
    int k_len = static_cast<int>(fan.size());
    bool flip_differing = static_cast<double>(d) / k_len <= 0.5;
    for (int i = 0; i < k_len; i++) {
      if ((differs[i] != 0) == flip_differing) {
        flip_with(fan[i], &tables);
        flipped++;
      }
    }
  }
  return flipped;
}

#endif
