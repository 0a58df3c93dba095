// A quarter turn about the x axis, for meshes made with +y up or written for
// tools that take +y up.  A coordinate that changes sign is taken from 0, so
// a zero comes out as +0 and prints without a minus sign.
#include "up_axis.h"

namespace {

vec turned(const vec& v, up_turn turn) {
  if (turn == UP_Y_TO_Z) return vec{v.x, 0.0 - v.z, v.y};
  return vec{v.x, v.z, 0.0 - v.y};
}

}  // namespace

void turn_up_axis(tri* list, up_turn turn) {
  if (turn == UP_KEEP) return;
  for (node* n = node_head; n; n = n->next) n->loc = turned(n->loc, turn);
  for (tri* t = list; t; t = t->next) {
    if (!t->has_normals) continue;
    for (int k = 0; k < 3; k++) t->normal[k] = turned(t->normal[k], turn);
  }
}
