// Times the flow accumulation on a terrain after the program's 100 basin
// passes: the chain walk node by node through the records (the model as
// stated) against accumulate_flow, checks that both give the same bits, and
// prints the chain statistics that set the work.
//   accumulate_timing terrain.raw
#include <cstdio>
#include <cstring>
#include <vector>

#include "erodeutil.h"
#include "inout.h"
#include "timing.h"

int main(int argc, char** argv) {
  start_program();
  if (argc != 2) {
    std::fprintf(stderr, "usage: accumulate_timing terrain.raw\n");
    end_program(STATUS_USAGE);
  }
  tri* list = read_input(argv[1], 0);
  set_node_connectivity(list);
  for (int pass = 0; pass < 100; pass++) {
    find_downstream();
    fill_basins();
  }
  double t0 = now();
  find_flow(list);
  double find_flow_s = now() - t0;

  std::vector<node*> nodes;
  for (node* n = node_head; n; n = n->next) nodes.push_back(n);
  std::vector<double> fast(nodes.size());
  for (size_t i = 0; i < nodes.size(); i++) fast[i] = nodes[i]->total_flow;

  // The literal walk, on the records.
  t0 = now();
  for (node* n : nodes) n->total_flow = direct_inflow(n);
  long long steps = 0;
  int longest = 0;
  for (node* v : nodes) {
    double d = direct_inflow(v);
    if (!(d > 0)) continue;
    int length = 0;
    for (node* w = v->downstream; w; w = w->downstream, length++) w->total_flow += d;
    steps += length;
    if (length > longest) longest = length;
  }
  double walk_s = now() - t0;

  // accumulate_flow alone, on arrays in list order.
  std::vector<int> down(nodes.size());
  std::vector<double> direct(nodes.size()), total(nodes.size());
  for (size_t i = 0; i < nodes.size(); i++) {
    nodes[i]->new_loc.y = double(i);
    direct[i] = direct_inflow(nodes[i]);
  }
  for (size_t i = 0; i < nodes.size(); i++) {
    down[i] = nodes[i]->downstream ? int(nodes[i]->downstream->new_loc.y) : -1;
  }
  t0 = now();
  accumulate_flow(int(nodes.size()), down.data(), direct.data(), total.data());
  double accumulate_s = now() - t0;

  size_t differ = 0;
  for (size_t i = 0; i < nodes.size(); i++) {
    differ += std::memcmp(&nodes[i]->total_flow, &fast[i], sizeof(double)) != 0;
    differ += std::memcmp(&total[i], &fast[i], sizeof(double)) != 0;
  }
  std::fprintf(stderr,
               "nodes %zu, chain steps %lld (%.1f per node), longest chain %d\n"
               "find_flow %.3f s, accumulate_flow %.3f s, node-by-node walk %.3f s\n"
               "totals differing in any bit: %zu\n",
               nodes.size(), steps, double(steps) / double(nodes.size()), longest, find_flow_s,
               accumulate_s, walk_s, differ);
  end_program(differ ? STATUS_ERROR : STATUS_OK);
}
