// Laplacian smoothing: every node moves a small step towards the mean of its
// neighbours, one buffered (Jacobi) pass at a time.
//
// A pass reads only the positions of the pass before, so the nodes are
// worked through in parallel, each summing its own neighbours in the order
// of its neighbour list: the sums, and so the bytes, do not depend on the
// number of threads.  The neighbour lists are built here from the nodes'
// triangle lists, in the order set_node_connectivity gives them.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "node_slots.h"
#include "smoothutil.h"

namespace {

// Nodes per chunk of a parallel loop.
constexpr size_t NODE_CHUNK = 1024;

// Fans larger than this are deduplicated by sorting instead of a scan.
constexpr int SCAN_LIMIT = 32;

// The distinct neighbours of v as slots, into out: for every entry (u, j)
// of v's triangle list the nodes at corners j + 1 and j + 2 of u, each
// where it first comes.
void gather_neighbours(const node* v, std::vector<int>* out, std::vector<std::pair<int, int>>* sorted) {
  out->clear();
  if (v->num_conn_tris <= SCAN_LIMIT) {
    for (int k = 0; k < v->num_conn_tris; k++) {
      const tri* u = v->conn_tri[k];
      int j = v->conn_corner[k];
      for (int c : {(j + 1) % 3, (j + 2) % 3}) {
        int s = slot_of(u->nodes[c]);
        if (std::find(out->begin(), out->end(), s) == out->end()) out->push_back(s);
      }
    }
    return;
  }
  // Every candidate with its place; sorted by slot, then place, the first
  // of each run of a slot is where it first comes.
  sorted->clear();
  for (int k = 0; k < v->num_conn_tris; k++) {
    const tri* u = v->conn_tri[k];
    int j = v->conn_corner[k];
    sorted->push_back({slot_of(u->nodes[(j + 1) % 3]), 2 * k});
    sorted->push_back({slot_of(u->nodes[(j + 2) % 3]), 2 * k + 1});
  }
  std::sort(sorted->begin(), sorted->end());
  std::vector<std::pair<int, int>> firsts;  // (place, slot)
  for (size_t i = 0; i < sorted->size(); i++) {
    if (i == 0 || (*sorted)[i].first != (*sorted)[i - 1].first) firsts.push_back({(*sorted)[i].second, (*sorted)[i].first});
  }
  std::sort(firsts.begin(), firsts.end());
  for (const auto& f : firsts) out->push_back(f.second);
}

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

  // Neighbour lists as slots of the position array, node after node:
  // counted, then filled.
  node_slots slots;
  take_positions(&slots);
  std::vector<vec>& pos = slots.pos;
  const size_t count = pos.size();
  std::vector<size_t> first(count + 1, 0);
  parallel_for(count, NODE_CHUNK, [&](size_t b, size_t e) {
    std::vector<int> mine;
    std::vector<std::pair<int, int>> sorted;
    for (size_t i = b; i < e; i++) {
      gather_neighbours(slots.nodes[i], &mine, &sorted);
      first[i + 1] = mine.size();
    }
  });
  for (size_t i = 0; i < count; i++) first[i + 1] += first[i];
  std::vector<int> nbr(first[count]);
  parallel_for(count, NODE_CHUNK, [&](size_t b, size_t e) {
    std::vector<int> mine;
    std::vector<std::pair<int, int>> sorted;
    for (size_t i = b; i < e; i++) {
      gather_neighbours(slots.nodes[i], &mine, &sorted);
      std::copy(mine.begin(), mine.end(), nbr.begin() + static_cast<std::ptrdiff_t>(first[i]));
    }
  });

  std::vector<vec> next(count);
  std::vector<char> moved((count + NODE_CHUNK - 1) / NODE_CHUNK);
  for (int p = 0; p < passes; p++) {
    std::fputc('.', stderr);
    std::fflush(stderr);
    // Every position read is one from the start of the pass.
    parallel_for(count, NODE_CHUNK, [&](size_t b0, size_t e0) {
      for (size_t i = b0; i < e0; i++) {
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
      moved[b0 / NODE_CHUNK] = std::memcmp(&next[b0], &pos[b0], (e0 - b0) * sizeof(vec)) != 0;
    });
    pos.swap(next);
    if (std::find(moved.begin(), moved.end(), 1) == moved.end()) {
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
