// Topology derived from the node-to-triangle lists: the triangle across each
// edge, and each node's neighbouring nodes.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "conn_arrays.h"
#include "list_index.h"
#include "mesh.h"
#include "threads.h"

#if TARVO_CONN

namespace {

#if TARVO_TRI_SPLIT
tri** links(tri* t) { return adj_links(t); }
#else
tri** links(tri* t) { return t->adj; }
#endif

// The entry of b's list a scan from the front would stop at for the edge
// ending at a: the first triangle that runs from b to a, looked for only up
// to the first empty entry.
struct edge_ends {
  std::unordered_map<const node*, first_positions> tables;  // of b's long lists
  int find(node* b, const node* a) {
    if (!is_long_list(b->num_conn_tris)) {
      for (int k = 0; k < b->num_conn_tris; k++) {
        tri* u = b->conn_tri[k];
        if (!u) break;
        if (u->nodes[(b->conn_corner[k] + 1) % 3] == a) return k;
      }
      return -1;
    }
    auto made = tables.try_emplace(b);
    first_positions& table = made.first->second;
    if (made.second) {
      for (int k = 0; k < b->num_conn_tris; k++) {
        tri* u = b->conn_tri[k];
        if (!u) break;
        table.add(u->nodes[(b->conn_corner[k] + 1) % 3], k);
      }
      table.finish();
    }
    return table.find(a);
  }
};

}  // namespace

void set_adjacent_tris(tri* list) {
  edge_ends ends;
  for (tri* t = list; t; t = t->next) {
    for (int i = 0; i < 3; i++) {
      if (links(t)[i]) continue;
      node* a = t->nodes[i];
      node* b = t->nodes[(i + 1) % 3];
      // Only a neighbour running along the edge the other way (B to A) is a
      // consistently oriented neighbour.
      int k = ends.find(b, a);
      if (k < 0) continue;
      tri* u = b->conn_tri[k];
      links(t)[i] = u;
      links(u)[b->conn_corner[k]] = t;
    }
  }
}

#if TARVO_NODE_SMOOTH

namespace {

void append_neighbour(node* n, node* m) {
  if (n->num_conn_nodes == n->max_conn_nodes) {
    int cap = n->max_conn_nodes == 0 ? 8 : 2 * n->max_conn_nodes;
    node** grown = static_cast<node**>(pool_alloc(size_t(cap) * sizeof(node*)));
    for (int i = 0; i < n->num_conn_nodes; i++) grown[i] = n->conn_node[i];
    pool_free(n->conn_node, size_t(n->max_conn_nodes) * sizeof(node*));
    n->conn_node = grown;
    n->max_conn_nodes = cap;
  }
  n->conn_node[n->num_conn_nodes++] = m;
}

// Fans larger than this are deduplicated through a hash set instead of a scan.
constexpr int SCAN_LIMIT = 32;

}  // namespace

void set_node_connectivity() {
  std::fprintf(stderr, "Setting up node connectivity data...\n");
  std::unordered_set<node*> seen;
  for (node* n = node_head; n; n = n->next) {
    n->num_conn_nodes = 0;
    bool big = n->num_conn_tris > SCAN_LIMIT;
    if (big) seen.clear();
    for (int k = 0; k < n->num_conn_tris; k++) {
      tri* u = n->conn_tri[k];
      int j = n->conn_corner[k];
      node* cand[2] = {u->nodes[(j + 1) % 3], u->nodes[(j + 2) % 3]};
      for (node* m : cand) {
        bool present = false;
        if (big) {
          present = !seen.insert(m).second;
        } else {
          for (int i = 0; i < n->num_conn_nodes; i++) {
            if (n->conn_node[i] == m) {
              present = true;
              break;
            }
          }
        }
        if (!present) append_neighbour(n, m);
      }
    }
  }
}

#endif
#endif

#if TARVO_NODE_SMOOTH && !TARVO_CONN

// Without connection arrays (tarvoweather's build), each node's triangles
// are the triangles that name it, in the order they were made (the list is
// newest first), corners in order: exactly the order in which a reader of
// the connectivity build attaches them (a reader that reverses faces, which
// this build's program never asks for, attaches in reference order).  The
// neighbours are gathered triangle by triangle in that order, each node's
// list kept by one thread: the nodes are shared out in runs by number.

