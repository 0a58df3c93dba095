// The four-way engine shared by Method 3 and Method 1: every marked
// triangle becomes four that meet at its edge midpoints; an unmarked
// triangle next to marked ones is cut to match, so that no node hangs in
// the middle of an edge.  A midpoint is made by whichever side of its edge
// comes first and left in the other side's edge slot.
#include <cstdio>

#include "detailutil.h"

int find_adjacent_child(tri* f, tri* ch, node* a, node* b) {
  if (!f) return 0;
  int j = 0;
  while (j < 2 && !(ch->nodes[j] == a && ch->nodes[(j + 1) % 3] == b)) j++;
  tri* x = f;
  for (int n = 0; n < 3 && x; n++, x = x->next) {
    for (int k = 0; k < 3; k++) {
      if (x->nodes[k] == b && x->nodes[(k + 1) % 3] == a) {
        ch->adj[j] = x;
        x->adj[k] = ch;
        return 1;
      }
    }
  }
  return 0;
}

namespace {

enum four_way_method { METHOD_1 = 1, METHOD_3 = 3 };

// State of one run of the engine.
struct engine {
  int level;
  four_way_method method;
  bool upkeep;  // Method 3 keeps the nodes' connection arrays current
  tri* head = nullptr;
  int counter = 0;
};

int corner_holding(const tri* t, const node* p) {
  for (int e = 0; e < 3; e++) {
    if (t->nodes[e] == p) return e;
  }
  return -1;
}

// Midpoint of edge i of t, whose neighbour n lies across it.  Corner e of n
// holds the edge's first node; n's corner (e + 1) mod 3 is opposite the edge.
node* place_shared(engine& g, tri* t, int i, tri* n, int e) {
  node* a = t->nodes[i];
  node* b = t->nodes[(i + 1) % 3];
  node* m;
  if (g.method == METHOD_3) {
    m = use_spline ? create_midpoint_spline(a, b, corner_normal(t, i), corner_normal(t, (i + 1) % 3))
                   : create_midpoint(a, b);
  } else {
    // A neighbour not holding the node (never built by the readers or the
    // passes) is read as if its corner 0 did.
    node* d = n->nodes[((e < 0 ? 0 : e) + 1) % 3];
    m = create_midpoint_5(g.level, a, b, t->nodes[(i + 2) % 3], d);
  }
  if (g.upkeep) reserve_conn(m, 6);
  return m;
}

// Midpoint of the open edge i of t.
node* place_open(engine& g, tri* t, int i) {
  node* a = t->nodes[i];
  node* b = t->nodes[(i + 1) % 3];
  node* m;
  if (g.method == METHOD_3) {
    m = (clamp_edges || !use_spline)
            ? create_midpoint(a, b)
            : create_midpoint_spline(a, b, corner_normal(t, i), corner_normal(t, (i + 1) % 3));
  } else {
    m = clamp_edges ? create_midpoint(a, b) : create_midpoint_3(g.level, a, b, t->nodes[(i + 2) % 3]);
  }
  if (g.upkeep) reserve_conn(m, 3);
  return m;
}

// The midpoints of t's edges: from its slots, or made here for a neighbour
// (any neighbour when t is marked, a marked one otherwise) and for an open
// edge of a marked t.  shared[i] tells that m[i] came from the slot.
void find_midpoints(engine& g, tri* t, node* m[3], bool shared[3]) {
  node** slot = edge_slots(t);
  for (int i = 0; i < 3; i++) {
    m[i] = nullptr;
    shared[i] = slot[i] != nullptr;
    if (shared[i]) {
      m[i] = slot[i];
      continue;
    }
    tri* n = t->adj[i];
    if (n && (split_mark(t) == 1 || split_mark(n) == 1)) {
      int e = corner_holding(n, t->nodes[i]);
      m[i] = place_shared(g, t, i, n, e);
      if (e >= 0) edge_slots(n)[(e + 2) % 3] = m[i];
    } else if (!n && split_mark(t) == 1) {
      m[i] = place_open(g, t, i);
    }
  }
}

tri* make_child(engine& g, node* a, node* b, node* c, int mark) {
  tri* x = new_pass_tri();
  set_tri_key(x, g.counter++);
  x->nodes[0] = a;
  x->nodes[1] = b;
  x->nodes[2] = c;
  set_split_mark(x, mark);
  return x;
}

void set_adj(tri* x, tri* a0, tri* a1, tri* a2) {
  x->adj[0] = a0;
  x->adj[1] = a1;
  x->adj[2] = a2;
}

// Links a child's outer edge to the replacements of the neighbour across
// edge i of t, when that neighbour came first and shared its midpoint.
void link_child(tri* t, int i, const bool shared[3], tri* ch, node* a, node* b, int message) {
  tri* n = t->adj[i];
  if (!n || !shared[i]) return;
  if (!find_adjacent_child(n->adj[0], ch, a, b)) {
    std::fprintf(stderr, "Could not find adjacent child %d.\n", message);
  }
}

// Puts the new triangles at the head of the list so that it reads them in
// the order given, and makes the first one t's first-child link.
void insert_children(engine& g, tri* t, tri* const* children, int count) {
  for (int k = count - 1; k >= 0; k--) {
    children[k]->next = g.head;
    g.head = children[k];
  }
  t->adj[0] = children[0];
}

// Four triangles around the midpoints (a full split, or a cut with three
// midpoints when mark is 0).
void split_into_four(engine& g, tri* t, node* const m[3], const bool shared[3], int mark) {
  node* p0 = t->nodes[0];
  node* p1 = t->nodes[1];
  node* p2 = t->nodes[2];
  tri* c0 = make_child(g, p0, m[0], m[2], mark);
  tri* c1 = make_child(g, m[0], p1, m[1], mark);
  tri* c2 = make_child(g, m[2], m[1], p2, mark);
  tri* c3 = make_child(g, m[1], m[2], m[0], mark);
  set_adj(c0, nullptr, c3, nullptr);
  set_adj(c1, nullptr, nullptr, c3);
  set_adj(c2, c3, nullptr, nullptr);
  set_adj(c3, c2, c0, c1);
  if (g.upkeep) {
    append_conn(m[0], c0, 1);
    append_conn(m[0], c1, 0);
    append_conn(m[0], c3, 2);
    append_conn(m[1], c1, 2);
    append_conn(m[1], c2, 1);
    append_conn(m[1], c3, 0);
    append_conn(m[2], c2, 0);
    append_conn(m[2], c0, 2);
    append_conn(m[2], c3, 1);
    replace_conn(p0, t, c0, 0);
    replace_conn(p1, t, c1, 1);
    replace_conn(p2, t, c2, 2);
  }
  link_child(t, 0, shared, c0, p0, m[0], 1);
  link_child(t, 0, shared, c1, m[0], p1, 2);
  link_child(t, 1, shared, c1, p1, m[1], 3);
  link_child(t, 1, shared, c2, m[1], p2, 4);
  link_child(t, 2, shared, c2, p2, m[2], 5);
  link_child(t, 2, shared, c0, m[2], p0, 6);
  if (mark && (use_thresh || use_dist)) {
    threshold_test(c0);
    threshold_test(c1);
    threshold_test(c2);
    threshold_test(c3);
  }
  tri* children[4] = {c0, c1, c2, c3};
  insert_children(g, t, children, 4);
}

// An unmarked triangle with midpoints on edges u and v = u + 1; edge w
// stays whole.
void cut_into_three(engine& g, tri* t, int w, node* const m[3], const bool shared[3]) {
  int u = (w + 1) % 3, v = (w + 2) % 3;
  node* pu = t->nodes[u];
  node* pv = t->nodes[v];
  node* pw = t->nodes[w];
  tri* c0 = make_child(g, pu, m[u], pw, 0);
  tri* c1 = make_child(g, m[u], pv, m[v], 0);
  tri* c2 = make_child(g, m[u], m[v], pw, 0);
  set_adj(c0, nullptr, c2, nullptr);
  set_adj(c1, nullptr, nullptr, c2);
  set_adj(c2, c1, nullptr, c0);
  if (g.upkeep) {
    append_conn(m[u], c0, 1);
    append_conn(m[u], c1, 0);
    append_conn(m[u], c2, 0);
    append_conn(m[v], c1, 2);
    append_conn(m[v], c2, 1);
    append_conn(pw, c0, 2);
    replace_conn(pw, t, c2, 2);
    replace_conn(pu, t, c0, 0);
    replace_conn(pv, t, c1, 1);
  }
  link_child(t, u, shared, c0, pu, m[u], 1);
  link_child(t, u, shared, c1, m[u], pv, 2);
  link_child(t, v, shared, c1, pv, m[v], 3);
  link_child(t, v, shared, c2, m[v], pw, 4);
  tri* children[3] = {c0, c1, c2};
  insert_children(g, t, children, 3);
}

// An unmarked triangle with a midpoint on edge u only.
void cut_into_two(engine& g, tri* t, int u, node* const m[3], const bool shared[3]) {
  int v = (u + 1) % 3, w = (u + 2) % 3;
  node* pu = t->nodes[u];
  node* pv = t->nodes[v];
  node* pw = t->nodes[w];
  tri* c0 = make_child(g, pu, m[u], pw, 0);
  tri* c1 = make_child(g, m[u], pv, pw, 0);
  set_adj(c0, nullptr, c1, nullptr);
  set_adj(c1, nullptr, nullptr, c0);
  if (g.upkeep) {
    append_conn(m[u], c0, 1);
    append_conn(m[u], c1, 0);
    append_conn(pw, c0, 2);
    replace_conn(pw, t, c1, 2);
    replace_conn(pu, t, c0, 0);
    replace_conn(pv, t, c1, 1);
  }
  link_child(t, u, shared, c0, pu, m[u], 1);
  link_child(t, u, shared, c1, m[u], pv, 2);
  tri* children[2] = {c0, c1};
  insert_children(g, t, children, 2);
}

// An unmarked triangle without midpoints: copied whole.  Its links lead to
// unmarked triangles of this level, which the copy may only ask whether
// they exist and are marked.
void copy_whole(engine& g, tri* t) {
  tri* c0 = make_child(g, t->nodes[0], t->nodes[1], t->nodes[2], 0);
  for (int i = 0; i < 3; i++) c0->adj[i] = t->adj[i] ? released_neighbour() : nullptr;
  if (g.upkeep) {
    for (int i = 0; i < 3; i++) replace_conn(t->nodes[i], t, c0, i);
  }
  tri* children[1] = {c0};
  insert_children(g, t, children, 1);
}

}  // namespace

tri* four_way_split(int level, tri* list, int method) {
  engine g;
  g.level = level;
  g.method = method == 3 ? METHOD_3 : METHOD_1;
  g.upkeep = g.method == METHOD_3;
  begin_pass(list);
  for (tri* t = list; t; t = t->next) {
    node* m[3];
    bool shared[3];
    find_midpoints(g, t, m, shared);
    if (split_mark(t) == 1) {
      split_into_four(g, t, m, shared, 1);
      continue;
    }
    int count = (m[0] != nullptr) + (m[1] != nullptr) + (m[2] != nullptr);
    if (count == 3) {
      split_into_four(g, t, m, shared, 0);
    } else if (count == 2) {
      int w = !m[0] ? 0 : !m[1] ? 1 : 2;
      cut_into_three(g, t, w, m, shared);
    } else if (count == 1) {
      int u = m[0] ? 0 : m[1] ? 1 : 2;
      cut_into_two(g, t, u, m, shared);
    } else {
      copy_whole(g, t);
    }
  }
  end_pass(g.head);
  return g.head;
}
