// Sphere forcing: every node of the mesh is pushed radially onto one
// sphere, given or taken from the mesh (the mean of its nodes, the radius
// of the farthest one).  A node's `index` marks whether it was handled.
#include "detailutil.h"

namespace {

void mark_nodes(tri* list, int mark) {
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) t->nodes[k]->index = mark;
  }
}

}  // namespace

int make_sphere(tri* list) {
  mark_nodes(list, -1);
  vec centre{0, 0, 0};
  double radius;
  int count = 0;
  if (sphere_rad > 0) {
    radius = sphere_rad;
  } else {
    vec sum{0, 0, 0};
    for (tri* t = list; t; t = t->next) {
      for (int k = 0; k < 3; k++) {
        node* x = t->nodes[k];
        if (x->index != -1) continue;
        sum = plus(sum, x->loc);
        count++;
        x->index = 1;
      }
    }
    centre = vec{sum.x / count, sum.y / count, sum.z / count};
    mark_nodes(list, -1);
    radius = 0;
    for (tri* t = list; t; t = t->next) {
      for (int k = 0; k < 3; k++) {
        node* x = t->nodes[k];
        if (x->index != -1) continue;
        double d = length(from(centre, x->loc));
        if (d > radius) radius = d;
        x->index = 1;
      }
    }
    mark_nodes(list, -1);
  }
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) {
      node* x = t->nodes[k];
      if (x->index != -1) continue;
      x->index = 1;
      vec r = from(centre, x->loc);
      double d = length(r);
      // A node at the centre has no direction to be pushed in; it stays.
      if (d == 0) continue;
      x->loc = vec{centre.x + r.x * radius / d, centre.y + r.y * radius / d, centre.z + r.z * radius / d};
    }
  }
  return count;
}

void sphere_corner_normals(tri* list) {
  for (tri* t = list; t; t = t->next) {
    vec* n = new_corner_normals();
    t->normal = n;
    for (int k = 0; k < 3; k++) n[k] = norm(t->nodes[k]->loc);
    t->has_normals = 1;
  }
}
