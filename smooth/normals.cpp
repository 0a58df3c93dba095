// Node and corner normals from the triangles around each node, and growth
// of the surface along them.
//
// A triangle with a zero-length cross product has no normal and adds
// nothing to a sum; a sum that cannot be normalised (zero, or not a number)
// gives each corner concerned its own triangle's unit normal instead.
//
// Both normal operations work node by node: the unit normal and weight of
// every triangle at the node are computed once, and the sums are then formed
// from them in the order of the node's triangle list, so each corner costs
// one normal and one angle however many sums it enters.  A node reads only
// positions and writes only the corners at it, so the nodes are worked
// through in parallel; growth moves each node by its own stored normal, in
// parallel too.
//
// A node's triangle list is the one the connectivity build keeps with the
// node, or in tarvorelax's build the one node_fans finds from the triangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "list_index.h"

#include "smoothutil.h"
#if !TARVO_CONN
#include "node_fans.h"
#endif

namespace {

// One triangle of a node's fan, seen from that node.
struct fan_entry {
  vec n;        // unit normal of the triangle at the node
  vec wn;       // weight times n: the term the triangle adds to a sum
  bool counts;  // false for a triangle without area, which adds nothing
};

}  // namespace

bool triangle_normal_at(const tri* u, int j, int weighting, vec* n, double* w) {
  if (weighting == WEIGHT_ANGLE) {
    static const int next[3] = {1, 2, 0};
    vec p = u->nodes[j]->loc;
    vec a = from(p, u->nodes[next[j]]->loc);
    vec b = from(p, u->nodes[next[next[j]]]->loc);
    vec q = cross(a, b);
    double l = length(q);
    if (l == 0) return false;
    *n = vec{q.x / l, q.y / l, q.z / l};
    *w = std::acos(dot(a, b) / std::sqrt(lengthsq(a) * lengthsq(b)));
    return true;
  }
  vec p0 = u->nodes[0]->loc;
  vec q = cross(from(p0, u->nodes[1]->loc), from(p0, u->nodes[2]->loc));
  double l = length(q);
  if (l == 0) return false;
  *n = vec{q.x / l, q.y / l, q.z / l};
  *w = weighting == WEIGHT_AREA ? 0.5 * l : 1;
  return true;
}

namespace {

// Nodes per chunk of a parallel loop.
constexpr size_t NODE_CHUNK = 1024;

// Sets t's has_normals; several nodes may set the same triangle's at once.
inline void mark_has_normals(tri* t) { __atomic_store_n(&t->has_normals, 1, __ATOMIC_RELAXED); }

#if TARVO_CONN

// One node's triangle list: entry k is triangle at(k), at its corner(k).
struct fan {
  const node* v;
  int size() const { return v->num_conn_tris; }
  tri* at(int k) const { return v->conn_tri[k]; }
  int corner(int k) const { return v->conn_corner[k]; }
};

// The nodes of the global list in list order, with their triangle lists.
struct mesh_fans {
  std::vector<node*> nodes;
};

inline const std::vector<node*>& nodes_of(const mesh_fans& m) { return m.nodes; }

void find_mesh_fans(tri* list, mesh_fans* m) {
  (void)list;
  for (node* v = node_head; v; v = v->next) m->nodes.push_back(v);
}

void release_mesh_fans(const mesh_fans&) {}

inline fan fan_of(const mesh_fans& m, size_t i) { return fan{m.nodes[i]}; }

// Makes sure every triangle reached through the nodes' triangle lists has
// its normal entries, so that the parallel loops below only fill them: the
// triangles of the list get theirs from one allocation, any other (rare)
// one its own.
void give_corner_normals(tri* list, const mesh_fans& m) {
  give_normals(list);
  const std::vector<node*>& nodes = m.nodes;
  std::vector<char> missing((nodes.size() + NODE_CHUNK - 1) / NODE_CHUNK, 0);
  parallel_for(nodes.size(), NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++)
      for (int k = 0; k < nodes[i]->num_conn_tris; k++)
        if (!nodes[i]->conn_tri[k]->normal) missing[b / NODE_CHUNK] = 1;
  });
  for (size_t c = 0; c < missing.size(); c++) {
    if (!missing[c]) continue;
    size_t e = (c + 1) * NODE_CHUNK < nodes.size() ? (c + 1) * NODE_CHUNK : nodes.size();
    for (size_t i = c * NODE_CHUNK; i < e; i++)
      for (int k = 0; k < nodes[i]->num_conn_tris; k++) tri_normals(nodes[i]->conn_tri[k]);
  }
}

