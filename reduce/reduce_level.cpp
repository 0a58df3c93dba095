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
//
// A large mesh is reduced in pieces, all at once: each piece to its share
// of the count with its cuts held, its collapses ranked by the quadrics of
// the mesh's own triangles; then sibling pieces joined pair by pair, the
// cut between them freed, each pair to its share again, and at last the
// two halves joined and reduced to the count.  A piece or pair keeps a few
// triangles for every node on its cuts, so that it is never squeezed
// against them.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include <meshoptimizer.h>

#include "reduceutil.h"
#include "threads.h"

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

namespace {

constexpr size_t STRIDE = 3 * sizeof(float);

// A part of the mesh on vertices of its own, numbered in order of first
// use, for the simplifier: it works on arrays as long as the vertices it is
// given, so a small part of a large mesh goes faster alone.
struct compact_part {
  std::vector<unsigned> global;    // mesh vertex of each vertex of the part
  std::vector<float> positions;    // three per vertex of the part
  std::vector<unsigned> indices;   // three per triangle, in the part's numbers
  float scale = 0;                 // the simplifier's unit for the part
};

void compact(const indexed_mesh& m, const unsigned* indices, size_t count, compact_part* c) {
  std::vector<unsigned> local(m.nodes.size(), ~0u);
  c->indices.resize(count);
  for (size_t i = 0; i < count; i++) {
    unsigned v = indices[i];
    if (local[v] == ~0u) {
      local[v] = unsigned(c->global.size());
      c->global.push_back(v);
      c->positions.insert(c->positions.end(), &m.positions[3 * size_t(v)], &m.positions[3 * size_t(v)] + 3);
    }
    c->indices[i] = local[v];
  }
  if (!c->global.empty()) c->scale = meshopt_simplifyScale(c->positions.data(), c->global.size(), STRIDE);
}

// The simplifier on a part, to `target` indices within `bound` (a
// fraction of the part's unit); the result in mesh vertex numbers, its
// error as a fraction of the mesh's diagonal.
size_t simplify_part(const indexed_mesh& m, const compact_part& c, size_t target, float bound, unsigned options,
                     std::vector<unsigned>* result, double* error) {
  std::vector<unsigned> local(c.indices.size());
  float reached = 0;
  if (target >= c.indices.size()) {
    result->resize(c.indices.size());
    for (size_t i = 0; i < c.indices.size(); i++) (*result)[i] = c.global[c.indices[i]];
    *error = 0;
    return c.indices.size();
  }
  size_t n = meshopt_simplify(local.data(), c.indices.data(), c.indices.size(), c.positions.data(), c.global.size(),
                              STRIDE, target, bound, options, &reached);
  result->resize(n);
  for (size_t i = 0; i < n; i++) (*result)[i] = c.global[local[i]];
  *error = m.diagonal > 0 ? double(reached) * double(c.scale) / m.diagonal : 0;
  return n;
}

// The vertex-cache optimiser's order of the triangles (in mesh vertex
// numbers), on a compact copy.
void cache_order(const indexed_mesh& m, const unsigned* indices, size_t count, unsigned* out) {
  if (count == 0) return;
  compact_part c;
  compact(m, indices, count, &c);
  std::vector<unsigned> local(count);
  meshopt_optimizeVertexCache(local.data(), c.indices.data(), count, c.global.size());
  for (size_t i = 0; i < count; i++) out[i] = c.global[local[i]];
}

// From the simplifier's result on the way to `target` indices: when it
// stopped short, clustering where the borders allow it; then the folds
// taken out and the triangles put in cache order.
void finish_count(const indexed_mesh& m, const compact_part& c, std::vector<unsigned>& result, size_t target,
                  bool lock_borders, reduced_level* out) {
  out->outcome = LEVEL_REACHED;
  if (result.size() > target) {
    if (lock_borders && has_open_border(m)) {
      out->outcome = LEVEL_BORDERS;
    } else {
      // The clustering works in the part's numbers.
      std::vector<unsigned> local(m.nodes.size(), ~0u), in(result.size()), clustered(result.size());
      for (size_t i = 0; i < c.global.size(); i++) local[c.global[i]] = unsigned(i);
      for (size_t i = 0; i < result.size(); i++) in[i] = local[result[i]];
      float clustered_error = 0;
      size_t n = meshopt_simplifySloppy(clustered.data(), in.data(), in.size(), c.positions.data(), c.global.size(),
                                        STRIDE, target, 1.0f, &clustered_error);
      if (n > 0 && n < result.size()) {
        result.resize(n);
        for (size_t i = 0; i < n; i++) result[i] = c.global[clustered[i]];
        if (m.diagonal > 0)
          out->error = std::max(out->error, double(clustered_error) * double(c.scale) / m.diagonal);
      }
      out->outcome = result.size() <= target ? LEVEL_CLUSTERED : LEVEL_SHORT;
    }
  }
  result.resize(drop_doubled(result.data(), result.size()));
  out->indices.resize(result.size());
  cache_order(m, result.data(), result.size(), out->indices.data());
}

// The nodes on a part's open border (its cuts, for a piece), counted as its
// edges that one triangle alone uses (a closed border has as many nodes as
// edges): each node's edges to the corners after it, in lists by node, so
// that an edge is looked up in the short lists of its two ends.
size_t cut_nodes(const compact_part& c) {
  const size_t vertices = c.global.size();
  const size_t corners = c.indices.size() - c.indices.size() % 3;
  std::vector<unsigned> first(vertices + 1, 0), next(corners);
  for (size_t i = 0; i < corners; i++) first[c.indices[i] + 1]++;
  for (size_t v = 0; v < vertices; v++) first[v + 1] += first[v];
  std::vector<unsigned> fill(first.begin(), first.end() - 1);
  for (size_t i = 0; i < corners; i++) {
    size_t t = i - i % 3;
    next[fill[c.indices[i]]++] = c.indices[t + (i - t + 1) % 3];
  }
  auto uses = [&](unsigned from, unsigned to) {
    size_t n = 0;
    for (unsigned k = first[from]; k < first[from + 1]; k++) n += next[k] == to;
    return n;
  };
  size_t border_edges = 0;
  for (size_t v = 0; v < vertices; v++) {
    for (unsigned k = first[v]; k < first[v + 1]; k++) {
      unsigned w = next[k];
      if (w != v && uses(unsigned(v), w) + uses(w, unsigned(v)) == 1) border_edges++;
    }
  }
  return border_edges;
}

// The corners of the given triangles of m, three per triangle.
std::vector<unsigned> corners_of(const indexed_mesh& m, const std::vector<unsigned>& tris) {
  std::vector<unsigned> indices(3 * tris.size());
  for (size_t i = 0; i < tris.size(); i++)
    for (int k = 0; k < 3; k++) indices[3 * i + size_t(k)] = m.indices[3 * size_t(tris[i]) + size_t(k)];
  return indices;
}

// Triangles a piece keeps for each node on its cuts, at least.
constexpr size_t CUT_ROOM = 7;

// Triangles per piece: a mesh is cut while a piece holds this many or more.
constexpr size_t PIECE_TRIANGLES = 65536;

// The triangles' centres.
float centre(const indexed_mesh& m, unsigned t, int axis) {
  const unsigned* v = &m.indices[3 * size_t(t)];
  return (m.positions[3 * size_t(v[0]) + size_t(axis)] + m.positions[3 * size_t(v[1]) + size_t(axis)] +
          m.positions[3 * size_t(v[2]) + size_t(axis)]) / 3.0f;
}

}  // namespace

