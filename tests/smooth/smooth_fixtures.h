// Meshes for the smoothutil tests, and a literal model of each operation:
// the written algorithms step by step (every sum in list order, normals of
// corners recomputed wherever they enter a sum), to hold the library's
// faster forms to the same bytes.
#ifndef TARVO_SMOOTH_FIXTURES_H
#define TARVO_SMOOTH_FIXTURES_H

#include <string>
#include <utility>
#include <vector>

#include "utils.h"

// Reads RAW text into a fresh store (messages swallowed); returns the list.
tri* read_mesh(const std::string& raw);

// A node's triangle list, as (triangle, corner) entries: the one the
// connectivity build keeps, or in the simple build the uses of the node by
// the triangles of the mesh last read, in the order they were made.
std::vector<std::pair<tri*, int>> model_uses(const node* v);
// The node's neighbours as set_node_connectivity lists them: for every
// entry (u, j) the nodes at corners j + 1 and j + 2 of u, each the first
// time it comes.
std::vector<node*> model_neighbours(const node* v);

// RAW text of a unit icosphere subdivided `level` times, counter-clockwise
// seen from outside; every coordinate moved by up to `jitter` at random.
std::string icosphere_raw(int level, double jitter);

// A RAW line, coordinates printed exactly.
std::string raw_line(vec a, vec b, vec c);

// A mesh that meets every special case at once: a jittered icosphere
// subdivided `level` times with a hole (open boundary), some triangles
// reversed, degenerate triangles (two corners on one node, three collinear
// corners), a triangle lying on the nodes of another one the other way
// round, and a fan of 30 triangles.  Level 2 has 320 sphere triangles;
// level 5, with 20480, spans many chunks of the parallel loops.
std::string awkward_raw(int level = 2);

std::vector<node*> list_nodes();
std::vector<vec> positions();                 // node positions, list order
void set_positions(const std::vector<vec>& p);
// Every corner normal of the list, in list order (NaN-safe to compare with
// memcmp), and the has_normals flags.
std::vector<vec> corner_normals(tri* list);
std::vector<int> normal_flags(tri* list);

bool same_bits(const std::vector<vec>& a, const std::vector<vec>& b);

// Literal models.
void model_normals_2(int weighting);
void model_normals_3(tri* list, int weighting, int sharp, double angle);
#if TARVO_SMOOTHING
void model_laplace(int passes);
void model_surface_tension(tri* list, double coefficient);
#endif

#endif
