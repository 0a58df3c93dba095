// The three-way ("hexagonal-like") pass, Method 2.  Every marked triangle
// gets a displaced centre, and each edge between two marked triangles is
// replaced by the edge joining their centres: the pair of triangles made
// for it shares that edge.  Open edges, and edges next to an unmarked
// triangle, are cut at a midpoint instead.
#include <cstdio>

#include "detailutil.h"

namespace {

struct hex_pass {
  int level;
  tri* head = nullptr;
  int counter = 0;
  int waiting = 0;  // pairs still without their far corner
};

int corner_holding(const tri* t, const node* p) {
  for (int e = 0; e < 3; e++) {
    if (t->nodes[e] == p) return e;
  }
  return -1;
}

// The edge of the marked neighbour n that is edge i of t, or -1 when n does
// not count as one: n must be another triangle, hold t's corner i, and link
// back to t across that edge.  Neighbours running the edge either way count.
int neighbour_edge(const tri* t, int i, const tri* n) {
  if (!n || n == t || split_mark(n) != 1) return -1;
  int e = corner_holding(n, t->nodes[i]);
  if (e < 0) return -1;
  int s = n->nodes[(e + 2) % 3] == t->nodes[(i + 1) % 3] ? (e + 2) % 3 : e;
  return adj_links(n)[s] == t ? s : -1;
}

tri* new_tri_of(hex_pass& g, node* a, node* b, node* c) {
  tri* x = new_pass_tri();
  set_tri_key(x, g.counter++);
  x->nodes[0] = a;
  x->nodes[1] = b;
  x->nodes[2] = c;
  return x;
}

void push(hex_pass& g, tri* x) {
  x->next = g.head;
  g.head = x;
}

// Gives the pair (x, then y) its far corner f and its marks.
void complete_pair(tri* x, tri* y, node* f, tri* first_tested, tri* second_tested) {
  x->nodes[0] = f;
  y->nodes[0] = f;
  set_split_mark(x, 1);
  set_split_mark(y, 1);
  threshold_test(first_tested);
  threshold_test(second_tested);
}

// The neighbour across edge i made the pair of this edge: fill in our
// centre and record its two triangles.  False when the pair is not there.
bool complete_neighbours_pair(tri* t, int i, node* centre, node* far, tri* a[3], int ea[3], tri* b[3],
                              int eb[3]) {
  tri* n = adj_links(t)[i];
  if (!n) return false;
  int e = corner_holding(n, t->nodes[i]);
  if (e < 0) return false;
  bool opposite = n->nodes[(e + 2) % 3] == t->nodes[(i + 1) % 3];
  tri* x = adj_links(n)[opposite ? (e + 2) % 3 : e];
  tri* y = x ? x->next : nullptr;
  if (!y || x->nodes[0] || y->nodes[0] || x->nodes[1] != far || y->nodes[2] != far) return false;
  if (opposite) {
    a[i] = y, ea[i] = 0;
    b[i] = x, eb[i] = 2;
  } else {
    a[i] = x, ea[i] = 2;
    b[i] = y, eb[i] = 0;
  }
  x->nodes[0] = centre;
  y->nodes[0] = centre;
  adj_links(t)[i] = x;
  set_split_mark(x, 1);
  set_split_mark(y, 1);
  threshold_test(a[i]);
  threshold_test(b[i]);
  return true;
}

void link(tri* p, int ep, tri* q, int eq) {
  adj_links(p)[ep] = q;
  adj_links(q)[eq] = p;
}

void split_marked(hex_pass& g, tri* t) {
  node* centre = create_center_point(g.level, t->nodes[0], t->nodes[1], t->nodes[2]);
  tri* a[3];
  tri* b[3];
  int ea[3], eb[3];
  node** slot = edge_slots(t);
  for (int i = 0; i < 3; i++) {
    if (slot[i] && complete_neighbours_pair(t, i, centre, slot[i], a, ea, b, eb)) {
      g.waiting--;
      continue;
    }
    node* pi = t->nodes[i];
    node* pj = t->nodes[(i + 1) % 3];
    node* pk = t->nodes[(i + 2) % 3];
    tri* x = new_tri_of(g, nullptr, centre, pi);
    tri* y = new_tri_of(g, nullptr, pj, centre);
    adj_links(x)[0] = y;
    adj_links(y)[2] = x;
    a[i] = x, ea[i] = 1;
    b[i] = y, eb[i] = 1;
    tri* n = adj_links(t)[i];
    int s = neighbour_edge(t, i, n);
    if (n && split_mark(n) == 0) {
      // The unmarked neighbour keeps its whole edge: the straight midpoint
      // lies on it, so no gap opens.
      complete_pair(x, y, create_midpoint(pi, pj), x, y);
    } else if (s >= 0) {
      edge_slots(n)[s] = centre;
      g.waiting++;
    } else {
      node* f = clamp_edges ? create_midpoint(pi, pj) : create_midpoint_3(g.level, pi, pj, pk);
      complete_pair(x, y, f, x, y);
    }
    adj_links(t)[i] = x;
    push(g, y);
    push(g, x);
  }
  link(a[0], ea[0], b[2], eb[2]);
  link(a[1], ea[1], b[0], eb[0]);
  link(a[2], ea[2], b[1], eb[1]);
}

// Pairs whose neighbour never came to fill them in (only possible with
// input whose links contradict themselves) get the straight midpoint of
// their edge, so that no triangle is left with a missing corner.
void complete_waiting_pairs(tri* list) {
  for (tri* x = list; x; x = x->next) {
    if (x->nodes[0]) continue;
    tri* y = x->next;
    if (y && !y->nodes[0] && y->nodes[2] == x->nodes[1]) {
      node* f = create_node(midpt(x->nodes[2]->loc, y->nodes[1]->loc));
      complete_pair(x, y, f, x, y);
      x = y;
    } else {
      x->nodes[0] = x->nodes[1];
    }
  }
}

}  // namespace

tri* split_tri_hex(int level, tri* list) {
  std::fprintf(stderr, "Method 2, depth = %d\n", level);
  std::fflush(stderr);
  if (tri* out = split_tri_hex_shared(level, list)) {
    if (force_sphere) make_sphere(out);
    return out;
  }
  hex_pass g;
  g.level = level;
  begin_pass(list, true);
  for (tri* t = list; t; t = t->next) {
    if (split_mark(t) == 1) {
      split_marked(g, t);
      continue;
    }
    tri* c = new_tri_of(g, t->nodes[0], t->nodes[1], t->nodes[2]);
    for (int i = 0; i < 3; i++) adj_links(c)[i] = adj_links(t)[i] ? released_neighbour() : nullptr;
    push(g, c);
  }
  if (g.waiting > 0) complete_waiting_pairs(g.head);
  end_pass(g.head);
  if (force_sphere) make_sphere(g.head);
  return g.head;
}
