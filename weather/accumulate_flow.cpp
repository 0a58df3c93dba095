// Flow accumulation along the downstream chains.
//
// The model adds, for every node V in list order with direct inflow, that
// inflow to each node of V's chain.  Each node's total is thus a sum whose
// terms and order are fixed: its own inflow, then the inflows of the nodes
// upstream of it in their list order.  Floating-point addition is not
// associative, so no partial sum can be shared between nodes (a total is
// not its own inflow plus its upstream neighbours' totals, bit for bit), and
// the number of additions is the summed length of the chains.  What can be
// changed is the cost of each step: walking a chain node by node is one
// dependent, scattered memory access per step.
//
// The links form a forest (each one goes strictly down).  It is cut into
// heavy paths: every node continues the path of its upstream neighbour with
// the largest catchment, and the nodes of each path are stored side by side,
// the downstream end first.  A chain then crosses at most log2(n) paths and
// covers one contiguous run of totals on each, so the walk becomes a few
// loops that add one number to consecutive doubles.  Every total receives
// the same additions in the same order as in the node-by-node walk, so the
// results are the same to the last bit.
#include <vector>

#include "erodeutil.h"

namespace {

// Scratch, kept between calls.  Per node: children not yet sized,
// catchment size, upstream neighbour continuing the path, place in the
// path layout.  Per place: the place of its path's downstream end, the
// place of the downstream node of the node stored there, its total.
std::vector<int> pending, catchment, heavy, place, top, below, stack;
std::vector<double> run;

// The additions of one chain on one path: independent of each other, so
// they can proceed side by side.
inline void add_to_run(double* r, int count, double d) {
  for (int k = 0; k < count; k++) r[k] += d;
}

// Catchment sizes, leaves first, and each node's largest upstream branch.
void find_heavy_branches(int n, const int* down) {
  pending.assign(n, 0);
  catchment.assign(n, 1);
  heavy.assign(n, -1);
  for (int i = 0; i < n; i++) {
    if (down[i] >= 0) pending[down[i]]++;
  }
  stack.clear();
  for (int i = 0; i < n; i++) {
    if (pending[i] == 0) stack.push_back(i);
  }
  while (!stack.empty()) {
    int v = stack.back();
    stack.pop_back();
    int p = down[v];
    if (p < 0) continue;
    catchment[p] += catchment[v];
    if (heavy[p] < 0 || catchment[v] > catchment[heavy[p]]) heavy[p] = v;
    if (--pending[p] == 0) stack.push_back(p);
  }
}

// Places every path side by side, from its downstream end upward.
void lay_out_paths(int n, const int* down) {
  place.resize(n);
  top.resize(n);
  below.resize(n);
  int next = 0;
  for (int i = 0; i < n; i++) {
    bool starts_path = down[i] < 0 || heavy[down[i]] != i;
    if (!starts_path) continue;
    int first = next;
    for (int v = i; v >= 0; v = heavy[v]) {
      place[v] = next;
      top[next] = first;
      next++;
    }
  }
  for (int i = 0; i < n; i++) below[place[i]] = down[i] >= 0 ? place[down[i]] : -1;
}

}  // namespace

void accumulate_flow(int n, const int* down, const double* direct, double* total) {
  find_heavy_branches(n, down);
  lay_out_paths(n, down);
  run.resize(n);
  for (int i = 0; i < n; i++) run[place[i]] = direct[i];
  for (int i = 0; i < n; i++) {
    double d = direct[i];
    if (!(d > 0)) continue;
    for (int p = below[place[i]]; p >= 0;) {
      int h = top[p];
      add_to_run(&run[h], p - h + 1, d);
      p = below[h];
    }
  }
  for (int i = 0; i < n; i++) total[i] = run[place[i]];
}
