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
//
// The places are laid out catchment by catchment, each node's catchment on
// the run of places from its own one on: its path's next node (its heavy
// branch) right after it, then its other branches one after the other.  So
// every tree of the forest (all the nodes that drain to one lowest node)
// takes one run of places, and so does every catchment within it.
//
// The trees share no node, and a chain stays within its tree, so no tree's
// totals depend on another's: with several threads the places are cut into
// ranges, and each thread walks, in list order, the chains of the nodes of
// the trees that reach into its range, adding only within its range.  A tree
// within one range is taken whole by one thread, a larger one by each range
// it reaches into; either way every total still receives its additions in
// list order of the nodes upstream.  A place receives one addition per node
// of its catchment, so the ranges are cut at equal shares of the summed
// catchments, not of the places.
#include <algorithm>
#include <vector>

#include "erodeutil.h"

namespace {

// Scratch, kept between calls (but for what is given back within each call
// once spent).  Per node: children not yet sized, then the next free place
// of its catchment; catchment size; upstream neighbour continuing the path;
// the nodes in an order that has every node after its upstream ones, then
// the place where each node's tree begins; place in the layout.  Per place:
// the place of its path's downstream end, the place of the downstream node
// of the node stored there (at the place where a tree begins, minus the
// tree's size), its total.
std::vector<int> pending, catchment, heavy, order, place, top, below;
std::vector<double> run;

// The additions of one chain on one path: independent of each other, so
// they can proceed side by side.
inline void add_to_run(double* r, int count, double d) {
  for (int k = 0; k < count; k++) r[k] += d;
}

// Catchment sizes, each node's largest upstream branch, and an order with
// the upstream nodes first (the sources, then each node once all its
// upstream neighbours are in).
void find_heavy_branches(int n, const int* down) {
  pending.assign(n, 0);
  catchment.assign(n, 1);
  heavy.assign(n, -1);
  order.resize(n);
  for (int i = 0; i < n; i++) {
    if (down[i] >= 0) pending[down[i]]++;
  }
  int count = 0;
  for (int i = 0; i < n; i++) {
    if (pending[i] == 0) order[count++] = i;
  }
  for (int k = 0; k < count; k++) {
    int v = order[k];
    int p = down[v];
    if (p < 0) continue;
    catchment[p] += catchment[v];
    if (heavy[p] < 0 || catchment[v] > catchment[heavy[p]]) heavy[p] = v;
    if (--pending[p] == 0) order[count++] = p;
  }
}

// Lays out the catchments, downstream nodes before their upstream ones.
void lay_out_paths(int n, const int* down) {
  // The counts of find_heavy_branches are spent: their memory takes the
  // next free place of each catchment, then the downstream places.
  std::vector<int>& free_place = pending;
  place.resize(n);
  top.resize(n);
  int next_tree = 0;
  for (int k = n - 1; k >= 0; k--) {
    int v = order[k];
    int p = down[v];
    int at;
    if (p < 0) {
      at = next_tree;
      next_tree += catchment[v];
      top[at] = at;
    } else if (heavy[p] == v) {
      at = place[p] + 1;
      top[at] = top[place[p]];
    } else {
      at = free_place[p];
      free_place[p] += catchment[v];
      top[at] = at;
    }
    place[v] = at;
    free_place[v] = at + 1 + (heavy[v] >= 0 ? catchment[heavy[v]] : 0);
  }
  below.swap(pending);
  for (int i = 0; i < n; i++) below[place[i]] = down[i] >= 0 ? place[down[i]] : -catchment[i];
}

// Where each node's tree begins, in `order` (spent): the end of its chain,
// found path by path.
void find_tree_starts(int n) {
  parallel_for(size_t(n), 1 << 14, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      int h = top[place[i]];
      while (below[h] >= 0) h = top[below[h]];
      order[i] = h;
    }
  });
}

// Adds, in list order, the inflow of every node whose chain reaches into
// the places lo .. hi - 1 (with `trees`, those of the trees reaching into
// it; without, all) to its chain there.
void add_chains(int n, const double* direct, int lo, int hi, bool trees) {
  for (int i = 0; i < n; i++) {
    double d = direct[i];
    if (!(d > 0)) continue;
    int from = below[place[i]];
    if (trees) {
      // The chain runs over places before the node's own, within its tree.
      int start = order[i];
      if (place[i] <= lo || start >= hi) continue;
    }
    for (int p = from; p >= 0;) {
      int h = top[p];
      int a = std::max(h, lo), b = std::min(p + 1, hi);
      if (a < b) add_to_run(&run[size_t(a)], b - a, d);
      p = below[h];
    }
  }
}

// Cuts the places into `count` ranges of about equal summed catchment:
// cut[r] .. cut[r + 1] - 1 is range r.  The catchments are laid out by
// place in the memory of the branches (spent by then).
void cut_places(int n, int count, std::vector<int>& cut) {
  std::vector<int>& by_place = heavy;
  for (int i = 0; i < n; i++) by_place[size_t(place[i])] = catchment[i];
  long long sum = 0;
  for (int q = 0; q < n; q++) sum += by_place[size_t(q)];
  cut.assign(size_t(count) + 1, n);
  cut[0] = 0;
  long long below_q = 0;  // summed catchment of the places before q
  int q = 0;
  for (int r = 1; r < count; r++) {
    long long goal = sum * r / count;
    while (q < n && below_q < goal) below_q += by_place[size_t(q++)];
    cut[size_t(r)] = q;
  }
}

}  // namespace

void accumulate_flow(int n, const int* down, const double* direct, double* total) {
  // The downstream places and totals of the last call go first: the
  // branches and catchments take their memory.
  release(below);
  release(run);
  find_heavy_branches(n, down);
  lay_out_paths(n, down);
  constexpr int SMALL = 1 << 14;  // below this many nodes one thread does it
  int ranges = n < SMALL ? 1 : thread_count();
  std::vector<int> cut;
  if (ranges > 1) {
    cut_places(n, ranges, cut);
    find_tree_starts(n);
  } else {
    release(order);
  }
  // The branches and catchments are spent: their memory takes the totals.
  release(heavy);
  release(catchment);
  run.resize(n);
  parallel_for(size_t(n), 1 << 16, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) run[size_t(place[i])] = direct[i];
  });
  if (ranges == 1) {
    add_chains(n, direct, 0, n, false);
  } else {
    parallel_for(size_t(ranges), 1, [&](size_t begin, size_t end) {
      for (size_t r = begin; r < end; r++) add_chains(n, direct, cut[r], cut[r + 1], true);
    });
  }
  parallel_for(size_t(n), 1 << 16, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) total[i] = run[size_t(place[i])];
  });
}

void release_accumulation_scratch() {
  for (std::vector<int>* v : {&pending, &catchment, &heavy, &order, &place, &top, &below}) release(*v);
  release(run);
}
