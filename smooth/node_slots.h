// Private to smoothutil: the node positions copied into one flat array for
// the smoothing passes.  Walking millions of node records scattered over the
// heap on every pass costs far more than the arithmetic; the passes work on
// the array (and on neighbour and corner lists given as slots in it) and the
// positions go back into the nodes at the end.
#ifndef TARVO_NODE_SLOTS_H
#define TARVO_NODE_SLOTS_H

#include <vector>

#include "utils.h"

#if TARVO_NODE_SMOOTH

struct node_slots {
  std::vector<node*> nodes;  // the global node list, in list order
  std::vector<vec> pos;      // pos[i] is the position of nodes[i]
};

// Numbers the nodes of the global list 0, 1, 2, ... in list order and copies
// their positions.  Until put_positions, each node's number is kept in its
// scratch position `new_loc`.
void take_positions(node_slots* s);

// The number take_positions gave node n.
inline int slot_of(const node* n) { return static_cast<int>(n->new_loc.x); }

// Sets every node's `loc` and `new_loc` to its entry of s.pos.
void put_positions(const node_slots& s);

#endif
#endif
