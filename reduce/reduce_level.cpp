// The reduction of a mesh to a goal with meshoptimizer's simplifier, which
// collapses edges in order of the least quadric error and so never moves a
// node: every node of the result is a node of the mesh.
//
// For a triangle count the simplifier runs without an error bound, so that
// only the mesh's topology can stop it.  When it still stops short, nodes
// are clustered on a grid (the sloppy simplifier, which keeps no topology)
// until the count is reached: only where no open border must stay, since
// clustering moves borders like everything else.  The result's triangles
// are put in the order the vertex-cache optimiser gives; the vertices'
// order follows from it, as every writer numbers vertices by first use.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <meshoptimizer.h>

#include "reduceutil.h"

namespace {

bool fits_float(const vec& l) {
  return std::isfinite(float(l.x)) && std::isfinite(float(l.y)) && std::isfinite(float(l.z));
}

bool corners_fit(const tri* t) {
  for (int k = 0; k < 3; k++) {
    if (!fits_float(t->nodes[k]->loc)) return false;
  }
  return true;
}

// Takes out the triangles that cover no surface of their own, which
// collapses can leave behind: two on the same three nodes facing opposite
// ways (a fold of zero volume) go both, and of several facing the same way
// one stays.  The others keep their order.
size_t drop_doubled(unsigned* indices, size_t count) {
  const size_t n = count / 3;
  struct key {
    unsigned v[3];     // the corners, sorted
    bool even;         // the corners' order is an even turn of the sorted one
    size_t triangle;
  };
  std::vector<key> keys(n);
  for (size_t i = 0; i < n; i++) {
    const unsigned* t = indices + 3 * i;
    key& k = keys[i];
    // The turn that begins at the smallest corner: the same for every
    // even order.
    size_t m = t[0] < t[1] ? (t[0] < t[2] ? 0 : 2) : (t[1] < t[2] ? 1 : 2);
    unsigned a = t[m], b = t[(m + 1) % 3], c = t[(m + 2) % 3];
    k.even = b < c;
    k.v[0] = a;
    k.v[1] = b < c ? b : c;
    k.v[2] = b < c ? c : b;
    k.triangle = i;
  }
  std::sort(keys.begin(), keys.end(), [](const key& x, const key& y) {
    if (x.v[0] != y.v[0]) return x.v[0] < y.v[0];
    if (x.v[1] != y.v[1]) return x.v[1] < y.v[1];
    if (x.v[2] != y.v[2]) return x.v[2] < y.v[2];
    return x.triangle < y.triangle;
  });
  std::vector<char> drop(n, 0);
  bool any = false;
  for (size_t i = 0; i < n;) {
    size_t j = i;
    size_t even = 0, odd = 0;
    while (j < n && std::equal(keys[j].v, keys[j].v + 3, keys[i].v)) (keys[j++].even ? even : odd)++;
    if (j - i > 1) {
      // What stays: one facing the way most of them face, none on a tie.
      bool keep_even = even > odd, keep_odd = odd > even;
      for (size_t k = i; k < j; k++) {
        bool keep = keys[k].even ? keep_even : keep_odd;
        if (keep) {
          keep_even = keep_odd = false;
          continue;
        }
        drop[keys[k].triangle] = 1;
        any = true;
      }
    }
    i = j;
  }
  if (!any) return count;
  size_t out = 0;
  for (size_t i = 0; i < n; i++) {
    if (drop[i]) continue;
    for (int k = 0; k < 3; k++) indices[out++] = indices[3 * i + size_t(k)];
  }
  return out;
}

}  // namespace

void index_mesh(tri* list, indexed_mesh* m) {
  for (tri* t = list; t; t = t->next)
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
  vec lo{0, 0, 0}, hi{0, 0, 0};
  for (tri* t = list; t; t = t->next) {
    if (!corners_fit(t)) {
      m->left_out++;
      continue;
    }
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      if (n->index == -1) {
        n->index = int(m->nodes.size());
        const vec& l = n->loc;
        if (m->nodes.empty()) {
          lo = l;
          hi = l;
        } else {
          lo = vec{std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z)};
          hi = vec{std::max(hi.x, l.x), std::max(hi.y, l.y), std::max(hi.z, l.z)};
        }
        m->nodes.push_back(n);
        m->positions.push_back(float(l.x));
        m->positions.push_back(float(l.y));
        m->positions.push_back(float(l.z));
      }
      m->indices.push_back(unsigned(n->index));
    }
  }
  m->diagonal = length(from(lo, hi));
  if (!m->nodes.empty()) m->scale = meshopt_simplifyScale(m->positions.data(), m->nodes.size(), 3 * sizeof(float));
}