void cut_into_pieces(const indexed_mesh& m, mesh_pieces* p) {
  p->triangles.clear();
  const size_t n = mesh_triangles(m);
  if (n < PIECE_TRIANGLES) return;
  std::vector<unsigned> order(n);
  for (size_t i = 0; i < n; i++) order[i] = unsigned(i);
  // Ranges of `order`, halved level by level at the median centre along
  // the longest side of their centres' box (ties by triangle number, so
  // that the halves depend on nothing but the mesh).
  std::vector<std::pair<size_t, size_t>> ranges{{0, n}};
  while (ranges.front().second - ranges.front().first >= PIECE_TRIANGLES) {
    std::vector<std::pair<size_t, size_t>> halves(2 * ranges.size());
    parallel_for(ranges.size(), 1, [&](size_t b, size_t e) {
      for (size_t r = b; r < e; r++) {
        size_t lo = ranges[r].first, hi = ranges[r].second;
        float mn[3], mx[3];
        for (int a = 0; a < 3; a++) mn[a] = mx[a] = centre(m, order[lo], a);
        for (size_t i = lo; i < hi; i++)
          for (int a = 0; a < 3; a++) {
            float c = centre(m, order[i], a);
            mn[a] = std::min(mn[a], c);
            mx[a] = std::max(mx[a], c);
          }
        int axis = 0;
        for (int a = 1; a < 3; a++)
          if (mx[a] - mn[a] > mx[axis] - mn[axis]) axis = a;
        size_t mid = lo + (hi - lo) / 2;
        auto before = [&](unsigned x, unsigned y) {
          float cx = centre(m, x, axis), cy = centre(m, y, axis);
          return cx < cy || (cx == cy && x < y);
        };
        // The median, found on a copy; then each half keeps the triangles
        // in the order the mesh lists them.
        std::vector<unsigned> copy(order.begin() + long(lo), order.begin() + long(hi));
        std::nth_element(copy.begin(), copy.begin() + long(mid - lo), copy.end(), before);
        const unsigned median = copy[mid - lo];
        std::stable_partition(order.begin() + long(lo), order.begin() + long(hi),
                              [&](unsigned t) { return before(t, median); });
        halves[2 * r] = {lo, mid};
        halves[2 * r + 1] = {mid, hi};
      }
    });
    ranges.swap(halves);
  }
  for (const auto& r : ranges) p->triangles.emplace_back(order.begin() + long(r.first), order.begin() + long(r.second));
}

