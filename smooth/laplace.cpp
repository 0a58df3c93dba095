// Laplacian smoothing: every node moves a small step towards the mean of its
// neighbours, one buffered (Jacobi) pass at a time.
//
// A pass reads only the positions of the pass before, so the nodes are
// worked through in parallel, each summing its own neighbours in the order
// of its neighbour list: the sums, and so the bytes, do not depend on the
// number of threads.  The neighbour lists are built here from the nodes'
// triangle lists (node_fans.h), in the order set_node_connectivity gives
// them.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "node_fans.h"
#include "smoothutil.h"

namespace {

// Nodes per chunk of a parallel loop.
constexpr size_t NODE_CHUNK = 1024;

// Fans larger than this are deduplicated by sorting instead of a scan.
constexpr int SCAN_LIMIT = 32;

// The distinct neighbours of node slot i as slots, appended to out: for
// every entry (u, j) of its triangle list the nodes at corners j + 1 and
// j + 2 of u, each where it first comes.  corner_slot holds the slots of
// the corners of the triangles in making order, three to a triangle.
void gather_neighbours(const node_fans& f, const std::vector<int>& corner_slot, size_t i, std::vector<int>* out,
                       std::vector<std::pair<int, int>>* sorted) {
  const size_t start = out->size();
  const uint32_t b = f.first[i], e = f.first[i + 1];
  auto candidate = [&](uint32_t k, int step) {
    const uint32_t use = f.use[k];
    return corner_slot[3 * size_t(use >> 2) + size_t((int(use & 3) + step) % 3)];
  };
  if (e - b <= uint32_t(SCAN_LIMIT)) {
    for (uint32_t k = b; k < e; k++) {
      for (int step : {1, 2}) {
        int s = candidate(k, step);
        if (std::find(out->begin() + std::ptrdiff_t(start), out->end(), s) == out->end()) out->push_back(s);
      }
    }
    return;
  }
  // Every candidate with its place; sorted by slot, then place, the first
  // of each run of a slot is where it first comes.
  sorted->clear();
  for (uint32_t k = b; k < e; k++) {
    sorted->push_back({candidate(k, 1), int(2 * (k - b))});
    sorted->push_back({candidate(k, 2), int(2 * (k - b) + 1)});
  }
  std::sort(sorted->begin(), sorted->end());
  std::vector<std::pair<int, int>> firsts;  // (place, slot)
  for (size_t k = 0; k < sorted->size(); k++) {
    if (k == 0 || (*sorted)[k].first != (*sorted)[k - 1].first) firsts.push_back({(*sorted)[k].second, (*sorted)[k].first});
  }
  std::sort(firsts.begin(), firsts.end());
  for (const auto& p : firsts) out->push_back(p.second);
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
  if (passes <= 0) return 0;
  std::fprintf(stderr, "Smoothing surface");

  // Neighbour lists as slots of the position array, node after node: each
  // chunk of nodes gathers its lists, then they are put one after another.
  node_slots slots;
  node_fans fans;
  take_slots_and_fans(list, &slots, &fans);
  const size_t count = slots.nodes.size();
  std::vector<uint32_t> first(count + 1, 0);
  std::vector<int> nbr;
  {
    std::vector<int> corner_slot(3 * fans.made.size());
    parallel_for(fans.made.size(), 4096, [&](size_t b, size_t e) {
      for (size_t m = b; m < e; m++)
        for (int c = 0; c < 3; c++) corner_slot[3 * m + size_t(c)] = slot_of(fans.made[m]->nodes[c]);
    });
    std::vector<std::vector<int>> chunk_lists((count + NODE_CHUNK - 1) / NODE_CHUNK);
    parallel_for(count, NODE_CHUNK, [&](size_t b, size_t e) {
      std::vector<int>& mine = chunk_lists[b / NODE_CHUNK];
      std::vector<std::pair<int, int>> sorted;
      for (size_t i = b; i < e; i++) {
        const size_t before = mine.size();
        gather_neighbours(fans, corner_slot, i, &mine, &sorted);
        first[i + 1] = uint32_t(mine.size() - before);
      }
    });
    for (size_t i = 0; i < count; i++) first[i + 1] += first[i];
    nbr.resize(first[count]);
    parallel_for(chunk_lists.size(), 1, [&](size_t c, size_t) {
      std::copy(chunk_lists[c].begin(), chunk_lists[c].end(), nbr.begin() + std::ptrdiff_t(first[c * NODE_CHUNK]));
    });
  }
  fans = node_fans{};  // no longer needed

  std::vector<vec> pos(count), next(count);
  parallel_for(count, NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) pos[i] = slots.nodes[i]->loc;
  });
  std::vector<char> moved((count + NODE_CHUNK - 1) / NODE_CHUNK);
  for (int p = 0; p < passes; p++) {
    std::fputc('.', stderr);
    std::fflush(stderr);
    // Every position read is one from the start of the pass.
    parallel_for(count, NODE_CHUNK, [&](size_t b0, size_t e0) {
      for (size_t i = b0; i < e0; i++) {
        const uint32_t b = first[i], e = first[i + 1];
        if (b == e) {
          next[i] = pos[i];
          continue;
        }
        vec s{0, 0, 0};
        for (uint32_t k = b; k < e; k++) s = plus(s, pos[size_t(nbr[k])]);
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
  parallel_for(count, NODE_CHUNK, [&](size_t b, size_t e) {
    for (size_t i = b; i < e; i++) slots.nodes[i]->loc = pos[i];
  });
  give_back_slots(slots);
  std::fprintf(stderr, "\n");
  return 0;
}