#else

struct fan {
  const node_fans* f;
  uint32_t first, count;
  int size() const { return int(count); }
  tri* at(int k) const { return f->made[f->use[first + uint32_t(k)] >> 2]; }
  int corner(int k) const { return int(f->use[first + uint32_t(k)] & 3); }
};

struct mesh_fans {
  node_slots slots;
  node_fans fans;
};

inline const std::vector<node*>& nodes_of(const mesh_fans& m) { return m.slots.nodes; }

void find_mesh_fans(tri* list, mesh_fans* m) { take_slots_and_fans(list, &m->slots, &m->fans); }

void release_mesh_fans(const mesh_fans& m) { give_back_slots(m.slots); }

inline fan fan_of(const mesh_fans& m, size_t i) {
  return fan{&m.fans, m.fans.first[i], m.fans.first[i + 1] - m.fans.first[i]};
}

// Every triangle of the lists is one of the list's.
void give_corner_normals(tri* list, const mesh_fans&) { give_normals(list); }

#endif

// Fills fan[k] for every entry of a node's triangle list.
void fill_fan(const fan& f, int weighting, std::vector<fan_entry>& entries) {
  entries.resize(size_t(f.size()));
  for (int k = 0; k < f.size(); k++) {
    fan_entry& e = entries[size_t(k)];
    double w;
    e.counts = triangle_normal_at(f.at(k), f.corner(k), weighting, &e.n, &w);
    if (e.counts) e.wn = vscale(w, e.n);
  }
}

// s / |s|, or false when s cannot be normalised.
bool unit(vec s, vec* r) {
  double l = length(s);
  if (!(l > 0) || !std::isfinite(l)) return false;
  *r = vec{s.x / l, s.y / l, s.z / l};
  return true;
}

// The sum of every counting term of the fan, normalised, copied into the
// corner of every triangle at the node.
void store_node_normal(const fan& f, const std::vector<fan_entry>& entries) {
  vec s{0, 0, 0};
  for (int k = 0; k < f.size(); k++) {
    if (entries[size_t(k)].counts) s = plus(s, entries[size_t(k)].wn);
  }
  vec r;
  bool ok = unit(s, &r);
  for (int k = 0; k < f.size(); k++) {
    tri* u = f.at(k);
    mark_has_normals(u);
    u->normal[f.corner(k)] = ok ? r : find_tri_normal(u);
  }
}

// Unit normal of t from its corner order, or false when t has no area.
bool own_normal(const tri* t, vec* n) {
  vec p0 = t->nodes[0]->loc;
  vec q = cross(from(p0, t->nodes[1]->loc), from(p0, t->nodes[2]->loc));
  double l = length(q);
  if (l == 0) return false;
  *n = vec{q.x / l, q.y / l, q.z / l};
  return true;
}

// The own normal a corner's triangle is tested with: the fan already holds
// it when it was formed from the triangle's first corner (always, but for
// the angle weighting).  A triangle without area has a normal that is not a
// number: no other triangle passes the test against it.
vec tested_normal(const fan& f, const std::vector<fan_entry>& entries, int weighting, int i) {
  vec nt;
  if (weighting != WEIGHT_ANGLE || f.corner(i) == 0) {
    nt = entries[size_t(i)].counts ? entries[size_t(i)].n : vec{NAN, NAN, NAN};
  } else if (!own_normal(f.at(i), &nt)) {
    nt = vec{NAN, NAN, NAN};
  }
  return nt;
}

// The sum, in fan order, of the terms of the triangles whose normals pass
// the test against nt, and of t's own.
vec sharp_sum(const fan& f, const std::vector<fan_entry>& entries, const tri* t, vec nt, double threshold) {
  vec s{0, 0, 0};
  for (int k = 0; k < f.size(); k++) {
    const fan_entry& e = entries[size_t(k)];
    if (!e.counts) continue;
    if (f.at(k) != t && !(dot(nt, e.n) >= threshold)) continue;
    s = plus(s, e.wn);
  }
  return s;
}

void store_corner(const fan& f, int i, vec s) {
  tri* t = f.at(i);
  vec r;
  t->normal[f.corner(i)] = unit(s, &r) ? r : find_tri_normal(t);
  mark_has_normals(t);
}

