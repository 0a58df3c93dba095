/*
 * Supplies the smoothing tests with meshes and with plain, slow models of the algorithms to
 * compare against. Mesh builders return raw text, which read_mesh passes through the real input
 * reader, so the tests work on nodes joined as the program joins them. The models find a node's
 * triangles through model_uses, and so describe the mesh last read. They write their results into
 * the same nodes and triangles as the library does, so a caller must copy positions or normals out
 * between runs. Sums are taken in a fixed order, because the results are compared bit for bit.
 */
#include "smooth_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "inout.h"
#include "test_files.h"

namespace {
tri* mesh_list = nullptr;  // the mesh last read
#if !TARVO_CONN
// Its nodes' triangle lists, found once per mesh.
std::unordered_map<const node*, std::vector<std::pair<tri*, int>>> mesh_uses;
#endif
}  // namespace

// Replaces the current mesh: the store is reset before reading, so take node and triangle pointers
// afresh after each call.
tri* read_mesh(const std::string& raw) {
  std::string name = scratch_file(raw, "raw");
  reset_store();
  testing::internal::CaptureStderr();
  tri* list = read_input(name.c_str(), 0);
  testing::internal::GetCapturedStderr();
  mesh_list = list;
#if !TARVO_CONN
  // The keys are node addresses, which a new mesh may use again; old entries would then add
  // triangles of the previous mesh.
  mesh_uses.clear();
  std::vector<tri*> made;
  for (tri* t = list; t; t = t->next) made.push_back(t);
  // Runs from the list's tail to its head, so a node's uses stand in the reverse of list order.
  // That order decides how floating-point sums round.
  for (size_t m = made.size(); m-- > 0;)
    for (int c = 0; c < 3; c++) mesh_uses[made[m]->nodes[c]].push_back({made[m], c});
#endif
  return list;
}

// Lists the triangles at v, each with the corner number v has there. The first entry matters to
// callers, and a node in no triangle gives an empty result.
std::vector<std::pair<tri*, int>> model_uses(const node* v) {
  std::vector<std::pair<tri*, int>> uses;
#if TARVO_CONN
  for (int k = 0; k < v->num_conn_tris; k++) uses.push_back({v->conn_tri[k], v->conn_corner[k]});
#else
  // Uses find rather than the index operator, which would insert an empty entry for a lone node.
  auto it = mesh_uses.find(v);
  if (it != mesh_uses.end()) uses = it->second;
#endif
  return uses;
}

// Takes the other two corners of each use, keeping the first sighting of each node: for corner 2
// these are corners 0 and 1. v itself is not filtered out, so a triangle with two corners on v
// makes v its own neighbour.
std::vector<node*> model_neighbours(const node* v) {
  std::vector<node*> out;
  for (const auto& u : model_uses(v)) {
    for (int step : {1, 2}) {
      node* m = u.first->nodes[(u.second + step) % 3];
      if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
    }
  }
  return out;
}

namespace {

// Seventeen significant digits are enough for a double to read back unchanged; the trailing space
// separates the numbers on a line.
std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g ", v);
  return b;
}

vec unit_vec(vec p) { return norm(p); }

// Vertices and corner triples of the icosphere.
void icosphere(int level, std::vector<vec>* v, std::vector<int>* f) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  *v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
        {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  *f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7, 6, 7, 1, 8,
        3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  for (vec& p : *v) p = unit_vec(p);
  // Each level turns one triangle into four, so level 2 has 320 triangles and level 5 has 20480.
  for (int l = 0; l < level; l++) {
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      // Ordering the two ends gives both triangles on an edge the same key, so they share one
      // midpoint and the surface stays closed.
      auto key = std::make_pair(std::min(a, b), std::max(a, b));
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      v->push_back(unit_vec(midpt((*v)[a], (*v)[b])));
      return mid[key] = int(v->size()) - 1;
    };
    std::vector<int> g;
    for (size_t i = 0; i < f->size(); i += 3) {
      int a = (*f)[i], b = (*f)[i + 1], c = (*f)[i + 2];
      int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      // Three corner triangles and the middle one, all wound like the original.
      g.insert(g.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
    }
    f->swap(g);
  }
}

// A draw of 0 gives -amount and 32767 gives +amount. A number is drawn even when amount is 0.
double jitter_of(double amount) { return amount * (tarvo_rand() / 16383.5 - 1); }

}  // namespace

std::string raw_line(vec a, vec b, vec c) {
  return num(a.x) + num(a.y) + num(a.z) + num(b.x) + num(b.y) + num(b.z) + num(c.x) + num(c.y) +
         num(c.z) + "\n";
}

