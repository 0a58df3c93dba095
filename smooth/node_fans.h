// Private to smoothutil, in tarvorelax's build, whose mesh store keeps no
// connectivity: the nodes of the global list numbered in list order (their
// slots), and each node's triangle list found from the triangle list.
//
// Every reader attaches a triangle to the nodes of its corners as it makes
// it, so a node's triangle list, as the connectivity build keeps it, runs in
// the order the triangles were made (the reverse of the list), and the uses
// of one triangle come together.  Only a triangle without area has two
// corners on one node, and it adds nothing to any sum, so the order of those
// uses changes nothing.  node_fans holds exactly those lists.
#ifndef TARVO_NODE_FANS_H
#define TARVO_NODE_FANS_H

#include <cstdint>
#include <vector>

#include "utils.h"

#if !TARVO_CONN

struct node_slots {
  std::vector<node*> nodes;  // the global list, in list order: node i has slot i
  std::vector<int> numbers;  // the nodes' own numbers while `index` holds the slot
};

// Numbers the nodes of the global list 0, 1, 2, ... in list order, keeping
// each one's slot in its `index` until give_back_slots.
void take_slots(node_slots* s);
void give_back_slots(const node_slots& s);
inline int slot_of(const node* n) { return n->index; }

struct node_fans {
  std::vector<tri*> made;        // the triangles in the order they were made
  std::vector<uint32_t> first;   // node slot i's uses are use[first[i] .. first[i + 1])
  std::vector<uint32_t> use;     // made number * 4 + corner, in making order
};

// Finds the triangle list of every node of the slots (take_slots has run).
void find_node_fans(tri* list, size_t nodes, node_fans* f);
// take_slots and find_node_fans together.
void take_slots_and_fans(tri* list, node_slots* s, node_fans* f);

#endif
#endif
