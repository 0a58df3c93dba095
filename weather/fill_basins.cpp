// Basin filling: every node without a downstream node (a pit, a flat spot or
// a low point of the boundary) is raised just above its lowest neighbour, so
// that at the next find_flow its water runs on.  A basin fills one node per
// pass.
//
// The walk raises the pits in list order, and a pit reads its neighbours'
// heights as they are then.  Only pits change height, so a pit with no pit
// among its neighbours reads heights that stay as they are for the whole
// pass, and no other pit reads its height (only its neighbours could, and
// none of them is a pit): such pits are raised by the threads side by side.
// A pit next to another pit reads and is read only by pits of that kind;
// those are raised afterwards one by one in list order, as the walk does.
// The result is that of the walk for any number of threads.
#include <algorithm>
#include <vector>

#include "erodeutil.h"

namespace {

constexpr size_t NODES_PER_SHARE = 1 << 14;

inline bool is_pit(const node* v) { return !v->downstream && v->num_conn_nodes != 0; }

inline void raise(node* v) {
  // Heights are read as they are now: a neighbour raised earlier in this
  // pass counts with its new height.
  v->loc.z = lowest_neighbour(v)->loc.z + 0.0005;
}

}  // namespace

int fill_basins() {
  if (thread_count() == 1) {
    for (node* v = node_head; v; v = v->next) {
      if (is_pit(v)) raise(v);
    }
    return 1;
  }
  const std::vector<node*>& nodes = flow_nodes();
  size_t shares = (nodes.size() + NODES_PER_SHARE - 1) / NODES_PER_SHARE;
  std::vector<std::vector<node*>> next_to_pit(shares);
  parallel_for(shares, 1, [&](size_t from, size_t to) {
    for (size_t s = from; s < to; s++) {
      size_t end = std::min(nodes.size(), (s + 1) * NODES_PER_SHARE);
      for (size_t i = s * NODES_PER_SHARE; i < end; i++) {
        node* v = nodes[i];
        if (!is_pit(v)) continue;
        bool alone = true;
        for (int k = 0; k < v->num_conn_nodes && alone; k++) alone = !is_pit(v->conn_node[k]);
        if (alone) {
          raise(v);
        } else {
          next_to_pit[s].push_back(v);
        }
      }
    }
  });
  // The shares are runs of the list in order, so these come in list order.
  for (const std::vector<node*>& share : next_to_pit) {
    for (node* v : share) raise(v);
  }
  return 1;
}
