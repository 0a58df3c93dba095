// Meshes for the tarvoweather tests, built straight into the mesh store.
#ifndef TARVO_TEST_TERRAIN_H
#define TARVO_TEST_TERRAIN_H

#include <array>
#include <vector>

#include "utils.h"

using corners = std::array<vec, 3>;

// Starts an empty store, registers the triangles in order as a reader does
// (coincident corners share a node) and sets up the node connectivity.
// Returns the triangle list, last triangle first.
tri* build_mesh(const std::vector<corners>& tris);

// Kinds of random terrain: noise, noise on three levels (many equal
// heights), a winding valley with a little noise (long chains), flat.
enum terrain_kind { NOISE, LEVELS, VALLEY, FLAT };

// A grid of nx by ny nodes one unit apart, each cell split along a random
// diagonal, a share of the triangles turned to face down, all shuffled.
std::vector<corners> random_terrain(terrain_kind kind, int nx, int ny, double down_share);

// Uniform in [0, 1), from the suite's random source.
double random_unit();

// The nodes in list order.
std::vector<node*> listed_nodes();

#endif