namespace {

// One run's storage for its nodes' lists: blocks of 6 x 2^k entries (an
// inner node of a grid or a closed mesh has 6 neighbours), with the blocks
// given up when a list grows kept for the next list that grows.
constexpr int FIRST_CAPACITY = 6;
struct run_lists {
  void* free_list[40] = {};
  // Room taken from the arena a chunk at a time (not a lock per list).
  char* room = nullptr;
  size_t room_left = 0;
  std::unordered_map<node*, std::unordered_set<node*>> big;  // lists past LONG_LIST
};

constexpr size_t CHUNK_BYTES = size_t(64) << 10;

int block_class(int cap) {
  int c = 0;
  while ((FIRST_CAPACITY << c) < cap) c++;
  return c;
}

node** take_block(run_lists* r, int cap) {
  int c = block_class(cap);
  if (void* p = r->free_list[c]) {
    r->free_list[c] = *static_cast<void**>(p);
    return static_cast<node**>(p);
  }
  size_t bytes = size_t(FIRST_CAPACITY << c) * sizeof(node*);
  if (bytes > CHUNK_BYTES / 4) return static_cast<node**>(arena_alloc_locked(bytes));
  if (r->room_left < bytes) {
    r->room = static_cast<char*>(arena_alloc_locked(CHUNK_BYTES));
    r->room_left = CHUNK_BYTES;
  }
  node** p = reinterpret_cast<node**>(r->room);
  r->room += bytes;
  r->room_left -= bytes;
  return p;
}

void give_block(run_lists* r, node** p, int cap) {
  if (!p || cap < FIRST_CAPACITY) return;
  int c = block_class(cap);
  *reinterpret_cast<void**>(p) = r->free_list[c];
  r->free_list[c] = p;
}

// Lists longer than this are searched through a hash set instead of a scan.
constexpr int LONG_LIST = 32;

void add_neighbour(run_lists* r, node* n, node* m) {
  if (n->num_conn_nodes >= LONG_LIST) {
    auto found = r->big.find(n);
    if (found == r->big.end()) {
      found = r->big.emplace(n, std::unordered_set<node*>(n->conn_node, n->conn_node + n->num_conn_nodes)).first;
    }
    if (!found->second.insert(m).second) return;
  } else {
    for (int i = 0; i < n->num_conn_nodes; i++) {
      if (n->conn_node[i] == m) return;
    }
  }
  if (n->num_conn_nodes == n->max_conn_nodes) {
    int cap = n->max_conn_nodes < FIRST_CAPACITY ? FIRST_CAPACITY : 2 * n->max_conn_nodes;
    node** grown = take_block(r, cap);
    for (int i = 0; i < n->num_conn_nodes; i++) grown[i] = n->conn_node[i];
    give_block(r, n->conn_node, n->max_conn_nodes);
    n->conn_node = grown;
    n->max_conn_nodes = cap;
  }
  n->conn_node[n->num_conn_nodes++] = m;
}

}  // namespace

void set_node_connectivity(tri* list) {
  std::fprintf(stderr, "Setting up node connectivity data...\n");
  std::vector<tri*> made;
  for (tri* t = list; t; t = t->next) made.push_back(t);
  std::reverse(made.begin(), made.end());
  // The nodes are shared out by their numbers when those number them 0 to
  // N - 1 once each (as every reader numbers them); else one run takes all.
  size_t count = 0;
  for (node* n = node_head; n; n = n->next) count++;
  bool numbered = true;
  std::vector<bool> seen(count, false);
  for (node* n = node_head; n && numbered; n = n->next) {
    if (n->index < 0 || size_t(n->index) >= count || seen[size_t(n->index)]) {
      numbered = false;
    } else {
      seen[size_t(n->index)] = true;
    }
  }
  std::vector<bool>().swap(seen);
  for (node* n = node_head; n; n = n->next) n->num_conn_nodes = 0;
  size_t runs = numbered && made.size() >= 4096 ? size_t(thread_count()) : 1;
  if (runs > 255) runs = 255;
  if (runs == 1) {
    run_lists r;
    for (tri* t : made) {
      for (int j = 0; j < 3; j++) {
        add_neighbour(&r, t->nodes[j], t->nodes[(j + 1) % 3]);
        add_neighbour(&r, t->nodes[j], t->nodes[(j + 2) % 3]);
      }
    }
    return;
  }
  // Each corner's run, found once (a look at its node), then each run goes
  // through the corners and takes its own.
  std::vector<uint8_t> owner(3 * made.size());
  parallel_for(made.size(), 4096, [&](size_t from, size_t to) {
    for (size_t m = from; m < to; m++) {
      for (int j = 0; j < 3; j++) owner[3 * m + size_t(j)] = uint8_t(size_t(made[m]->nodes[j]->index) * runs / count);
    }
  });
  parallel_for(runs, 1, [&](size_t from, size_t to) {
    for (size_t run = from; run < to; run++) {
      run_lists r;
      for (size_t c = 0; c < owner.size(); c++) {
        if (owner[c] != run) continue;
        tri* t = made[c / 3];
        int j = int(c % 3);
        add_neighbour(&r, t->nodes[j], t->nodes[(j + 1) % 3]);
        add_neighbour(&r, t->nodes[j], t->nodes[(j + 2) % 3]);
      }
    }
  });
}

#endif
