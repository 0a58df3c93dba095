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
#include <cmath>
#include <cstdio>
#include <vector>

#include "smoothutil.h"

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

// The nodes of the global list, in list order.
std::vector<node*> list_nodes() {
  std::vector<node*> nodes;
  for (node* v = node_head; v; v = v->next) nodes.push_back(v);
  return nodes;
}

// Makes sure every triangle reached through the nodes' triangle lists has
// its normal entries, so that the parallel loops below only fill them: the
// triangles of the list get theirs from one allocation, any other (rare)
// one its own.
void give_corner_normals(tri* list, const std::vector<node*>& nodes) {
  give_normals(list);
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

// Sets t's has_normals; several nodes may set the same triangle's at once.
inline void mark_has_normals(tri* t) { __atomic_store_n(&t->has_normals, 1, __ATOMIC_RELAXED); }

// Fills fan[k] for every entry of v's triangle list.
void fill_fan(const node* v, int weighting, std::vector<fan_entry>& fan) {
  fan.resize(v->num_conn_tris);
  for (int k = 0; k < v->num_conn_tris; k++) {
    fan_entry& e = fan[k];
    double w;
    e.counts = triangle_normal_at(v->conn_tri[k], v->conn_corner[k], weighting, &e.n, &w);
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
// corner of every triangle at v.
void store_node_normal(node* v, const std::vector<fan_entry>& fan) {
  vec s{0, 0, 0};
  for (int k = 0; k < v->num_conn_tris; k++) {
    if (fan[k].counts) s = plus(s, fan[k].wn);
  }
  vec r;
  bool ok = unit(s, &r);
  for (int k = 0; k < v->num_conn_tris; k++) {
    tri* u = v->conn_tri[k];
    mark_has_normals(u);
    u->normal[v->conn_corner[k]] = ok ? r : find_tri_normal(u);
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

}  // namespace

int compute_normals_2(tri* list, int weighting) {
  std::fprintf(stderr, "Computing normal vectors.");
  std::fflush(stderr);
  const std::vector<node*> nodes = list_nodes();
  give_corner_normals(list, nodes);
  parallel_for(nodes.size(), NODE_CHUNK, [&](size_t b, size_t e) {
    std::vector<fan_entry> fan;
    for (size_t i = b; i < e; i++) {
      fill_fan(nodes[i], weighting, fan);
      store_node_normal(nodes[i], fan);
    }
  });
  std::fprintf(stderr, "\n");
  return 0;
}

namespace {

// The corner normals at v with the sharp-edge test against `threshold`.
void store_sharp_normals(node* v, const std::vector<fan_entry>& fan, int weighting, double threshold) {
  for (int i = 0; i < v->num_conn_tris; i++) {
    tri* t = v->conn_tri[i];
    // The fan already holds t's own normal when it was formed from t's
    // first corner (always, but for the angle weighting).  A triangle
    // without area has a normal that is not a number: no other triangle
    // passes the test against it.
    vec nt;
    if (weighting != WEIGHT_ANGLE || v->conn_corner[i] == 0) {
      nt = fan[i].counts ? fan[i].n : vec{NAN, NAN, NAN};
    } else if (!own_normal(t, &nt)) {
      nt = vec{NAN, NAN, NAN};
    }
    vec s{0, 0, 0};
    for (int k = 0; k < v->num_conn_tris; k++) {
      const fan_entry& e = fan[k];
      if (!e.counts) continue;
      if (v->conn_tri[k] != t && !(dot(nt, e.n) >= threshold)) continue;
      s = plus(s, e.wn);
    }
    vec r;
    t->normal[v->conn_corner[i]] = unit(s, &r) ? r : find_tri_normal(t);
    mark_has_normals(t);
  }
}

}  // namespace

int compute_normals_3(tri* list, int weighting, int sharp, double angle) {
  std::fprintf(stderr, "Computing normal vectors.");
  std::fflush(stderr);
  double threshold = std::cos(angle * 3.141592653589793 / 180);
  const std::vector<node*> nodes = list_nodes();
  give_corner_normals(list, nodes);
  parallel_for(nodes.size(), NODE_CHUNK, [&](size_t b, size_t e) {
    std::vector<fan_entry> fan;
    for (size_t i = b; i < e; i++) {
      fill_fan(nodes[i], weighting, fan);
      if (sharp) {
        store_sharp_normals(nodes[i], fan, weighting, threshold);
      } else {
        // Every triangle counts for every corner: the node normal.
        store_node_normal(nodes[i], fan);
      }
    }
  });
  std::fprintf(stderr, "\n");
  return 0;
}

int grow_surface_along_normal(tri* list, double distance) {
  (void)list;
  std::fprintf(stderr, "Growing boundary...");
  std::fflush(stderr);
  const std::vector<node*> nodes = list_nodes();
  parallel_for(nodes.size(), NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) {
      node* v = nodes[i];
      if (v->num_conn_tris == 0) continue;
      const tri* u = v->conn_tri[0];
      if (!u->has_normals) continue;
      vec n = u->normal[v->conn_corner[0]];
      v->loc.x = v->loc.x + distance * n.x;
      v->loc.y = v->loc.y + distance * n.y;
      v->loc.z = v->loc.z + distance * n.z;
    }
  });
  std::fprintf(stderr, "\n");
  return 0;
}