// A long fan's sums, each formed once for all the corners that test with
// the same normal (the same bits).  A corner's sum is the sum for its tested
// normal, unless its triangle's own terms are not all in that sum: when its
// own term counts and fails its own test, or when the triangle counts at
// two entries of the fan (two corners on the node, which leaves it no area
// unless a position is not finite); such a corner's sum is formed alone.
struct sharp_sums {
  struct key {
    uint64_t b[3];
    bool operator==(const key& o) const { return b[0] == o.b[0] && b[1] == o.b[1] && b[2] == o.b[2]; }
  };
  struct key_hash {
    size_t operator()(const key& k) const {
      uint64_t h = k.b[0] * 0x9e3779b97f4a7c15ULL;
      h = (h ^ (h >> 29) ^ k.b[1]) * 0xbf58476d1ce4e5b9ULL;
      h = (h ^ (h >> 31) ^ k.b[2]) * 0x94d049bb133111ebULL;
      return size_t(h ^ (h >> 32));
    }
  };
  std::unordered_map<key, vec, key_hash> by_normal;
  std::vector<const tri*> counted, twice;  // triangles of counting entries; those met twice
  // The counting normals in two groups, those on the side of the first
  // one and those opposite (a fan turned over in part), each held in a cone
  // (its axis and half angle; ok false when it has none to speak of); and
  // the sums, in fan order, of the terms of the groups each tested normal
  // passes whole: of both, of group 0 alone, of group 1 alone.
  struct cone {
    bool ok;
    vec axis;
    double half_angle;
  } cones[2];
  std::vector<uint8_t> group;  // of each entry
  vec sum_of[3];
  bool summed[3];
};

// The margin by which the test must pass (or fail) at a cone's far (near)
// edge for every normal in the cone to pass (fail) as computed: far above
// the rounding of the dot products and of the angles.
constexpr double CONE_MARGIN = 1e-6;

void find_cones(const std::vector<fan_entry>& entries, sharp_sums* sums) {
  vec first{0, 0, 0}, s[2] = {{0, 0, 0}, {0, 0, 0}};
  bool any[2] = {false, false}, finite = true, started = false;
  sums->group.assign(entries.size(), 0);
  for (size_t k = 0; k < entries.size(); k++) {
    const fan_entry& e = entries[k];
    if (!e.counts) continue;
    finite = finite && std::isfinite(e.n.x) && std::isfinite(e.n.y) && std::isfinite(e.n.z);
    if (!started) first = e.n, started = true;
    int g = dot(first, e.n) >= 0 ? 0 : 1;
    sums->group[k] = uint8_t(g);
    any[g] = true;
    s[g] = plus(s[g], e.n);
  }
  for (int g = 0; g < 2; g++) {
    sharp_sums::cone& c = sums->cones[g];
    c.ok = finite && (any[g] ? unit(s[g], &c.axis) : true);
    c.half_angle = -1;  // an empty group: every test passes and fails it
    if (!c.ok || !any[g]) continue;
    double low = 1;
    for (size_t k = 0; k < entries.size(); k++) {
      if (entries[k].counts && sums->group[k] == g) low = std::min(low, dot(c.axis, entries[k].n));
    }
    c.half_angle = std::acos(std::max(-1.0, low));
  }
  for (bool& d : sums->summed) d = false;
}

// Whether every normal of a cone passes the test against nt (1), every one
// fails it (0), or neither is sure (-1).
int cone_test(const sharp_sums::cone& c, vec nt, double threshold) {
  if (!c.ok) return -1;
  if (c.half_angle < 0) return 1;
  double g = dot(nt, c.axis);
  if (!std::isfinite(g)) return -1;
  double gamma = std::acos(std::max(-1.0, std::min(1.0, g)));
  double far = gamma + c.half_angle, near = gamma - c.half_angle;
  if (far <= 3.141592653589793 && std::cos(far) >= threshold + CONE_MARGIN) return 1;
  if (near >= 0 && std::cos(near) <= threshold - CONE_MARGIN) return 0;
  return -1;
}

// The sum for nt when the cones settle it: every counting term whose group
// nt passes, in fan order.  False when a cone leaves it open.
bool cone_sum(const std::vector<fan_entry>& entries, sharp_sums* sums, vec nt, double threshold, vec* out) {
  int pass[2] = {cone_test(sums->cones[0], nt, threshold), cone_test(sums->cones[1], nt, threshold)};
  if (pass[0] < 0 || pass[1] < 0) return false;
  if (!pass[0] && !pass[1]) {
    // Nothing passes: the empty sum (the corner's own term, when it counts,
    // has failed its own test and is formed alone before this).
    *out = vec{0, 0, 0};
    return true;
  }
  int which = pass[0] && pass[1] ? 0 : pass[0] ? 1 : 2;
  if (!sums->summed[which]) {
    vec s{0, 0, 0};
    for (size_t k = 0; k < entries.size(); k++) {
      if (entries[k].counts && pass[sums->group[k]]) s = plus(s, entries[k].wn);
    }
    sums->sum_of[which] = s;
    sums->summed[which] = true;
  }
  *out = sums->sum_of[which];
  return true;
}

