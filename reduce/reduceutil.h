// Module reduceutil: the mesh as an indexed vertex array for the
// simplifier, its reduction to a goal (a triangle count or a surface
// error), and the triangle list of a reduced level, whose corners are the
// mesh's own nodes.
#ifndef TARVO_REDUCEUTIL_H
#define TARVO_REDUCEUTIL_H

#include <cstddef>
#include <string>
#include <vector>

#include "mesh.h"

// The triangles of a list as indices into one vertex per distinct node,
// numbered in order of first use along the list, corners in order.  The
// simplifier sees float32 positions; the output keeps the nodes, so a node
// that survives keeps its position bit for bit.  Triangles with a corner
// that float32 cannot hold are left out.
struct indexed_mesh {
  std::vector<node*> nodes;        // node of each vertex
  std::vector<float> positions;    // three per vertex
  std::vector<unsigned> indices;   // three per triangle
  size_t left_out = 0;             // triangles left out
  double diagonal = 0;             // of the nodes' bounding box
  float scale = 0;                 // the simplifier's unit of error (largest extent)
};
// Overwrites the `index` of the list's nodes.
void index_mesh(tri* list, indexed_mesh* m);
inline size_t mesh_triangles(const indexed_mesh& m) { return m.indices.size() / 3; }

// What one level is reduced to: at most `triangles` triangles, or with
// `by_error` the fewest the simplifier reaches while it stays within
// `error` (a fraction of the diagonal) of the surface.
struct level_goal {
  bool by_error = false;
  size_t triangles = 0;
  double error = 0;
};

// How a level came out.
enum level_outcome {
  LEVEL_WHOLE,     // the goal asked for no fewer triangles than the mesh has
  LEVEL_REACHED,   // the simplifier reached the goal
  LEVEL_CLUSTERED, // it stopped short and clustering of nodes went the rest
  LEVEL_BORDERS,   // it stopped short, and clustering would move the open borders
  LEVEL_SHORT,     // it stopped short, and clustering could not go further
};

struct reduced_level {
  std::vector<unsigned> indices;  // three per triangle, in vertex-cache order
  level_outcome outcome = LEVEL_WHOLE;
  double error = 0;  // the simplifier's estimate of its deviation, relative to the diagonal
};

// Reduces the whole of m to the goal; with `lock_borders` no node on an
// open border moves or goes.  Reads m only, so levels can be made at once
// on several threads; the result depends on nothing but m and the goal.
void reduce_level(const indexed_mesh& m, const level_goal& goal, bool lock_borders, reduced_level* out);

// The mesh cut into pieces for levels made a piece at a time (none for a
// small mesh): its triangles halved again and again by their centres along
// the longest side of their box, until a piece holds fewer than 65536.
struct mesh_pieces {
  std::vector<std::vector<unsigned>> triangles;  // triangle numbers of each piece, ascending
};
void cut_into_pieces(const indexed_mesh& m, mesh_pieces* p);

// Every level of `goals` at once.  Without pieces each level is one
// reduce_level; with pieces, each count level reduces every piece to its
// share of the count with the cuts held in place, all pieces of all levels
// at once, and then the joined pieces, cuts free, to the count.  The result
// depends on nothing but m, the pieces and the goals.  (Sibling pieces are
// joined pair by pair on the way, each pair reduced with its outer cuts
// held.)
void reduce_levels(const indexed_mesh& m, const mesh_pieces& pieces, const std::vector<level_goal>& goals,
                   bool lock_borders, std::vector<reduced_level>* out);

// Whether some edge of m belongs to one triangle only.
bool has_open_border(const indexed_mesh& m);

// The triangle list of a level: new triangles on m's nodes, the first
// triangle of the indices first.  Null for a level without triangles.
tri* level_list(const indexed_mesh& m, const reduced_level& level);

// The levels a run makes: level 0 to the first goal, each further one
// (of a chain of `levels`) to a quarter of the triangles of the one before,
// every one from the whole mesh, on the pool's threads.  The goal of level
// 0 is the -t, -r or -e of the command line; without one it is a quarter
// of the triangles, or for a chain the whole mesh.  Prints what each level
// came to, and why when it falls short of its count.
struct reduce_options;
void make_levels(const indexed_mesh& m, const reduce_options& opt, std::vector<reduced_level>* levels);

// The name of a chain's meshes: the input file's name without its folders
// and its last extension, "stdin" for standard input; characters other
// than printable ASCII, '"' and '\\' become '_'.
std::string chain_name(const char* infile);

#endif
