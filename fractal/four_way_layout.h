// The layouts of the four-way engine: which triangles replace a triangle,
// their corners and inner links, the connection entries they add and
// replace, and the links to a neighbour's replacements, in the order the
// engine makes them.  Shared by the engine and its full-split level built
// by several threads.
#ifndef TARVO_FOUR_WAY_LAYOUT_H
#define TARVO_FOUR_WAY_LAYOUT_H

// The layouts that replace a triangle, written in its edges u, v, w =
// u + 1, u + 2.  Points 0 to 2 are the corners P_u, P_v, P_w, points 3 to 5
// the midpoints of edges u, v, w.
constexpr int NO_CHILD = -1;
struct corner_use {
  int point, child, corner;
};
struct child_link {
  int edge;  // 0, 1, 2: edge u, v, w
  int child, from, to, message;
};
struct layout {
  int children;
  int nodes[4][3];  // points
  int adj[4][3];    // children, or NO_CHILD
  int appends;
  corner_use append[9];  // new connection entries
  int replaces;
  corner_use replace[3];  // the corner's entries of t become (child, corner)
  int links;
  child_link link[6];
};

// Four triangles around the three midpoints (a full split, or the cut with
// three midpoints).
extern const layout four_children;

#endif
