// Module erodeutil: tarvoweather's flow model.  Rain falls on the
// upward-facing triangles of a terrain (height z), water runs from every node
// to its lowest strictly lower neighbour, pits are raised so that water can
// run on, and the terrain is lowered by the water that passes each node.
//
// The model lives in the node records: `downstream` and `total_flow`, and the
// rain a node collects itself, its direct inflow, kept in new_loc.x (the
// program never smooths, so new_loc is free).  Neighbours are the conn_node
// lists of set_node_connectivity.
//
// Threads take the work that is node by node or triangle by triangle (the
// links, the rain amounts, the copies, the erosion), the pits that have no
// pit beside them (no other pit reads their heights), and the flow
// accumulation tree by tree of the downstream links.  What stays in list
// order is what reads its own earlier results: adding each node's rain,
// raising the pits next to other pits (a pit reads the heights of the pits
// raised before it), and finding the catchments and paths of the
// accumulation.
#ifndef TARVO_ERODEUTIL_H
#define TARVO_ERODEUTIL_H

#include <vector>

#include "utils.h"

inline double direct_inflow(const node* n) { return n->new_loc.x; }

// The neighbour with the lowest z; a later neighbour replaces an earlier one
// only when strictly lower, so the first wins ties.  v must have neighbours.
inline node* lowest_neighbour(const node* v) {
  node* low = v->conn_node[0];
  for (int k = 1; k < v->num_conn_nodes; k++) {
    if (v->conn_node[k]->loc.z < low->loc.z) low = v->conn_node[k];
  }
  return low;
}

// Rain, downstream links and flow accumulation for every node.  A node
// without neighbours ends the program (status 1).  Returns 0.
int find_flow(tri* list);

// Only the downstream links of find_flow (with its check for nodes without
// neighbours).  find_flow overwrites every flow value, so a pass whose flows
// nobody reads before the next find_flow needs nothing more.  Returns 0.
int find_downstream();

// The program's basin-filling passes without the flows: each pass prints
// "." to standard error and then does what find_downstream and fill_basins
// do, on compact copies of the heights and neighbour lists (the heights and
// links go back into the records at the end).  Returns 1.
int run_basin_passes(int passes);

// The accumulation of find_flow on plain arrays of n nodes numbered in list
// order: down[i] is the list number of node i's downstream node or -1, and
// direct[i] its direct inflow.  total[i] becomes direct[i] plus the direct
// inflow of every node whose chain passes through i, added in list order of
// those nodes, exactly as walking each chain in turn adds them.  total may
// be direct itself: every inflow is read before any total is written.
void accumulate_flow(int n, const int* down, const double* direct, double* total);
void release_accumulation_scratch();  // the scratch accumulate_flow keeps

// Gives back the scratch that find_flow and accumulate_flow keep between
// calls for the next pass, once no pass will run again.  The nodes' list
// and numbers stay.
void release_flow_scratch();

// Raises every node without a downstream node to 0.0005 above its lowest
// neighbour, in list order, reading the neighbours' heights as they are
// raised.  Returns 1.
int fill_basins();

// Lowers every node by rate times its total flow.  Returns 1.
int erode_surface(tri* list, double rate);

// Prints the flow model node by node to standard error; returns the number
// of nodes.
int write_flow_data();

// Shared by the module's files: the message and exit for a node without
// neighbours, and the nodes in list order, each numbered (in new_loc.y,
// free scratch like new_loc.x) with its place in the list.
[[noreturn]] void no_neighbours_exit(const node* v);
void number_nodes(std::vector<node*>& listed);
// Ends the run for the first node of `nodes` without neighbours, if any.
void check_neighbours(const std::vector<node*>& nodes);
// The nodes in list order, as the last find_flow or find_downstream
// numbered them (numbered now when no call has).
const std::vector<node*>& flow_nodes();
inline int list_number(const node* v) { return int(v->new_loc.y); }
// Gives back the memory of the nodes in list order until flow_nodes is
// next called, which lists and numbers them again (with the same numbers
// while the list stays as it is).
void forget_flow_nodes();

// Keeps the allocator giving back the large arrays of the passes once they
// are freed; called at the start of the program.
void fix_allocator_thresholds();

// Empties v and gives its memory back (clear keeps the capacity).
template <typename T>
void release(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

#endif
