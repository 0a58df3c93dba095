// Private to the mesh store: the hash grid behind a node_bins table.
#ifndef TARVO_NODE_INDEX_H
#define TARVO_NODE_INDEX_H

#include "utils.h"

node_index* create_node_index(size_t expected_nodes);
void destroy_node_index(node_index* index);
// The node that a walk of chain `bin` (newest first) would find first within
// tolerance of pos, or null.
node* find_in_node_index(const node_index* index, int bin, const vec& pos);
// Starts loading the part of the index that a lookup of pos reads first,
// so that a reader that knows its next positions can hide the wait.
void prefetch_node_index(const node_index* index, const vec& pos);
// Puts a newly created node at the head of chain `bin`.
void insert_into_node_index(node_index* index, int bin, node* n);

#endif
