// Node normals for the four-way Method 3: the angle-weighted mean of the
// unit normals of the triangles at each node, as compute_normals_2 (mode 3)
// computes it, from the same per-corner terms (triangle_normal_at), but
// stored once per node instead of in every corner.
//
// Where a node's sum cannot be normalised (all its triangles degenerate,
// opposed normals cancelling, not-a-number positions) each corner at the
// node holds its own triangle's normal instead; those corners are kept
// aside, and the node itself takes the value of its first corner, which is
// the one a node move reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "detailutil.h"
#include "smoothutil.h"

namespace {

paged_table<vec> normal_table;
std::unordered_map<uintptr_t, vec> corner_fallbacks;

uintptr_t corner_key(const tri* t, int corner) { return reinterpret_cast<uintptr_t>(t) | uintptr_t(corner); }

// The walk is bound by memory: while a node is summed, start loading the
// triangles of the next one, the arrays of the one after, and the record
// after that.
inline void prefetch_ahead(const node* v) {
#if defined(__GNUC__)
  if (const node* a = v->next) {
    if (a->next) __builtin_prefetch(a->next);
    for (int k = 0; k < a->num_conn_tris; k++) __builtin_prefetch(a->conn_tri[k]);
    if (const node* b = a->next) __builtin_prefetch(b->conn_tri);
  }
#else
  (void)v;
#endif
}

}  // namespace

void compute_node_normals() {
  std::fprintf(stderr, "Computing normal vectors.");
  number_nodes();
  corner_fallbacks.clear();
  normal_table.grow_to(static_cast<size_t>(node_id_count()));
  for (node* v = node_head; v; v = v->next) {
    prefetch_ahead(v);
    if (v->num_conn_tris == 0) continue;
    vec s{0, 0, 0};
    for (int k = 0; k < v->num_conn_tris; k++) {
      vec n;
      double w;
      if (triangle_normal_at(v->conn_tri[k], v->conn_corner[k], WEIGHT_ANGLE, &n, &w)) s = plus(s, vscale(w, n));
    }
    double l = length(s);
    if (l > 0 && std::isfinite(l)) {
      normal_table[size_t(v->id)] = vec{s.x / l, s.y / l, s.z / l};
      continue;
    }
    for (int k = 0; k < v->num_conn_tris; k++) {
      const tri* u = v->conn_tri[k];
      corner_fallbacks[corner_key(u, v->conn_corner[k])] = find_tri_normal(u);
    }
    normal_table[size_t(v->id)] = find_tri_normal(v->conn_tri[0]);
  }
  std::fprintf(stderr, "\n");
}

vec node_normal(const node* n) { return normal_table[size_t(n->id)]; }

void set_node_normal(const node* n, vec v) {
  normal_table.grow_to(size_t(n->id) + 1);
  normal_table[size_t(n->id)] = v;
}

vec corner_normal(const tri* t, int corner) {
  if (!corner_fallbacks.empty()) {
    auto it = corner_fallbacks.find(corner_key(t, corner));
    if (it != corner_fallbacks.end()) return it->second;
  }
  return node_normal(t->nodes[corner]);
}

void store_sphere_node_normals() {
  number_nodes();
  corner_fallbacks.clear();
  normal_table.grow_to(static_cast<size_t>(node_id_count()));
  for (node* v = node_head; v; v = v->next) {
    if (v->num_conn_tris > 0) normal_table[size_t(v->id)] = norm(v->loc);
  }
}

void release_node_normals() {
  normal_table.release();
  corner_fallbacks.clear();
}