void reduce_level(const indexed_mesh& m, const level_goal& goal, bool lock_borders, reduced_level* out) {
  const size_t index_count = m.indices.size();
  out->outcome = LEVEL_WHOLE;
  out->error = 0;
  if (index_count == 0) {
    out->indices.clear();
    return;
  }
  const unsigned options = lock_borders ? unsigned(meshopt_SimplifyLockBorder) : 0u;
  compact_part whole;
  whole.global.resize(m.nodes.size());
  for (size_t i = 0; i < whole.global.size(); i++) whole.global[i] = unsigned(i);
  whole.positions = m.positions;
  whole.indices = m.indices;
  whole.scale = m.scale;
  std::vector<unsigned> result;
  if (goal.by_error) {
    float bound = m.diagonal > 0 && m.scale > 0 ? float(goal.error * m.diagonal / double(m.scale)) : 0.0f;
    simplify_part(m, whole, 0, bound, options, &result, &out->error);
    finish_count(m, whole, result, result.size(), false, out);
    out->outcome = LEVEL_REACHED;
  } else if (3 * goal.triangles < index_count) {
    simplify_part(m, whole, 3 * goal.triangles, FLT_MAX, options, &result, &out->error);
    finish_count(m, whole, result, 3 * goal.triangles, lock_borders, out);
  } else {
    out->indices.resize(index_count);
    cache_order(m, m.indices.data(), index_count, out->indices.data());
  }
}

