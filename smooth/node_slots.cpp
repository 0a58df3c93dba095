// Node positions in a flat array for the smoothing passes (node_slots.h).
#include "node_slots.h"

#if TARVO_NODE_SMOOTH

void take_positions(node_slots* s) {
  s->nodes.clear();
  s->pos.clear();
  for (node* v = node_head; v; v = v->next) {
    v->new_loc.x = static_cast<double>(s->nodes.size());
    s->nodes.push_back(v);
    s->pos.push_back(v->loc);
  }
}

void put_positions(const node_slots& s) {
  for (size_t i = 0; i < s.nodes.size(); i++) {
    s.nodes[i]->loc = s.pos[i];
    s.nodes[i]->new_loc = s.pos[i];
  }
}

#endif
