// Node and corner normals from the triangles around each node.
//
// A triangle with a zero-length cross product has no normal and adds
// nothing to a sum; a sum that cannot be normalised (zero, or not a number)
// gives each corner concerned its own triangle's unit normal instead.
#include <cmath>
#include <cstdio>

#include "smoothutil.h"

namespace {

// Unit normal and weight of triangle u at its corner j.  Returns false when
// the triangle is degenerate and contributes nothing.
bool corner_normal(const tri* u, int j, int weighting, vec* n, double* w) {
  if (weighting == WEIGHT_ANGLE) {
    vec p = u->nodes[j]->loc;
    vec a = from(p, u->nodes[(j + 1) % 3]->loc);
    vec b = from(p, u->nodes[(j + 2) % 3]->loc);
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

void add_weighted(vec* s, double w, vec n) {
  vec t = vscale(w, n);
  *s = plus(*s, t);
}

// s / |s|, or false when s cannot be normalised.
bool unit(vec s, vec* r) {
  double l = length(s);
  if (!(l > 0) || !std::isfinite(l)) return false;
  *r = vec{s.x / l, s.y / l, s.z / l};
  return true;
}

}  // namespace

int compute_normals_2(tri* list, int weighting) {
  (void)list;
  std::fprintf(stderr, "Computing normal vectors.");
  for (node* v = node_head; v; v = v->next) {
    vec s{0, 0, 0};
    for (int k = 0; k < v->num_conn_tris; k++) {
      vec n;
      double w;
      if (corner_normal(v->conn_tri[k], v->conn_corner[k], weighting, &n, &w)) add_weighted(&s, w, n);
    }
    vec r;
    bool ok = unit(s, &r);
    for (int k = 0; k < v->num_conn_tris; k++) {
      tri* u = v->conn_tri[k];
      u->has_normals = 1;
      tri_normals(u)[v->conn_corner[k]] = ok ? r : find_tri_normal(u);
    }
  }
  std::fprintf(stderr, "\n");
  return 0;
}

int compute_normals_3(tri* list, int weighting, int sharp, double angle) {
  std::fprintf(stderr, "Computing normal vectors.");
  double threshold = std::cos(angle * 3.141592653589793 / 180);
  for (tri* t = list; t; t = t->next) {
    vec p0 = t->nodes[0]->loc;
    vec nt = norm(cross(from(p0, t->nodes[1]->loc), from(p0, t->nodes[2]->loc)));
    vec* out = tri_normals(t);
    for (int c = 0; c < 3; c++) {
      node* v = t->nodes[c];
      vec s{0, 0, 0};
      for (int k = 0; k < v->num_conn_tris; k++) {
        tri* u = v->conn_tri[k];
        vec n;
        double w;
        if (!corner_normal(u, v->conn_corner[k], weighting, &n, &w)) continue;
        if (sharp && u != t && !(dot(nt, n) >= threshold)) continue;
        add_weighted(&s, w, n);
      }
      vec r;
      out[c] = unit(s, &r) ? r : find_tri_normal(t);
    }
    t->has_normals = 1;
  }
  std::fprintf(stderr, "\n");
  return 0;
}

int grow_surface_along_normal(tri* list, double distance) {
  (void)list;
  std::fprintf(stderr, "Growing boundary...");
  for (node* v = node_head; v; v = v->next) {
    if (v->num_conn_tris == 0) continue;
    const tri* u = v->conn_tri[0];
    if (!u->normal) continue;
    vec n = u->normal[v->conn_corner[0]];
    v->loc.x = v->loc.x + distance * n.x;
    v->loc.y = v->loc.y + distance * n.y;
    v->loc.z = v->loc.z + distance * n.z;
  }
  std::fprintf(stderr, "\n");
  return 0;
}
