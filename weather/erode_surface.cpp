// Erosion: every node is lowered in proportion to the water passing it.
#include "erodeutil.h"

int erode_surface(tri* list, double rate) {
  (void)list;
  for (node* v = node_head; v; v = v->next) v->loc.z = v->loc.z - rate * v->total_flow;
  return 1;
}
