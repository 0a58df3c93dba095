/*
 * Makes terrain triangles for the tests and links them into a mesh. random_terrain fills a height
 * grid, splits its cells into triangles and shuffles them; build_mesh turns such corner triples
 * into triangle and node records. The node list is global: build_mesh restarts it at node_head,
 * and listed_nodes walks whatever it holds at that moment.
 */
#include "terrain.h"

#include <cmath>

#include "inout.h"

tri* build_mesh(const std::vector<corners>& tris) {
  node_head = nullptr;
  double lo = 1e300, hi = -1e300;
  for (const corners& c : tris) {
    for (const vec& p : c) {
      lo = std::fmin(lo, p.x);
      hi = std::fmax(hi, p.x);
    }
  }
  node_bins bins;
  // Three nodes per triangle is the upper bound, reached when no two triangles share a corner.
  init_node_bins(&bins, lo, hi, 3 * tris.size());
  tri* list = nullptr;
  int next_node = 0;
  int count = 0;
  for (const corners& c : tris) {
    tri* t = new_tri();
    t->index = count++;
    for (int k = 0; k < 3; k++) t->nodes[k] = add_to_nodes_list(t, next_node, k, c[k], &bins);
    t->next = list;
    list = t;
  }
  free_node_bins(&bins);
  set_node_connectivity(list);
  return list;
}

double random_unit() {
  int hi = tarvo_rand(), lo = tarvo_rand();
  // With draws of 0 to 32767 the largest result is (2^30 - 1) / 2^30, just below 1.
  return (hi * 32768.0 + lo) / (32768.0 * 32768.0);
}

namespace {

double height(terrain_kind kind, int x, int y, int ny, double phase) {
  switch (kind) {
    case NOISE:
      return random_unit();
    case LEVELS:
      return 0.25 * (tarvo_rand() % 3);
    case VALLEY: {
      double centre = ny / 2.0 + 0.2 * ny * std::sin(x * 0.15 + phase);
      return 0.3 * std::fabs(y - centre) + 0.05 * x + 0.1 * random_unit();
    }
    case FLAT:
      break;
  }
  return 0.5;
}

}  // namespace

std::vector<corners> random_terrain(terrain_kind kind, int nx, int ny, double down_share) {
  double phase = 6 * random_unit();
  std::vector<std::vector<double>> z(ny, std::vector<double>(nx));
  for (int y = 0; y < ny; y++) {
    for (int x = 0; x < nx; x++) z[y][x] = height(kind, x, y, ny, phase);
  }
  std::vector<corners> tris;
  for (int y = 0; y + 1 < ny; y++) {
    for (int x = 0; x + 1 < nx; x++) {
      vec p[4] = {{double(x), double(y), z[y][x]},
                  {double(x + 1), double(y), z[y][x + 1]},
                  {double(x + 1), double(y + 1), z[y + 1][x + 1]},
                  {double(x), double(y + 1), z[y + 1][x]}};
      corners pair[2];
      if (tarvo_rand() % 2) {
        pair[0] = {p[0], p[1], p[2]};
        pair[1] = {p[0], p[2], p[3]};
      } else {
        pair[0] = {p[0], p[1], p[3]};
        pair[1] = {p[1], p[2], p[3]};
      }
      for (corners& c : pair) {
        // Swapping two corners reverses the winding and with it the normal. A share of 0 turns
        // none, 1 turns all.
        if (random_unit() < down_share) std::swap(c[1], c[2]);
        tris.push_back(c);
      }
    }
  }
  // Swaps each place, from the last down, with one drawn from 0 to i - 1.
  for (size_t i = tris.size(); i > 1; i--) std::swap(tris[i - 1], tris[size_t(random_unit() * double(i))]);
  return tris;
}

std::vector<node*> listed_nodes() {
  std::vector<node*> nodes;
  for (node* n = node_head; n; n = n->next) nodes.push_back(n);
  return nodes;
}
