// The flow model: rain on the upward-facing triangles, downstream links to
// the lowest strictly lower neighbour, and the flow accumulated along the
// downstream chains.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "erodeutil.h"
#include "inout.h"

namespace {

// Scratch of one find_flow call, indexed by the nodes' list numbers; kept
// between calls so that the passes of a run reuse the memory.
std::vector<node*> listed;
size_t forgotten_nodes = 0;  // how many there were when last forgotten
std::vector<int> down;
std::vector<double> direct;  // the inflows, then the totals

constexpr size_t NODES_PER_SHARE = 1 << 14;

// The rain a triangle collects: its area times the z component of its unit
// normal, that is its area projected onto the xy-plane, negative when it
// faces down.  A degenerate triangle (zero cross product) has no normal and
// collects nothing.
double rain_on(const tri* t, vec up) {
  vec p = t->nodes[0]->loc;
  if (length(cross(from(p, t->nodes[1]->loc), from(p, t->nodes[2]->loc))) == 0) return 0;
  return find_area(t) * dot(find_tri_normal(t), up);
}

// The downstream link: the lowest neighbour when it is strictly lower.
inline void find_link(node* v) {
  if (v->num_conn_nodes == 0) no_neighbours_exit(v);
  node* d = lowest_neighbour(v);
  v->downstream = v->loc.z > d->loc.z ? d : nullptr;
}

// Rain goes to the lowest corner, the earlier corner on equal heights.  A
// negative amount (facing down) or one that is not a number adds nothing.
inline node* lowest_corner(const tri* t) {
  node* low = t->nodes[0];
  if (t->nodes[1]->loc.z < low->loc.z) low = t->nodes[1];
  if (t->nodes[2]->loc.z < low->loc.z) low = t->nodes[2];
  return low;
}

// Every few thousandth triangle of the list, so that threads can start
// walking the list there; kept for the list it was found for (the passes
// never change the triangles, and records are never released, so another
// list never has the same head).
constexpr size_t TRIS_PER_SHARE = 1 << 13;
const tri* share_list = nullptr;
std::vector<tri*> share_start;

// Each node's rain is a sum in list order, so the amounts and lowest
// corners are found by the threads, a window of shares at a time, and then
// added in list order.
void let_it_rain(tri* list, vec up) {
  if (thread_count() == 1) {
    for (tri* t = list; t; t = t->next) {
      double rain = rain_on(t, up);
      if (rain >= 0) lowest_corner(t)->total_flow += rain;
    }
    return;
  }
  if (share_list != list || share_start.empty()) {
    share_start.clear();
    size_t k = 0;
    for (tri* t = list; t; t = t->next, k++) {
      if (k % TRIS_PER_SHARE == 0) share_start.push_back(t);
    }
    share_list = list;
  }
  struct drop {
    node* low;
    double rain;
  };
  size_t window = size_t(thread_count()) * 2;
  std::vector<drop> drops(window * TRIS_PER_SHARE);
  std::vector<size_t> made(window);
  for (size_t from = 0; from < share_start.size(); from += window) {
    size_t count = std::min(window, share_start.size() - from);
    parallel_for(count, 1, [&](size_t begin, size_t end) {
      for (size_t w = begin; w < end; w++) {
        drop* d = &drops[w * TRIS_PER_SHARE];
        size_t k = 0;
        for (const tri* t = share_start[from + w]; t && k < TRIS_PER_SHARE; t = t->next, k++) {
          d[k] = drop{lowest_corner(t), rain_on(t, up)};
        }
        made[w] = k;
      }
    });
    for (size_t w = 0; w < count; w++) {
      const drop* d = &drops[w * TRIS_PER_SHARE];
      for (size_t k = 0; k < made[w]; k++) {
        if (d[k].rain >= 0) d[k].low->total_flow += d[k].rain;
      }
    }
  }
}

}  // namespace

void no_neighbours_exit(const node* v) {
  std::fprintf(stderr, "Node at x=%lf has no adjacent nodes set.\n", v->loc.x);
  std::fprintf(stderr, "This is a problem. Exiting.\n");
  end_program(STATUS_ERROR);
}

void number_nodes(std::vector<node*>& listed) {
  listed.clear();
  for (node* n = node_head; n; n = n->next) {
    n->new_loc.y = double(listed.size());
    listed.push_back(n);
  }
}

void check_neighbours(const std::vector<node*>& nodes) {
  // The first node in list order without neighbours ends the run, as the
  // walk would; the others are looked at side by side.
  std::atomic<size_t> first{nodes.size()};
  parallel_for(nodes.size(), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      if (nodes[i]->num_conn_nodes != 0) continue;
      size_t seen = first.load();
      while (i < seen && !first.compare_exchange_weak(seen, i)) {
      }
      return;
    }
  });
  if (first.load() < nodes.size()) no_neighbours_exit(nodes[first.load()]);
}

void link_downstream(const std::vector<node*>& nodes) {
  check_neighbours(nodes);
  parallel_for(nodes.size(), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) find_link(nodes[i]);
  });
}

// The passes never add or remove a node, so the numbers stay valid for as
// long as the list keeps its head.
const std::vector<node*>& flow_nodes() {
  if (listed.empty() || listed[0] != node_head) {
    listed.reserve(forgotten_nodes);
    number_nodes(listed);
  }
  return listed;
}

int find_downstream() {
  link_downstream(flow_nodes());
  return 0;
}

int find_flow(tri* list) {
  vec up = norm(vec{0, 0, 1});
  flow_nodes();
  parallel_for(listed.size(), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) listed[i]->total_flow = 0;
  });
  let_it_rain(list, up);
  link_downstream(listed);

  size_t n = listed.size();
  down.resize(n);
  direct.resize(n);
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      node* v = listed[i];
      v->new_loc.x = v->total_flow;
      direct[i] = v->total_flow;
      down[i] = v->downstream ? list_number(v->downstream) : -1;
    }
  });
  accumulate_flow(int(n), down.data(), direct.data(), direct.data());
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) listed[i]->total_flow = direct[i];
  });
  return 0;
}

void forget_flow_nodes() {
  forgotten_nodes = listed.size();
  release(listed);
}

void release_flow_scratch() {
  release(down);
  release(direct);
  release_accumulation_scratch();
}
