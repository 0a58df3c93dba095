// The mesh a reader built, as bytes, for the harnesses that compare two
// reads (connectivity build: the connection arrays and neighbour links are
// recorded too).
#ifndef TARVO_FUZZ_MESH_RECORD_H
#define TARVO_FUZZ_MESH_RECORD_H

#include <string>

#include "harness.h"
#include "utils.h"

inline int tri_number(const tri* t) { return t ? t->index : -1; }

// Everything the reader built, in list order, after the status it ended
// with.
inline std::string record_mesh(int status, const tri* list) {
  std::string r;
  put(&r, status);
  for (const node* n = node_head; n; n = n->next) {
    put(&r, n->index);
    put(&r, n->loc);
    put(&r, n->num_conn_tris);
    for (int i = 0; i < n->num_conn_tris; i++) {
      put(&r, n->conn_tri[i]->index);
      put(&r, n->conn_corner[i]);
    }
  }
  for (const tri* t = list; t; t = t->next) {
    put(&r, t->index);
    put(&r, t->has_normals);
    for (int k = 0; k < 3; k++) {
      put(&r, t->nodes[k]->index);
      put(&r, tri_number(t->adj[k]));
      if (t->has_normals) put(&r, t->normal[k]);
    }
  }
  return r;
}

#endif