bool has_open_border(const indexed_mesh& m) {
  std::vector<uint64_t> edges;
  edges.reserve(m.indices.size());
  for (size_t i = 0; i < m.indices.size(); i += 3) {
    for (int k = 0; k < 3; k++) {
      uint64_t a = m.indices[i + size_t(k)], b = m.indices[i + size_t((k + 1) % 3)];
      if (a == b) continue;
      edges.push_back(a < b ? a << 32 | b : b << 32 | a);
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) j++;
    if (j - i == 1) return true;
    i = j;
  }
  return false;
}

void reduce_level(const indexed_mesh& m, const level_goal& goal, bool lock_borders, reduced_level* out) {
  const size_t index_count = m.indices.size();
  const size_t vertices = m.nodes.size();
  const float* positions = m.positions.data();
  const size_t stride = 3 * sizeof(float);
  // The simplifier's errors are fractions of its own unit, the largest
  // extent; ours are fractions of the diagonal.
  const double to_diagonal = m.diagonal > 0 ? double(m.scale) / m.diagonal : 0;
  std::vector<unsigned> result(index_count);
  size_t count = index_count;
  out->outcome = LEVEL_WHOLE;
  out->error = 0;
  if (index_count == 0) {
    out->indices.clear();
    return;
  }
  const unsigned options = lock_borders ? unsigned(meshopt_SimplifyLockBorder) : 0u;
  if (goal.by_error) {
    float bound = to_diagonal > 0 ? float(goal.error / to_diagonal) : 0.0f;
    float reached = 0;
    count = meshopt_simplify(result.data(), m.indices.data(), index_count, positions, vertices, stride, 0, bound,
                             options, &reached);
    out->outcome = LEVEL_REACHED;
    out->error = double(reached) * to_diagonal;
  } else if (3 * goal.triangles < index_count) {
    const size_t target = 3 * goal.triangles;
    float reached = 0;
    count = meshopt_simplify(result.data(), m.indices.data(), index_count, positions, vertices, stride, target,
                             FLT_MAX, options, &reached);
    out->outcome = LEVEL_REACHED;
    out->error = double(reached) * to_diagonal;
    if (count > target) {
      if (lock_borders && has_open_border(m)) {
        out->outcome = LEVEL_BORDERS;
      } else {
        std::vector<unsigned> clustered(count);
        float clustered_error = 0;
        size_t n = meshopt_simplifySloppy(clustered.data(), result.data(), count, positions, vertices, stride, target,
                                          1.0f, &clustered_error);
        if (n > 0 && n < count) {
          clustered.resize(n);
          result.swap(clustered);
          count = n;
          out->error = std::max(out->error, double(clustered_error) * to_diagonal);
        }
        out->outcome = count <= target ? LEVEL_CLUSTERED : LEVEL_SHORT;
      }
    }
  } else {
    std::copy(m.indices.begin(), m.indices.end(), result.begin());
  }
  if (out->outcome != LEVEL_WHOLE) count = drop_doubled(result.data(), count);
  result.resize(count);
  out->indices.resize(count);
  if (count > 0) meshopt_optimizeVertexCache(out->indices.data(), result.data(), count, vertices);
}

tri* level_list(const indexed_mesh& m, const reduced_level& level) {
  const size_t n = level.indices.size() / 3;
  if (n == 0) return nullptr;
  read_tri* tris = new_tris(n);
  for (size_t i = 0; i < n; i++) {
    tri* t = &tris[i];
    t->index = int(i);
    for (int k = 0; k < 3; k++) t->nodes[k] = m.nodes[level.indices[3 * i + size_t(k)]];
    t->next = i + 1 < n ? &tris[i + 1] : nullptr;
  }
  return &tris[0];
}
