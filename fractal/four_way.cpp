// The four-way engine shared by Method 3 and Method 1: every marked
// triangle becomes four that meet at its edge midpoints; an unmarked
// triangle next to marked ones is cut to match, so that no node hangs in
// the middle of an edge.  A midpoint is made by whichever side of its edge
// comes first and left in the other side's edge slot.
#include <cstdio>

#include "detailutil.h"
#include "four_way_layout.h"

int find_adjacent_child(tri* f, tri* ch, node* a, node* b, bool link) {
  if (!f) return 0;
  int j = 0;
  while (j < 2 && !(ch->nodes[j] == a && ch->nodes[(j + 1) % 3] == b)) j++;
  tri* x = f;
  for (int n = 0; n < 3 && x; n++, x = x->next) {
    for (int k = 0; k < 3; k++) {
      if (x->nodes[k] == b && x->nodes[(k + 1) % 3] == a) {
        if (link) {
          adj_links(ch)[j] = x;
          adj_links(x)[k] = ch;
        }
        return 1;
      }
    }
  }
  return 0;
}

const layout four_children = {
    4,
    {{0, 3, 5}, {3, 1, 4}, {5, 4, 2}, {4, 5, 3}},
    {{NO_CHILD, 3, NO_CHILD}, {NO_CHILD, NO_CHILD, 3}, {3, NO_CHILD, NO_CHILD}, {2, 0, 1}},
    9,
    {{3, 0, 1}, {3, 1, 0}, {3, 3, 2}, {4, 1, 2}, {4, 2, 1}, {4, 3, 0}, {5, 2, 0}, {5, 0, 2}, {5, 3, 1}},
    3,
    {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
    6,
    {{0, 0, 0, 3, 1}, {0, 1, 3, 1, 2}, {1, 1, 1, 4, 3}, {1, 2, 4, 2, 4}, {2, 2, 2, 5, 5}, {2, 0, 5, 0, 6}},
};

namespace {

enum four_way_method { METHOD_1 = 1, METHOD_3 = 3 };

// State of one run of the engine.
struct engine {
  int level;
  four_way_method method;
  bool upkeep;  // Method 3 keeps the nodes' connection arrays current
  bool links;   // the new triangles carry neighbour links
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
    tri* n = adj_links(t)[i];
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

// Links a child's outer edge to the replacements of the neighbour across
// edge i of t, when that neighbour came first and shared its midpoint.
void link_child(engine& g, tri* t, int i, const bool shared[3], tri* ch, node* a, node* b, int message) {
  tri* n = adj_links(t)[i];
  if (!n || !shared[i]) return;
  if (!find_adjacent_child(adj_links(n)[0], ch, a, b, g.links)) {
    std::fprintf(stderr, "Could not find adjacent child %d.\n", message);
  }
}

// Midpoints on edges u and v; edge w stays whole.
const layout three_children = {
    3,
    {{0, 3, 2}, {3, 1, 4}, {3, 4, 2}},
    {{NO_CHILD, 2, NO_CHILD}, {NO_CHILD, NO_CHILD, 2}, {1, NO_CHILD, 0}},
    6,
    {{3, 0, 1}, {3, 1, 0}, {3, 2, 0}, {4, 1, 2}, {4, 2, 1}, {2, 0, 2}},
    3,
    {{2, 2, 2}, {0, 0, 0}, {1, 1, 1}},
    4,
    {{0, 0, 0, 3, 1}, {0, 1, 3, 1, 2}, {1, 1, 1, 4, 3}, {1, 2, 4, 2, 4}},
};

// A midpoint on edge u only.
const layout two_children = {
    2,
    {{0, 3, 2}, {3, 1, 2}},
    {{NO_CHILD, 1, NO_CHILD}, {NO_CHILD, NO_CHILD, 0}},
    3,
    {{3, 0, 1}, {3, 1, 0}, {2, 0, 2}},
    3,
    {{2, 1, 2}, {0, 0, 0}, {1, 1, 1}},
    2,
    {{0, 0, 0, 3, 1}, {0, 1, 3, 1, 2}},
};

// Replaces t by the children of a layout, its edge u being edge `u` of t,
// and puts them at the head of the new list in layout order; the first
// child becomes t's first-child link.
void replace_by(engine& g, tri* t, const layout& l, int u, node* const m[3], const bool shared[3],
                int mark) {
  int edge[3] = {u, (u + 1) % 3, (u + 2) % 3};
  node* point[6] = {t->nodes[edge[0]], t->nodes[edge[1]], t->nodes[edge[2]],
                    m[edge[0]],        m[edge[1]],        m[edge[2]]};
  tri* c[4];
  for (int k = 0; k < l.children; k++) {
    c[k] = make_child(g, point[l.nodes[k][0]], point[l.nodes[k][1]], point[l.nodes[k][2]], mark);
  }
  if (g.links) {
    for (int k = 0; k < l.children; k++) {
      for (int j = 0; j < 3; j++) adj_links(c[k])[j] = l.adj[k][j] == NO_CHILD ? nullptr : c[l.adj[k][j]];
    }
  }
  if (g.upkeep) {
    for (int k = 0; k < l.appends; k++) {
      const corner_use& a = l.append[k];
      append_conn(point[a.point], c[a.child], a.corner);
    }
    for (int k = 0; k < l.replaces; k++) {
      const corner_use& r = l.replace[k];
      replace_conn(point[r.point], t, c[r.child], r.corner);
    }
  }
  for (int k = 0; k < l.links; k++) {
    const child_link& e = l.link[k];
    link_child(g, t, edge[e.edge], shared, c[e.child], point[e.from], point[e.to], e.message);
  }
  if (mark && (use_thresh || use_dist)) {
    for (int k = 0; k < l.children; k++) threshold_test(c[k]);
  }
  for (int k = l.children - 1; k >= 0; k--) {
    c[k]->next = g.head;
    g.head = c[k];
  }
  adj_links(t)[0] = c[0];
}

// An unmarked triangle without midpoints: copied whole.  Its links lead to
// unmarked triangles of this level, which the copy may only ask whether
// they exist and are marked.
void copy_whole(engine& g, tri* t) {
  tri* c0 = make_child(g, t->nodes[0], t->nodes[1], t->nodes[2], 0);
  if (g.links) {
    for (int i = 0; i < 3; i++) adj_links(c0)[i] = adj_links(t)[i] ? released_neighbour() : nullptr;
  }
  if (g.upkeep) {
    for (int i = 0; i < 3; i++) replace_conn(t->nodes[i], t, c0, i);
  }
  c0->next = g.head;
  g.head = c0;
  adj_links(t)[0] = c0;
}

}  // namespace

tri* four_way_split(int level, tri* list, int method) {
  if (method == 3) {
    if (tri* out = four_way_split_shared(list)) return out;
  }
  engine g;
  g.level = level;
  g.method = method == 3 ? METHOD_3 : METHOD_1;
  g.upkeep = g.method == METHOD_3;
  g.links = links_wanted != 0;
  begin_pass(list, g.links);
  for (tri* t = list; t; t = t->next) {
    node* m[3];
    bool shared[3];
    find_midpoints(g, t, m, shared);
    if (split_mark(t) == 1) {
      replace_by(g, t, four_children, 0, m, shared, 1);
      continue;
    }
    int count = (m[0] != nullptr) + (m[1] != nullptr) + (m[2] != nullptr);
    if (count == 3) {
      replace_by(g, t, four_children, 0, m, shared, 0);
    } else if (count == 2) {
      int w = !m[0] ? 0 : !m[1] ? 1 : 2;  // the edge that stays whole
      replace_by(g, t, three_children, (w + 1) % 3, m, shared, 0);
    } else if (count == 1) {
      replace_by(g, t, two_children, m[0] ? 0 : m[1] ? 1 : 2, m, shared, 0);
    } else {
      copy_whole(g, t);
    }
  }
  forget_conn_tables();
  end_pass(g.head);
  return g.head;
}