void reduce_levels(const indexed_mesh& m, const mesh_pieces& pieces, const std::vector<level_goal>& goals,
                   bool lock_borders, std::vector<reduced_level>* out) {
  const size_t n = mesh_triangles(m);
  const size_t levels = goals.size();
  if (pieces.triangles.empty() || n == 0) {
    parallel_for(levels, 1, [&](size_t b, size_t e) {
      for (size_t i = b; i < e; i++) reduce_level(m, goals[i], lock_borders, &(*out)[i]);
    });
    return;
  }
  // Every piece of every level at once: reduced to its share of the
  // level's count with its cuts (and the mesh's borders) held, or for a
  // whole level put in cache order; then each level joined and finished.
  const size_t count = pieces.triangles.size();
  // The nodes on each piece's cuts, the same at every level: they are held.
  std::vector<size_t> piece_cuts(count);
  parallel_for(count, 1, [&](size_t b, size_t e) {
    for (size_t p = b; p < e; p++) {
      std::vector<unsigned> indices = corners_of(m, pieces.triangles[p]);
      compact_part c;
      compact(m, indices.data(), indices.size(), &c);
      piece_cuts[p] = cut_nodes(c);
    }
  });
  std::vector<std::vector<unsigned>> results(levels * count);
  std::vector<double> errors(levels * count, 0);
  parallel_for(levels * count, 1, [&](size_t b, size_t e) {
    for (size_t task = b; task < e; task++) {
      const level_goal& goal = goals[task / count];
      const std::vector<unsigned>& tris = pieces.triangles[task % count];
      std::vector<unsigned> indices = corners_of(m, tris);
      std::vector<unsigned>& result = results[task];
      if (goal.triangles >= n) {
        result.resize(indices.size());
        cache_order(m, indices.data(), indices.size(), result.data());
        continue;
      }
      compact_part c;
      compact(m, indices.data(), indices.size(), &c);
      // The piece's share, rounded up, but no fewer than a few triangles
      // per node on its cut: a piece squeezed against its held cuts would
      // stretch triangles across itself.  The join's own pass takes the
      // rest.
      size_t share = (goal.triangles * tris.size() + n - 1) / n;
      size_t floor = CUT_ROOM * piece_cuts[task % count];
      if (share < floor) share = floor;
      simplify_part(m, c, 3 * share, FLT_MAX, meshopt_SimplifyLockBorder, &result, &errors[task]);
    }
  });
  // Sibling pieces joined pair by pair, the cut between them freed and the
  // others held, each pair reduced to its share as a piece is, until two
  // halves remain: the cuts go a few at a time, each with the room the
  // nodes along them need.
  std::vector<size_t> group_tris(count);
  for (size_t p = 0; p < count; p++) group_tris[p] = pieces.triangles[p].size();
  size_t groups = count;
  while (groups > 2 && groups % 2 == 0) {
    const size_t half = groups / 2;
    std::vector<std::vector<unsigned>> joined_results(levels * half);
    std::vector<double> joined_errors(levels * half, 0);
    parallel_for(levels * half, 1, [&](size_t b, size_t e) {
      for (size_t task = b; task < e; task++) {
        const size_t i = task / half, g = task % half;
        const std::vector<unsigned>& x = results[i * groups + 2 * g];
        const std::vector<unsigned>& y = results[i * groups + 2 * g + 1];
        std::vector<unsigned>& result = joined_results[task];
        joined_errors[task] = std::max(errors[i * groups + 2 * g], errors[i * groups + 2 * g + 1]);
        result = x;
        result.insert(result.end(), y.begin(), y.end());
        if (goals[i].triangles >= n) continue;
        compact_part c;
        compact(m, result.data(), result.size(), &c);
        const size_t tris = group_tris[2 * g] + group_tris[2 * g + 1];
        size_t share = (goals[i].triangles * tris + n - 1) / n;
        size_t floor = CUT_ROOM * cut_nodes(c);
        if (share < floor) share = floor;
        double error = 0;
        simplify_part(m, c, 3 * share, FLT_MAX, meshopt_SimplifyLockBorder, &result, &error);
        joined_errors[task] = std::max(joined_errors[task], error);
      }
    });
    for (size_t g = 0; g < half; g++) group_tris[g] = group_tris[2 * g] + group_tris[2 * g + 1];
    group_tris.resize(half);
    results.swap(joined_results);
    errors.swap(joined_errors);
    groups = half;
  }
  parallel_for(levels, 1, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) {
      reduced_level& level = (*out)[i];
      std::vector<unsigned> joined;
      level.error = 0;
      for (size_t p = 0; p < groups; p++) {
        joined.insert(joined.end(), results[i * groups + p].begin(), results[i * groups + p].end());
        level.error = std::max(level.error, errors[i * groups + p]);
      }
      if (goals[i].triangles >= n) {
        level.outcome = LEVEL_WHOLE;
        level.indices.swap(joined);
        continue;
      }
      compact_part c;
      compact(m, joined.data(), joined.size(), &c);
      std::vector<unsigned> result;
      double error = 0;
      const unsigned options = lock_borders ? unsigned(meshopt_SimplifyLockBorder) : 0u;
      simplify_part(m, c, 3 * goals[i].triangles, FLT_MAX, options, &result, &error);
      level.error = std::max(level.error, error);
      finish_count(m, c, result, 3 * goals[i].triangles, lock_borders, &level);
    }
  });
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
