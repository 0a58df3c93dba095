// Laplacian smoothing: every node moves a small step towards the mean of its
// neighbours, one buffered (Jacobi) pass at a time.
#include <cstdio>
#include <cstring>
#include <vector>

#include "node_slots.h"
#include "smoothutil.h"

namespace {

// Prints n progress dots in large writes.
void print_dots(long long n) {
  char dots[65536];
  std::memset(dots, '.', sizeof dots);
  while (n > 0) {
    size_t chunk = n < static_cast<long long>(sizeof dots) ? static_cast<size_t>(n) : sizeof dots;
    std::fwrite(dots, 1, chunk, stderr);
    n -= static_cast<long long>(chunk);
  }
}

}  // namespace

int three_d_laplace(tri* list, int passes) {
  (void)list;
  if (passes <= 0) return 0;
  std::fprintf(stderr, "Smoothing surface");

  // Neighbour lists as slots of the position array, node after node.
  node_slots slots;
  take_positions(&slots);
  std::vector<vec>& pos = slots.pos;
  size_t count = pos.size();
  std::vector<size_t> first(count + 1);
  std::vector<int> nbr;
  for (size_t i = 0; i < count; i++) {
    const node* v = slots.nodes[i];
    first[i] = nbr.size();
    for (int k = 0; k < v->num_conn_nodes; k++) nbr.push_back(slot_of(v->conn_node[k]));
  }
  first[count] = nbr.size();

  std::vector<vec> next(count);
  for (int p = 0; p < passes; p++) {
    std::fputc('.', stderr);
    std::fflush(stderr);
    // Every position read is one from the start of the pass.
    for (size_t i = 0; i < count; i++) {
      size_t b = first[i], e = first[i + 1];
      if (b == e) {
        next[i] = pos[i];
        continue;
      }
      vec s{0, 0, 0};
      for (size_t k = b; k < e; k++) s = plus(s, pos[nbr[k]]);
      vec t = vscale(0.1, s);
      double m = static_cast<double>(e - b);
      next[i].x = (pos[i].x + t.x / m) / 1.1;
      next[i].y = (pos[i].y + t.y / m) / 1.1;
      next[i].z = (pos[i].z + t.z / m) / 1.1;
    }
    bool moved = std::memcmp(next.data(), pos.data(), count * sizeof(vec)) != 0;
    pos.swap(next);
    if (!moved) {
      // Nothing moved, so every further pass would compute exactly the same
      // positions again: only their dots are left to print.
      print_dots(static_cast<long long>(passes) - p - 1);
      break;
    }
  }
  put_positions(slots);
  std::fprintf(stderr, "\n");
  return 0;
}
