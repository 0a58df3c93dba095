// Topology derived from the node-to-triangle lists: the triangle across each
// edge, and each node's neighbouring nodes.
#include <cstdio>
#include <unordered_set>

#include "conn_arrays.h"
#include "utils.h"

#if TARVO_CONN

namespace {

#if TARVO_TRI_SPLIT
tri** links(tri* t) { return adj_links(t); }
#else
tri** links(tri* t) { return t->adj; }
#endif

}  // namespace

void set_adjacent_tris(tri* list) {
  for (tri* t = list; t; t = t->next) {
    for (int i = 0; i < 3; i++) {
      if (links(t)[i]) continue;
      node* a = t->nodes[i];
      node* b = t->nodes[(i + 1) % 3];
      // Only a neighbour running along the edge the other way (B to A) is a
      // consistently oriented neighbour.
      for (int k = 0; k < b->num_conn_tris; k++) {
        tri* u = b->conn_tri[k];
        if (!u) break;
        int j = b->conn_corner[k];
        if (u->nodes[(j + 1) % 3] == a) {
          links(t)[i] = u;
          links(u)[j] = t;
          break;
        }
      }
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
