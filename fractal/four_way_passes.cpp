// The two four-way passes.  Method 3 places the midpoints without
// randomness and then moves every node along its normal; Method 1
// displaces each midpoint once, when it is made.
#include <cstdio>

#include "detailutil.h"

tri* split_tri_5(int level, tri* list) {
  std::fprintf(stderr, "Method 3, depth = %d\n", level);
  number_nodes();
  adopt_conn_arrays();
  if (level == 0) compute_node_normals();
  tri* out = four_way_split(level, list, 3);
  compute_node_normals();
  move_all_nodes_5(level);
  if (force_sphere) {
    make_sphere(out);
    store_sphere_node_normals();
  }
  return out;
}

tri* split_tri(int level, tri* list) {
  std::fprintf(stderr, "Method 1, depth = %d\n", level);
  tri* out = four_way_split(level, list, 1);
  if (force_sphere) make_sphere(out);
  return out;
}
