// The flow model: rain on the upward-facing triangles, downstream links to
// the lowest strictly lower neighbour, and the flow accumulated along the
// downstream chains.
#include <atomic>
#include <cstdio>
#include <vector>

#include "erodeutil.h"
#include "inout.h"

namespace {

// Scratch of one find_flow call, indexed by the nodes' list numbers; kept
// between calls so that the passes of a run reuse the memory.
std::vector<node*> listed;
std::vector<int> down;
std::vector<double> direct, total;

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

const std::vector<node*>& flow_nodes() {
  if (listed.empty() || listed[0] != node_head) number_nodes(listed);
  return listed;
}

int find_downstream() {
  number_nodes(listed);
  link_downstream(listed);
  return 0;
}

int find_flow(tri* list) {
  vec up = norm(vec{0, 0, 1});
  number_nodes(listed);
  parallel_for(listed.size(), NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) listed[i]->total_flow = 0;
  });
  // Rain goes to the lowest corner, the earlier corner on equal heights.  A
  // negative amount (facing down) or one that is not a number adds nothing.
  for (tri* t = list; t; t = t->next) {
    node* low = t->nodes[0];
    if (t->nodes[1]->loc.z < low->loc.z) low = t->nodes[1];
    if (t->nodes[2]->loc.z < low->loc.z) low = t->nodes[2];
    double rain = rain_on(t, up);
    if (rain >= 0) low->total_flow += rain;
  }
  link_downstream(listed);

  size_t n = listed.size();
  down.resize(n);
  direct.resize(n);
  total.resize(n);
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) {
      node* v = listed[i];
      v->new_loc.x = v->total_flow;
      direct[i] = v->total_flow;
      down[i] = v->downstream ? list_number(v->downstream) : -1;
    }
  });
  accumulate_flow(int(n), down.data(), direct.data(), total.data());
  parallel_for(n, NODES_PER_SHARE, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) listed[i]->total_flow = total[i];
  });
  return 0;
}