sharp_sums::key key_of(vec v) {
  sharp_sums::key k;
  std::memcpy(&k.b[0], &v.x, 8);
  std::memcpy(&k.b[1], &v.y, 8);
  std::memcpy(&k.b[2], &v.z, 8);
  return k;
}

// The corner normals at a node with the sharp-edge test against
// `threshold`.
void store_sharp_normals(const fan& f, const std::vector<fan_entry>& entries, int weighting, double threshold,
                         sharp_sums* sums) {
  if (!is_long_list(f.size())) {
    for (int i = 0; i < f.size(); i++) {
      store_corner(f, i, sharp_sum(f, entries, f.at(i), tested_normal(f, entries, weighting, i), threshold));
    }
    return;
  }
  sums->by_normal.clear();
  sums->counted.clear();
  sums->twice.clear();
  for (int k = 0; k < f.size(); k++) {
    if (entries[size_t(k)].counts) sums->counted.push_back(f.at(k));
  }
  std::sort(sums->counted.begin(), sums->counted.end());
  find_cones(entries, sums);
  for (size_t k = 1; k < sums->counted.size(); k++) {
    if (sums->counted[k] == sums->counted[k - 1]) sums->twice.push_back(sums->counted[k]);
  }
  for (int i = 0; i < f.size(); i++) {
    vec nt = tested_normal(f, entries, weighting, i);
    const fan_entry& own = entries[size_t(i)];
    if ((own.counts && !(dot(nt, own.n) >= threshold)) ||
        (!sums->twice.empty() && std::binary_search(sums->twice.begin(), sums->twice.end(), f.at(i)))) {
      store_corner(f, i, sharp_sum(f, entries, f.at(i), nt, threshold));
      continue;
    }
    auto got = sums->by_normal.try_emplace(key_of(nt));
    if (got.second) {
      if (!cone_sum(entries, sums, nt, threshold, &got.first->second)) {
        got.first->second = sharp_sum(f, entries, nullptr, nt, threshold);
      }
    }
    store_corner(f, i, got.first->second);
  }
}

}  // namespace

int compute_normals_3(tri* list, int weighting, int sharp, double angle) {
  std::fprintf(stderr, "Computing normal vectors.");
  std::fflush(stderr);
  double threshold = std::cos(angle * 3.141592653589793 / 180);
  mesh_fans m;
  find_mesh_fans(list, &m);
  give_corner_normals(list, m);
  parallel_for(nodes_of(m).size(), NODE_CHUNK, [&](size_t b, size_t e) {
    std::vector<fan_entry> entries;
    sharp_sums sums;
    for (size_t i = b; i < e; i++) {
      const fan f = fan_of(m, i);
      fill_fan(f, weighting, entries);
      if (sharp) {
        store_sharp_normals(f, entries, weighting, threshold, &sums);
      } else {
        // Every triangle counts for every corner: the node normal.
        store_node_normal(f, entries);
      }
    }
  });
  release_mesh_fans(m);
  std::fprintf(stderr, "\n");
  return 0;
}

// The per-corner normals without sharp edges are the node normals.
int compute_normals_2(tri* list, int weighting) { return compute_normals_3(list, weighting, 0, 0.0); }

int grow_surface_along_normal(tri* list, double distance) {
  std::fprintf(stderr, "Growing boundary...");
  std::fflush(stderr);
  mesh_fans m;
  find_mesh_fans(list, &m);
  parallel_for(nodes_of(m).size(), NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) {
      const fan f = fan_of(m, i);
      if (f.size() == 0) continue;
      const tri* u = f.at(0);
      if (!u->has_normals) continue;
      vec n = u->normal[f.corner(0)];
      node* v = nodes_of(m)[i];
      v->loc.x = v->loc.x + distance * n.x;
      v->loc.y = v->loc.y + distance * n.y;
      v->loc.z = v->loc.z + distance * n.z;
    }
  });
  release_mesh_fans(m);
  std::fprintf(stderr, "\n");
  return 0;
}
