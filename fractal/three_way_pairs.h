// The pairs of the three-way pass: what the walk (three_way.cpp) and the
// level the threads build together (three_way_shared.cpp) do alike, so that
// both make the same triangles.  Each edge of a marked triangle is replaced
// by a pair X, Y: X = (far, centre, P_i), Y = (far, P_j, centre), where far
// is the centre of the marked neighbour across the edge, or a midpoint of
// the edge.  A pair is made by one side of its edge; a marked neighbour on
// the other side puts its centre in as the far corner.
#ifndef TARVO_THREE_WAY_PAIRS_H
#define TARVO_THREE_WAY_PAIRS_H

#include "detailutil.h"

// The corner of t at node p, or -1.
inline int corner_holding(const tri* t, const node* p) {
  for (int e = 0; e < 3; e++) {
    if (t->nodes[e] == p) return e;
  }
  return -1;
}

// The edge of the marked neighbour n that is edge i of t, or -1 when n does
// not count as one: n must be another triangle, hold t's corner i, and link
// back to t across that edge.  Neighbours running the edge either way count.
inline int neighbour_edge(const tri* t, int i, const tri* n) {
  if (!n || n == t || split_mark(n) != 1) return -1;
  int e = corner_holding(n, t->nodes[i]);
  if (e < 0) return -1;
  int s = n->nodes[(e + 2) % 3] == t->nodes[(i + 1) % 3] ? (e + 2) % 3 : e;
  return adj_links(n)[s] == t ? s : -1;
}

// Whether the neighbour n, which holds t's corner i at its corner e, runs
// edge i the other way (its edge from corner e + 2 to e).
inline bool runs_opposite(const tri* t, int i, const tri* n, int e) {
  return n->nodes[(e + 2) % 3] == t->nodes[(i + 1) % 3];
}

// The pairs around one centre: a[i] and b[i] are the two triangles of edge
// i's pair; a[i] meets the pair of edge i - 1 across its edge ea[i], b[i]
// that of edge i + 1 across eb[i].
struct centre_pairs {
  tri* a[3];
  int ea[3];
  tri* b[3];
  int eb[3];
};

// Edge i's pair (x, y) made around this centre.
inline void own_pair(centre_pairs* p, int i, tri* x, tri* y) {
  p->a[i] = x, p->ea[i] = 1;
  p->b[i] = y, p->eb[i] = 1;
}

// Gives the pair (x, y) its far corner f and its marks.
inline void complete_pair(tri* x, tri* y, node* f) {
  x->nodes[0] = f;
  y->nodes[0] = f;
  set_split_mark(x, 1);
  set_split_mark(y, 1);
  threshold_test(x);
  threshold_test(y);
}

// Edge i's pair (x, y) made around the neighbour's centre: this centre
// becomes its far corner, and it gets its marks.  Which of the two meets
// the pair of edge i - 1 here depends on whether the neighbour runs the
// edge the other way (opposite).
inline void neighbours_pair(centre_pairs* p, int i, tri* x, tri* y, node* centre, bool opposite) {
  if (opposite) {
    p->a[i] = y, p->ea[i] = 0;
    p->b[i] = x, p->eb[i] = 2;
  } else {
    p->a[i] = x, p->ea[i] = 2;
    p->b[i] = y, p->eb[i] = 0;
  }
  x->nodes[0] = centre;
  y->nodes[0] = centre;
  set_split_mark(x, 1);
  set_split_mark(y, 1);
  threshold_test(p->a[i]);
  threshold_test(p->b[i]);
}

// Links the three pairs around their centre, each to the next.
inline void link_pairs(const centre_pairs& p) {
  for (int i = 0; i < 3; i++) {
    int j = (i + 2) % 3;
    adj_links(p.a[i])[p.ea[i]] = p.b[j];
    adj_links(p.b[j])[p.eb[j]] = p.a[i];
  }
}

#endif
