// Module smoothutil: node and corner normals, growth along the normals, and
// (in tarvorelax's build, TARVO_SMOOTHING) Laplacian and surface-tension
// smoothing.
#ifndef TARVO_SMOOTHUTIL_H
#define TARVO_SMOOTHUTIL_H

#include "utils.h"

// Weighting of a triangle's normal at a node: by area, by the corner angle,
// or uniform (any other value).
constexpr int WEIGHT_AREA = 2;
constexpr int WEIGHT_ANGLE = 3;

// The unit normal n of triangle u seen from its corner `corner`, and the
// weight w it carries in a node's sum.  Returns false when u has no normal
// (a zero-length cross product): it then adds nothing to any sum.
bool triangle_normal_at(const tri* u, int corner, int weighting, vec* n, double* w);

// The three work through the nodes of the global list and reach the
// corners through each node's triangle list: the one the connectivity build
// keeps, or in tarvorelax's build (no connectivity in the mesh store) the
// one found from `list`.  Either way `list` must be the whole mesh.
//
// One normal per node, the weighted mean of the unit normals of the
// triangles around it, stored into every corner at the node.
int compute_normals_2(tri* list, int weighting);
// One normal per corner; with `sharp` on, triangles whose normal differs
// from the corner's own triangle by more than `angle` degrees are left out.
int compute_normals_3(tri* list, int weighting, int sharp, double angle);
// Moves every node `distance` along the normal stored at its first corner.
int grow_surface_along_normal(tri* list, double distance);

#if TARVO_SMOOTHING
// `passes` buffered passes moving every node 1/11 of the way towards the
// mean of its neighbours: the distinct nodes across the edges of its
// triangles, in the order set_node_connectivity would list them.
int three_d_laplace(tri* list, int passes);
// Ten buffered passes pulling every triangle's corners towards its opposite
// edges by coefficient / 20 of their length: a step that shrinks the area.
int three_d_surface_tension(tri* list, double coefficient);
#endif

#endif
