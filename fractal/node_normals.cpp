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
#include <mutex>
#include <unordered_map>
#include <vector>

#include "detailutil.h"
#include "smoothutil.h"

namespace {

paged_table<vec> normal_table;
std::unordered_map<uintptr_t, vec> corner_fallbacks;

uintptr_t corner_key(const tri* t, int corner) { return reinterpret_cast<uintptr_t>(t) | uintptr_t(corner); }

// Nodes per share of the work handed to a thread.
constexpr size_t NODES_PER_CHUNK = 2048;

// The normal of v, or false when its sum cannot be normalised.
bool summed_normal(const node* v, vec* out) {
  vec s{0, 0, 0};
  for (int k = 0; k < v->num_conn_tris; k++) {
    vec n;
    double w;
    if (triangle_normal_at(conn_tri_at(v, k), conn_corner_at(v, k), WEIGHT_ANGLE, &n, &w)) s = plus(s, vscale(w, n));
  }
  double l = length(s);
  if (!(l > 0 && std::isfinite(l))) return false;
  *out = vec{s.x / l, s.y / l, s.z / l};
  return true;
}

}  // namespace

void compute_node_normals() {
  std::fprintf(stderr, "Computing normal vectors.");
  size_t count = node_list_length();
  corner_fallbacks.clear();
  normal_table.grow_to(count);
  // Every node writes only its own entry; the rare nodes that need the
  // fall-back are gathered and handled afterwards.
  std::mutex lock;
  std::vector<const node*> unnormalised;
  parallel_for(count, NODES_PER_CHUNK, [&](size_t begin, size_t end) {
    for (size_t place = begin; place < end; place++) {
      const node* v = node_at(place);
      if (v->num_conn_tris == 0) continue;
      vec n;
      if (summed_normal(v, &n)) {
        normal_table[size_t(v->id)] = n;
      } else {
        std::lock_guard<std::mutex> g(lock);
        unnormalised.push_back(v);
      }
    }
  });
  size_t corners = 0;
  for (const node* v : unnormalised) corners += size_t(v->num_conn_tris);
  corner_fallbacks.reserve(corners);
  for (const node* v : unnormalised) {
    for (int k = 0; k < v->num_conn_tris; k++) {
      const tri* u = conn_tri_at(v, k);
      corner_fallbacks[corner_key(u, conn_corner_at(v, k))] = find_tri_normal(u);
    }
    normal_table[size_t(v->id)] = find_tri_normal(conn_tri_at(v, 0));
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
  size_t count = node_list_length();
  corner_fallbacks.clear();
  normal_table.grow_to(count);
  parallel_for(count, NODES_PER_CHUNK, [&](size_t begin, size_t end) {
    for (size_t place = begin; place < end; place++) {
      const node* v = node_at(place);
      if (v->num_conn_tris > 0) normal_table[size_t(v->id)] = norm(v->loc);
    }
  });
}

void release_node_normals() {
  normal_table.release();
  corner_fallbacks.clear();
}
