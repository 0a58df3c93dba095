// Surface-tension smoothing: ten buffered passes in which every triangle
// pulls its corners towards its opposite edges, an explicit step down the
// gradient of the surface area scaled by a coefficient.
#include <cstdio>
#include <vector>

#include "node_slots.h"
#include "smoothutil.h"

int three_d_surface_tension(tri* list, double coefficient) {
  std::fprintf(stderr, "Smoothing surface");
  node_slots slots;
  take_positions(&slots);
  std::vector<vec>& pos = slots.pos;
  std::vector<int> corner;
  for (tri* t = list; t; t = t->next) {
    for (int c = 0; c < 3; c++) corner.push_back(slot_of(t->nodes[c]));
  }
  double f = coefficient * 0.5 / 10;
  std::vector<vec> next;
  for (int pass = 0; pass < 10; pass++) {
    std::fputc('.', stderr);
    std::fflush(stderr);
    next = pos;
    // Triangles in list order, each adding its pull to its corners.
    for (size_t c = 0; c < corner.size(); c += 3) {
      const int slot[3] = {corner[c], corner[c + 1], corner[c + 2]};
      vec p0 = pos[slot[0]];
      vec p1 = pos[slot[1]];
      vec p2 = pos[slot[2]];
      // The unit normal opposite to the right-hand normal of the corner
      // order: crossed with an edge it points into the triangle.  A
      // triangle without area has none and pulls nothing.
      vec q = cross(from(p0, p1), from(p2, p1));
      double l = length(q);
      if (l == 0) continue;
      vec n{q.x / l, q.y / l, q.z / l};
      for (int i = 0; i < 3; i++) {
        int v = slot[i];
        int w = slot[i == 2 ? 0 : i + 1];
        vec force = vscale(f, cross(from(pos[v], pos[w]), n));
        next[v] = plus(next[v], force);
        next[w] = plus(next[w], force);
      }
    }
    pos.swap(next);
  }
  put_positions(slots);
  std::fprintf(stderr, "\n");
  return 0;
}