std::string icosphere_raw(int level, double jitter) {
  std::vector<vec> v;
  std::vector<int> f;
  icosphere(level, &v, &f);
  // The fixed seed makes the mesh the same on every run. Braces evaluate left to right, so x, y
  // and z take their draws in that order.
  tarvo_srand(7);
  for (vec& p : v) p = vec{p.x + jitter_of(jitter), p.y + jitter_of(jitter), p.z + jitter_of(jitter)};
  std::string s;
  for (size_t i = 0; i < f.size(); i += 3) s += raw_line(v[f[i]], v[f[i + 1]], v[f[i + 2]]);
  return s;
}

std::string awkward_raw(int level) {
  std::vector<vec> v;
  std::vector<int> f;
  icosphere(level, &v, &f);
  tarvo_srand(11);
  for (vec& p : v) p = vec{p.x + jitter_of(0.05), p.y + jitter_of(0.05), p.z + jitter_of(0.05)};
  std::string s;
  for (size_t i = 0; i < f.size(); i += 3) {
    size_t k = i / 3;
    // Skipping here also drops any extra triangle that the tests below would have added for this
    // k.
    if (k % 29 == 3) continue;  // holes
    int a = f[i], b = f[i + 1], c = f[i + 2];
    if (k % 17 == 5) std::swap(b, c);  // reversed
    s += raw_line(v[a], v[b], v[c]);
    if (k % 41 == 7) s += raw_line(v[a], v[a], v[b]);                       // two corners on one node
    if (k % 43 == 9) s += raw_line(v[a], midpt(v[a], v[b]), v[b]);          // collinear
    if (k % 47 == 11) s += raw_line(v[a], v[c], v[b]);                      // lying on it, reversed
  }
  // A fan of 30 triangles around an apex: 31 neighbours.
  for (int i = 0; i < 30; i++) {
    // The end of one step is computed just as the start of the next, so neighbouring triangles
    // share exact rim points. Thirty steps of 0.2 reach 6 radians, short of a full turn, so the
    // rim stays open with 31 points.
    double a0 = i * 0.2, a1 = (i + 1) * 0.2;
    s += raw_line(vec{5, 0, 1}, vec{5 + std::cos(a0), std::sin(a0), 0.1 * i},
                  vec{5 + std::cos(a1), std::sin(a1), 0.1 * (i + 1)});
  }
  return s;
}

std::vector<node*> list_nodes() {
  std::vector<node*> v;
  for (node* n = node_head; n; n = n->next) v.push_back(n);
  return v;
}

std::vector<vec> positions() {
  std::vector<vec> p;
  for (node* n = node_head; n; n = n->next) p.push_back(n->loc);
  return p;
}

// Expects positions saved from the same node list, with no node added since: p must have at least
// one entry per node, in list order.
void set_positions(const std::vector<vec>& p) {
  size_t i = 0;
  for (node* n = node_head; n; n = n->next) n->loc = p[i++];
}

// A triangle without normals yields zero vectors, and its normal entries are not touched, as they
// may not exist yet.
std::vector<vec> corner_normals(tri* list) {
  std::vector<vec> out;
  for (tri* t = list; t; t = t->next)
    for (int c = 0; c < 3; c++) out.push_back(t->has_normals ? t->normal[c] : vec{0, 0, 0});
  return out;
}

std::vector<int> normal_flags(tri* list) {
  std::vector<int> out;
  for (tri* t = list; t; t = t->next) out.push_back(t->has_normals);
  return out;
}

// Unlike ==, this tells 0 from -0 and accepts NaNs with equal bits. Sizes are compared first, so
// memcmp stays inside both arrays.
bool same_bits(const std::vector<vec>& a, const std::vector<vec>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(vec)) == 0;
}

// ------------------------------------------------------------------ models

namespace {

// Unit normal and weight of u at corner j, as written; false without area.
bool model_corner(const tri* u, int j, int weighting, vec* n, double* w) {
  vec q;
  // Mode 3 weights by the angle at corner j, so its edges start there; a right angle weighs about
  // 1.571. The other modes use the whole triangle from corner 0: mode 2 weighs by area, half the
  // cross product's length, and the rest by 1. On false, n and w are left unset.
  if (weighting == 3) {
    vec p = u->nodes[j]->loc;
    vec a = from(p, u->nodes[(j + 1) % 3]->loc);
    vec b = from(p, u->nodes[(j + 2) % 3]->loc);
    q = cross(a, b);
    if (length(q) == 0) return false;
    *n = norm(q);
    *w = std::acos(dot(a, b) / std::sqrt(lengthsq(a) * lengthsq(b)));
    return true;
  }
  q = cross(from(u->nodes[0]->loc, u->nodes[1]->loc), from(u->nodes[0]->loc, u->nodes[2]->loc));
  if (length(q) == 0) return false;
  *n = norm(q);
  *w = weighting == 2 ? 0.5 * length(q) : 1;
  return true;
}

// Refuses a zero, NaN or infinite sum and leaves r unset, so the caller must use its fallback.
bool model_unit(vec s, vec* r) {
  double l = length(s);
  if (l == 0 || std::isnan(l) || std::isinf(l)) return false;
  *r = norm(s);
  return true;
}

}  // namespace

