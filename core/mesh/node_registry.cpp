// The node registry: turns the corner positions of incoming triangles into
// shared nodes, merging positions that lie within tolerance on every axis.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conn_arrays.h"
#include "mesh.h"
#include "node_index.h"

// Each position gets a bin from its x, and the index is asked for that bin's newest node within
// tolerance. A miss makes a node that goes to the head of this global list and into the index, so
// both stay newest first. A bin table must be initialised before its first lookup. In connectivity
// builds each node also gathers the triangle corners that use it.
node* node_head = nullptr;

void init_node_bins(node_bins* bins, double min_x, double max_x, size_t expected_nodes) {
  bins->width = (max_x - min_x) / 9999;
  // The half-bin shift keeps the range's ends off bin borders: for x from 0 to 9999 the width is 1
  // and the origin -0.5, so x = 0 gives k = 0.5 in node_bin_of.
  bins->origin = min_x - bins->width * 0.5;
  bins->index = create_node_index(expected_nodes);
}

void free_node_bins(node_bins* bins) {
  destroy_node_index(bins->index);
  bins->index = nullptr;
}

int node_bin_of(const node_bins* bins, double x) {
  // Every x lands in a bin: all x equal (width 0) means bin 0, and positions
  // outside the prescanned range are clamped into the table.
  if (bins->width == 0) return 0;
  double k = (x - bins->origin) / bins->width;
  // Written as a negation so that a NaN also goes to bin 0 and never reaches the cast.
  if (!(k >= 0)) return 0;
  if (k >= NUM_NODE_BINS - 1) return NUM_NODE_BINS - 1;
  return static_cast<int>(k);
}


#if TARVO_CONN
void add_conn_tri(node* n, tri* t, int corner) {
  if (n->num_conn_tris == n->max_conn_tris) {
    int cap = n->num_conn_tris == 0 ? 1 : 2 * n->num_conn_tris;
    // One block holds both arrays, pointers first, so conn_corner is never freed by itself and the
    // size given to pool_free must follow this same formula.
    size_t bytes = size_t(cap) * (sizeof(tri*) + sizeof(int));
    tri** ts = static_cast<tri**>(pool_alloc(bytes));
    int* cs = reinterpret_cast<int*>(ts + cap);
    if (n->num_conn_tris > 0) {
      std::memcpy(ts, n->conn_tri, n->num_conn_tris * sizeof(tri*));
      std::memcpy(cs, n->conn_corner, n->num_conn_tris * sizeof(int));
      pool_free(n->conn_tri, size_t(n->max_conn_tris) * (sizeof(tri*) + sizeof(int)));
    }
    n->conn_tri = ts;
    n->conn_corner = cs;
    n->max_conn_tris = cap;
  }
  n->conn_tri[n->num_conn_tris] = t;
  n->conn_corner[n->num_conn_tris] = corner;
  n->num_conn_tris++;
}
#endif

#if TARVO_FUZZ
node* walk_node_bin_before(const node_bins* bins, const vec& pos, int limit) {
  int bin = node_bin_of(bins, pos.x);
  for (node* n = node_head; n; n = n->next) {
    if (n->index >= limit) continue;
    if (node_bin_of(bins, n->loc.x) == bin && within_tolerance(n->loc, pos)) return n;
  }
  return nullptr;
}

node* walk_node_bin(const node_bins* bins, const vec& pos) { return walk_node_bin_before(bins, pos, INT_MAX); }

void check_node_lookup(const node_bins* bins, const vec& pos, const node* found) {
  check_node_lookup_before(bins, pos, found, INT_MAX);
}

void check_node_lookup_before(const node_bins* bins, const vec& pos, const node* found, int limit) {
  const node* walked = walk_node_bin_before(bins, pos, limit);
  if (found == walked) return;
  std::fprintf(stderr, "Node lookup of (%a, %a, %a) found node %d, the walk of its bin node %d\n", pos.x,
               pos.y, pos.z, found ? found->index : -1, walked ? walked->index : -1);
  std::abort();
}
#endif

node* add_to_nodes_list(tri* t, int& next_index, int corner, const vec& pos, node_bins* bins) {
  int bin = 0;
  node* found = nullptr;
  if (bins) {
    bin = node_bin_of(bins, pos.x);
    found = find_in_node_index(bins->index, bin, pos);
#if TARVO_FUZZ
    check_node_lookup(bins, pos, found);
#endif
  } else {
    // Without bins the whole list is searched, so nodes can merge across what would be a bin
    // border; the indexed lookup keeps those apart.
    for (node* n = node_head; n; n = n->next) {
      if (within_tolerance(n->loc, pos)) {
        found = n;
        break;
      }
    }
  }
  if (found) {
#if TARVO_CONN
    add_conn_tri(found, t, corner);
#endif
    return found;
  }
  // A position with a NaN or infinite coordinate matches nothing, so each such corner gets its own
  // node.
  node* n = new_node();
  n->index = next_index++;
  n->loc = pos;
#if TARVO_CONN
  add_conn_tri(n, t, corner);
#else
  (void)t;
  (void)corner;
#endif
  n->next = node_head;
  node_head = n;
  // The index hashes the node's position, so loc must be set by now.
  if (bins) insert_into_node_index(bins->index, bin, n);
  return n;
}

void update_minmax(const vec& p, vec& mn, vec& mx) {
  if (p.x > mx.x) mx.x = p.x;
  if (mn.x > p.x) mn.x = p.x;
  if (p.y > mx.y) mx.y = p.y;
  if (mn.y > p.y) mn.y = p.y;
  if (p.z > mx.z) mx.z = p.z;
  if (mn.z > p.z) mn.z = p.z;
}

int write_node_list() {
  int count = 0;
  for (node* n = node_head; n; n = n->next) {
    // The number printed counts from the list's head, newest node first, and is not the node's
    // index.
    std::fprintf(stderr, "Node %d is at %lf %lf %lf\n", count, n->loc.x, n->loc.y, n->loc.z);
    count++;
  }
  return count;
}

int write_tri_list(tri* list) {
  int count = 0;
  for (tri* t = list; t; t = t->next) {
    std::fprintf(stderr, "Tri %d with node %d %d %d\n", t->index, t->nodes[0]->index,
                 t->nodes[1]->index, t->nodes[2]->index);
    count++;
  }
  return count;
}
