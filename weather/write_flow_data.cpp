// A text report of the flow model, node by node, for inspecting it.
#include <cstdio>

#include "erodeutil.h"

// Walks the list from node_head in link order and prints to stderr, so the report stays out of
// anything written to stdout. An empty list prints only the heading and the closing line, and
// returns 0.
int write_flow_data() {
  std::fprintf(stderr, "\nFlow data at time= 0.0\n");
  int count = 0;
  for (node* v = node_head; v; v = v->next) {
    // The downstream height is read through this pointer, so a node where it is null needs its own
    // message.
    if (v->downstream) {
      std::fprintf(stderr,
                   "node at z= %g, downstream z= %g, total flow of %lf, and direct inflow of %lf\n",
                   v->loc.z, v->downstream->loc.z, v->total_flow, direct_inflow(v));
    } else {
      std::fprintf(stderr, "node at z= %g, no downstream node, total flow of %lf, and direct inflow of %lf\n",
                   v->loc.z, v->total_flow, direct_inflow(v));
    }
    count++;
  }
  std::fprintf(stderr, "Wrote flow for %d nodes.\n\n", count);
  return count;
}
