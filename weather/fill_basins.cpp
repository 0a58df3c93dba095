// Basin filling: every node without a downstream node (a pit, a flat spot or
// a low point of the boundary) is raised just above its lowest neighbour, so
// that at the next find_flow its water runs on.  A basin fills one node per
// pass.
#include "erodeutil.h"

int fill_basins() {
  for (node* v = node_head; v; v = v->next) {
    if (v->downstream || v->num_conn_nodes == 0) continue;
    // Heights are read as they are now: a neighbour raised earlier in this
    // pass counts with its new height.
    v->loc.z = lowest_neighbour(v)->loc.z + 0.0005;
  }
  return 1;
}
