// Orientation repair: flipping one triangle, and making orientation
// consistent around every node by majority vote over its fan.
#include <vector>

#include "mesh.h"

#if TARVO_CONN

void flip_tri(tri* t) {
  node* n1 = t->nodes[1];
  for (int k = 0; k < n1->num_conn_tris; k++) {
    if (n1->conn_tri[k] == t) {
      n1->conn_corner[k] = 2;
      break;
    }
  }
  node* n2 = t->nodes[2];
  for (int k = 0; k < n2->num_conn_tris; k++) {
    if (n2->conn_tri[k] == t) {
      n2->conn_corner[k] = 1;
      break;
    }
  }
  t->nodes[1] = n2;
  t->nodes[2] = n1;
}

int fix_orientation() {
  int flipped = 0;
  std::vector<tri*> fan;
  std::vector<char> differs;
  std::vector<char> used;
  for (node* n = node_head; n; n = n->next) {
    int count = n->num_conn_tris;
    if (count == 0) continue;
    fan.clear();
    differs.clear();
    used.assign(count, 0);
    tri* t0 = n->conn_tri[0];
    int j0 = n->conn_corner[0];
    fan.push_back(t0);
    differs.push_back(0);
    used[0] = 1;
    node* open = t0->nodes[(j0 + 2) % 3];
    // Walk the fan in one rotational direction from T0.
    for (int step = 1; step < count; step++) {
      for (int k = 0; k < count; k++) {
        if (used[k]) continue;
        tri* u = n->conn_tri[k];
        int j = n->conn_corner[k];
        if (u->nodes[(j + 1) % 3] == open) {
          fan.push_back(u);
          differs.push_back(0);
          used[k] = 1;
          open = u->nodes[(j + 2) % 3];
        } else if (u->nodes[(j + 2) % 3] == open) {
          fan.push_back(u);
          differs.push_back(1);
          used[k] = 1;
          open = u->nodes[(j + 1) % 3];
        }
      }
    }
    int d = 0;
    for (char c : differs) d += c;
    int k_len = static_cast<int>(fan.size());
    bool flip_differing = static_cast<double>(d) / k_len <= 0.5;
    for (int i = 0; i < k_len; i++) {
      if ((differs[i] != 0) == flip_differing) {
        flip_tri(fan[i]);
        flipped++;
      }
    }
  }
  return flipped;
}

#endif
