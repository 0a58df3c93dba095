// The basin-filling passes of the program, before the flows are needed.
// Each pass finds every node's downstream link and raises the nodes that
// have none (the pits), giving the heights and links of find_downstream and
// fill_basins, operation for operation.
//
// Two things make the passes cheap on a large terrain.  The heights sit in
// one array in list order and the neighbour lists in another, as list
// numbers, so a pass runs from cache.  And a node's link depends only on its
// own height and its neighbours' heights, while a pass changes only the
// heights of the pits.  From the second pass on, only the nodes raised in
// the pass before and the nodes that have one of them as a neighbour can get
// a new link; every other node keeps its link and is no pit (every pit was
// raised).  A pass redoes just those, and on a terrain they are few.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "erodeutil.h"

namespace {

// Copies of the terrain, released after the passes.
std::vector<node*> listed;
// Neighbours of i: neighbour[first[i] .. first[i+1]); nodes that have i as a
// neighbour: reader[first_reader[i] .. first_reader[i+1]).
std::vector<int> first, neighbour, first_reader, reader;
std::vector<int> down, pits, touched, seen_in_pass;
std::vector<double> z;

void copy_terrain() {
  number_nodes(listed);
  size_t n = listed.size();
  first.resize(n + 1);
  neighbour.clear();
  z.resize(n);
  down.resize(n);
  for (size_t i = 0; i < n; i++) {
    node* v = listed[i];
    first[i] = int(neighbour.size());
    for (int k = 0; k < v->num_conn_nodes; k++) neighbour.push_back(list_number(v->conn_node[k]));
    z[i] = v->loc.z;
  }
  first[n] = int(neighbour.size());

  first_reader.assign(n + 1, 0);
  for (int j : neighbour) first_reader[j + 1]++;
  for (size_t i = 0; i < n; i++) first_reader[i + 1] += first_reader[i];
  reader.resize(neighbour.size());
  std::vector<int> fill_at(first_reader.begin(), first_reader.end() - 1);
  for (size_t i = 0; i < n; i++) {
    for (int k = first[i]; k < first[i + 1]; k++) reader[fill_at[neighbour[k]]++] = int(i);
  }
  seen_in_pass.assign(n, -1);
}

// As lowest_neighbour: the first of equally low neighbours.
inline int lowest(int i) {
  int low = neighbour[first[i]];
  for (int k = first[i] + 1; k < first[i + 1]; k++) {
    if (z[neighbour[k]] < z[low]) low = neighbour[k];
  }
  return low;
}

inline void find_link(int i) {
  int d = lowest(i);
  down[i] = z[i] > z[d] ? d : -1;
}

// Raises the pits in list order; a pit sees the heights of pits raised
// before it in the same pass.
void raise_pits() {
  for (int i : pits) z[i] = z[lowest(i)] + 0.0005;
}

// The nodes whose link may change after the pits were raised, in list
// order.
void find_touched(int pass) {
  touched.clear();
  auto touch = [&](int i) {
    if (seen_in_pass[i] == pass) return;
    seen_in_pass[i] = pass;
    touched.push_back(i);
  };
  for (int p : pits) {
    touch(p);
    for (int k = first_reader[p]; k < first_reader[p + 1]; k++) touch(reader[k]);
  }
  std::sort(touched.begin(), touched.end());
}

template <typename T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

void release_copies() {
  release(listed);
  release(first);
  release(neighbour);
  release(first_reader);
  release(reader);
  release(down);
  release(pits);
  release(touched);
  release(seen_in_pass);
  release(z);
}

}  // namespace

int run_basin_passes(int passes) {
  if (passes < 1) return 1;
  copy_terrain();
  int n = int(listed.size());

  std::fputc('.', stderr);
  pits.clear();
  for (int i = 0; i < n; i++) {
    if (first[i] == first[i + 1]) no_neighbours_exit(listed[i]);
    find_link(i);
    if (down[i] < 0) pits.push_back(i);
  }
  raise_pits();

  for (int pass = 1; pass < passes; pass++) {
    std::fputc('.', stderr);
    find_touched(pass);
    pits.clear();
    for (int i : touched) {
      find_link(i);
      if (down[i] < 0) pits.push_back(i);
    }
    raise_pits();
  }

  for (int i = 0; i < n; i++) {
    listed[i]->loc.z = z[i];
    listed[i]->downstream = down[i] >= 0 ? listed[down[i]] : nullptr;
  }
  release_copies();
  return 1;
}
