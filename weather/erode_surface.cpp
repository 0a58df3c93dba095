// Erosion: every node is lowered in proportion to the water passing it.
// Each node changes only its own height, so the nodes are shared out among
// the threads (in the list order of the last find_flow, which erosion
// always follows).
#include "erodeutil.h"

int erode_surface(tri* list, double rate) {
  (void)list;
  const std::vector<node*>& nodes = flow_nodes();
  parallel_for(nodes.size(), 1 << 14, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; i++) nodes[i]->loc.z = nodes[i]->loc.z - rate * nodes[i]->total_flow;
  });
  return 1;
}
