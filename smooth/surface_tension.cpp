// Surface-tension smoothing: ten buffered passes in which every triangle
// pulls its corners towards its opposite edges, an explicit step down the
// gradient of the surface area scaled by a coefficient.
//
// Written as a loop over the triangles, each pass adds every triangle's
// pulls to its corners in list order.  With more than one thread the pass
// is turned round into a gather: every node, on its own, adds the pulls of
// its triangles in list order, each triangle's edges in their order, so each
// node's sum is formed from the same terms in the same order as in the
// loop, and the positions come out bit for bit the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "node_fans.h"
#include "smoothutil.h"

namespace {

constexpr size_t NODE_CHUNK = 1024;
constexpr size_t TRI_CHUNK = 4096;

// The unit normal opposite to the right-hand normal of the corner order of
// p0, p1, p2: crossed with an edge it points into the triangle.  False for a
// triangle without area, which has none and pulls nothing.
inline bool pull_normal(vec p0, vec p1, vec p2, vec* n) {
  vec q = cross(from(p0, p1), from(p2, p1));
  double l = length(q);
  if (l == 0) return false;
  *n = vec{q.x / l, q.y / l, q.z / l};
  return true;
}

// The pull along the edge from v to w of a triangle with normal n.
inline vec edge_pull(double f, vec v, vec w, vec n) { return vscale(f, cross(from(v, w), n)); }

// One pass as written: triangles in list order, each adding its pull to
// its corners.
void scatter_pass(const std::vector<int>& corner, double f, const std::vector<vec>& pos, std::vector<vec>* next) {
  *next = pos;
  for (size_t c = 0; c < corner.size(); c += 3) {
    const int slot[3] = {corner[c], corner[c + 1], corner[c + 2]};
    vec n;
    if (!pull_normal(pos[slot[0]], pos[slot[1]], pos[slot[2]], &n)) continue;
    for (int i = 0; i < 3; i++) {
      int v = slot[i];
      int w = slot[i == 2 ? 0 : i + 1];
      vec force = edge_pull(f, pos[v], pos[w], n);
      (*next)[v] = plus((*next)[v], force);
      (*next)[w] = plus((*next)[w], force);
    }
  }
}

// A triangle's normal for one pass, and whether it pulls at all.
struct pull_frame {
  vec n;
  bool pulls;
};

// One pass as a gather over the nodes (see the top of the file).  A node's
// triangles in list order are its triangle list read backwards (node_fans
// lists them in the order they were made); a triangle that holds the node
// at two corners comes twice in a row and is taken once.
void gather_pass(const std::vector<int>& corner, const node_fans& nt, double f, const std::vector<vec>& pos,
                 std::vector<pull_frame>* frame, std::vector<vec>* next) {
  const size_t tris = corner.size() / 3;
  parallel_for(tris, TRI_CHUNK, [&](size_t b, size_t e) {
    for (size_t p = b; p < e; p++) {
      pull_frame& fr = (*frame)[p];
      fr.pulls = pull_normal(pos[corner[3 * p]], pos[corner[3 * p + 1]], pos[corner[3 * p + 2]], &fr.n);
    }
  });
  parallel_for(pos.size(), NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) {
      const int me = int(i);
      vec s = pos[i];
      size_t last = tris;  // the triangle taken last
      for (uint32_t k = nt.first[i + 1]; k > nt.first[i]; k--) {
        const size_t p = tris - 1 - (nt.use[k - 1] >> 2);
        if (p == last) continue;
        last = p;
        const pull_frame& fr = (*frame)[p];
        if (!fr.pulls) continue;
        const int slot[3] = {corner[3 * p], corner[3 * p + 1], corner[3 * p + 2]};
        for (int c = 0; c < 3; c++) {
          int v = slot[c];
          int w = slot[c == 2 ? 0 : c + 1];
          if (v != me && w != me) continue;
          vec force = edge_pull(f, pos[v], pos[w], fr.n);
          if (v == me) s = plus(s, force);
          if (w == me) s = plus(s, force);
        }
      }
      (*next)[i] = s;
    }
  });
}

}  // namespace

int three_d_surface_tension(tri* list, double coefficient) {
  std::fprintf(stderr, "Smoothing surface");
  const bool gather = thread_count() > 1;
  node_slots slots;
  node_fans nt;
  if (gather) {
    take_slots_and_fans(list, &slots, &nt);
  } else {
    take_slots(&slots);
  }
  std::vector<vec> pos(slots.nodes.size());
  for (size_t i = 0; i < pos.size(); i++) pos[i] = slots.nodes[i]->loc;
  std::vector<int> corner;
  for (tri* t = list; t; t = t->next) {
    for (int c = 0; c < 3; c++) corner.push_back(slot_of(t->nodes[c]));
  }
  const double f = coefficient * 0.5 / 10;
  std::vector<pull_frame> frame;
  if (gather) frame.resize(corner.size() / 3);
  std::vector<vec> next(pos.size());
  for (int pass = 0; pass < 10; pass++) {
    std::fputc('.', stderr);
    std::fflush(stderr);
    if (gather) {
      gather_pass(corner, nt, f, pos, &frame, &next);
    } else {
      scatter_pass(corner, f, pos, &next);
    }
    pos.swap(next);
  }
  for (size_t i = 0; i < pos.size(); i++) slots.nodes[i]->loc = pos[i];
  give_back_slots(slots);
  std::fprintf(stderr, "\n");
  return 0;
}
