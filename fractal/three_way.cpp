// The three-way ("hexagonal-like") pass, Method 2.  Every marked triangle
// gets a displaced centre, and each edge between two marked triangles is
// replaced by the edge joining their centres: the pair of triangles made
// for it shares that edge.  Open edges, and edges next to an unmarked
// triangle, are cut at a midpoint instead.
#include <cstdio>

#include "detailutil.h"
#include "three_way_pairs.h"

namespace {

struct hex_pass {
  int level;
  tri* head = nullptr;
  int counter = 0;
  int waiting = 0;  // pairs still without their far corner
};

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

// The neighbour across edge i made the pair of this edge: fill in our
// centre and record its two triangles.  False when the pair is not there.
bool complete_neighbours_pair(tri* t, int i, node* centre, node* far, centre_pairs* pairs) {
  tri* n = adj_links(t)[i];
  if (!n) return false;
  int e = corner_holding(n, t->nodes[i]);
  if (e < 0) return false;
  bool opposite = runs_opposite(t, i, n, e);
  tri* x = adj_links(n)[opposite ? (e + 2) % 3 : e];
  tri* y = x ? x->next : nullptr;
  if (!y || x->nodes[0] || y->nodes[0] || x->nodes[1] != far || y->nodes[2] != far) return false;
  adj_links(t)[i] = x;
  neighbours_pair(pairs, i, x, y, centre, opposite);
  return true;
}

void split_marked(hex_pass& g, tri* t) {
  node* centre = create_center_point(g.level, t->nodes[0], t->nodes[1], t->nodes[2]);
  centre_pairs pairs;
  node** slot = edge_slots(t);
  for (int i = 0; i < 3; i++) {
    if (slot[i] && complete_neighbours_pair(t, i, centre, slot[i], &pairs)) {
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
    own_pair(&pairs, i, x, y);
    tri* n = adj_links(t)[i];
    int s = neighbour_edge(t, i, n);
    if (n && split_mark(n) == 0) {
      // The unmarked neighbour keeps its whole edge: the straight midpoint
      // lies on it, so no gap opens.
      complete_pair(x, y, create_midpoint(pi, pj));
    } else if (s >= 0) {
      edge_slots(n)[s] = centre;
      g.waiting++;
    } else {
      node* f = clamp_edges ? create_midpoint(pi, pj) : create_midpoint_3(g.level, pi, pj, pk);
      complete_pair(x, y, f);
    }
    adj_links(t)[i] = x;
    push(g, y);
    push(g, x);
  }
  link_pairs(pairs);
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
      complete_pair(x, y, f);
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