void model_normals_2(int weighting) {
  for (node* v = node_head; v; v = v->next) {
    const std::vector<std::pair<tri*, int>> uses = model_uses(v);
    vec s{0, 0, 0};
    for (const auto& u : uses) {
      vec n;
      double w;
      if (model_corner(u.first, u.second, weighting, &n, &w)) s = plus(s, vscale(w, n));
    }
    vec r;
    bool ok = model_unit(s, &r);
    // The sum is finished before this second walk hands it out. If it has no direction, each
    // corner takes its own triangle's normal instead.
    for (const auto& u : uses) {
      u.first->has_normals = 1;
      tri_normals(u.first)[u.second] = ok ? r : find_tri_normal(u.first);
    }
  }
}

void model_normals_3(tri* list, int weighting, int sharp, double angle) {
  double t_min = std::cos(angle * 3.141592653589793 / 180);
  for (tri* t = list; t; t = t->next) {
    vec q = cross(from(t->nodes[0]->loc, t->nodes[1]->loc), from(t->nodes[0]->loc, t->nodes[2]->loc));
    vec nt = norm(q);
    for (int c = 0; c < 3; c++) {
      node* v = t->nodes[c];
      vec s{0, 0, 0};
      for (const auto& use : model_uses(v)) {
        tri* u = use.first;
        vec n;
        double w;
        if (!model_corner(u, use.second, weighting, &n, &w)) continue;
        // The own triangle is exempt, since rounding could put its dot product just under the
        // limit at 0 degrees. The negated >= also drops a NaN, which a plain < would let through.
        if (sharp && u != t && !(dot(nt, n) >= t_min)) continue;
        s = plus(s, vscale(w, n));
      }
      vec r;
      tri_normals(t)[c] = model_unit(s, &r) ? r : find_tri_normal(t);
    }
    t->has_normals = 1;
  }
}

#if TARVO_SMOOTHING

void model_laplace(int passes) {
  std::unordered_map<const node*, std::vector<node*>> neighbours;
  // Passes move nodes but never change which triangles they belong to, so the neighbours are found
  // once.
  for (node* v = node_head; v; v = v->next) neighbours[v] = model_neighbours(v);
  for (int p = 0; p < passes; p++) {
    // New positions are kept apart until the pass ends, so each node averages its neighbours' old
    // positions and the node order has no effect.
    std::unordered_map<const node*, vec> new_loc;
    for (node* v = node_head; v; v = v->next) new_loc[v] = v->loc;
    for (node* v = node_head; v; v = v->next) {
      const std::vector<node*>& nb = neighbours[v];
      int m = int(nb.size());
      if (m < 1) continue;
      vec s{0, 0, 0};
      for (node* w : nb) s = plus(s, w->loc);
      // Scaling the sum first and dividing by m afterwards is part of the model; another order
      // could round differently and break the bitwise comparison.
      vec t = vscale(0.1, s);
      vec& n = new_loc[v];
      n = vec{(n.x + t.x / m) / 1.1, (n.y + t.y / m) / 1.1, (n.z + t.z / m) / 1.1};
    }
    for (node* v = node_head; v; v = v->next) v->loc = new_loc[v];
  }
}

// Ten equal steps, with normals and edges taken afresh in each. For a triangle edge the force is
// perpendicular to it in the triangle's plane, and both ends get the full vector. With coefficient
// 1, an edge of length 2 moves each end by 2 * 0.5 / 10 = 0.1 per step.
void model_surface_tension(tri* list, double coefficient) {
  for (int p = 0; p < 10; p++) {
    std::unordered_map<const node*, vec> new_loc;
    for (node* v = node_head; v; v = v->next) new_loc[v] = v->loc;
    for (tri* t = list; t; t = t->next) {
      vec p0 = t->nodes[0]->loc, p1 = t->nodes[1]->loc, p2 = t->nodes[2]->loc;
      vec q = cross(from(p0, p1), from(p2, p1));
      // Without area there is no plane to pull in, and normalising would divide by zero.
      if (length(q) == 0) continue;
      vec n = norm(q);
      for (int i = 0; i < 3; i++) {
        node* v = t->nodes[i];
        node* w = t->nodes[(i + 1) % 3];
        vec f = vscale(coefficient * 0.5 / 10, cross(from(v->loc, w->loc), n));
        new_loc[v] = plus(new_loc[v], f);
        new_loc[w] = plus(new_loc[w], f);
      }
    }
    for (node* v = node_head; v; v = v->next) v->loc = new_loc[v];
  }
}

#endif
