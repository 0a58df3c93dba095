// The levels of a run: the goal of each, the levels made at once on the
// pool's threads (each one from the whole mesh, so that no level inherits
// the choices made for another), and what each came to, reported in level
// order whatever the number of threads.
#include <cstdio>
#include <cstring>

#include "formats.h"
#include "options.h"
#include "reduceutil.h"

namespace {

// The triangle count of level 0 for a count goal.
size_t first_count(const indexed_mesh& m, const reduce_options& opt) {
  const size_t n = mesh_triangles(m);
  switch (opt.goal) {
    case GOAL_COUNT:
      return size_t(opt.count);
    case GOAL_FRACTION: {
      // The product is truncated, so 0.3 of 1001 triangles asks for 300, and a result below 1 is
      // raised to 1.
      double t = opt.fraction * double(n);
      return t < 1 ? 1 : size_t(t);
    }
    default:
      // Without a stated goal, a chain starts from the full mesh and a single result aims at a
      // quarter of it: 1000 triangles give 250, and 3 give 1 rather than 0.
      if (opt.levels > 0) return n;
      return n / 4 < 1 ? 1 : n / 4;
  }
}

// Three indices make one triangle. The count asked for appears only in the messages on outcomes
// that needed an explanation.
void report(const reduced_level& r, size_t asked, const char* what) {
  const size_t got = r.indices.size() / 3;
  std::fprintf(stderr, "%s%zu triangles, surface error %g of the diagonal\n", what, got, r.error);
  switch (r.outcome) {
    case LEVEL_BORDERS:
      std::fprintf(stderr, "Could not reach %zu triangles without moving the open borders (-f frees them)\n", asked);
      break;
    case LEVEL_SHORT:
      std::fprintf(stderr, "Could not reach %zu triangles: the mesh does not reduce further\n", asked);
      break;
    case LEVEL_CLUSTERED:
      std::fprintf(stderr, "Clustered nodes to reach %zu triangles: edge collapses alone stop short\n", asked);
      break;
    default:
      break;
  }
}

}  // namespace

// The goals are fixed first, because each level's count derives from the one before; then the
// levels are made together and reported in order. An error goal is the exception: its level 0 must
// be finished before the later counts are known.
void make_levels(const indexed_mesh& m, const reduce_options& opt, std::vector<reduced_level>* levels) {
  const size_t n = mesh_triangles(m);
  const int count = opt.levels > 0 ? opt.levels : 1;
  const bool lock = !opt.free_borders;
  levels->assign(size_t(count), reduced_level());
  std::vector<level_goal> goals(static_cast<size_t>(count));
  if (opt.goal == GOAL_ERROR) {
    std::fprintf(stderr, "Reducing %zu triangles within %g of the diagonal\n", n, opt.error);
    goals[0].by_error = true;
    goals[0].error = opt.error;
    reduce_level(m, goals[0], lock, &(*levels)[0]);
    // The count reached under the error limit becomes the base from which the rest of the chain is
    // divided.
    goals[0].triangles = (*levels)[0].indices.size() / 3;
  } else {
    goals[0].triangles = first_count(m, opt);
    // The default goal is left out because a default chain asks for all n triangles at level 0,
    // which is no request to reduce.
    if (opt.goal != GOAL_DEFAULT && goals[0].triangles >= n)
      std::fprintf(stderr, "The mesh has no more than %zu triangles: nothing to reduce\n", goals[0].triangles);
    else if (goals[0].triangles < n)
      std::fprintf(stderr, "Reducing %zu triangles to at most %zu\n", n, goals[0].triangles);
  }
  // Each level asks for a quarter of the previous goal, not of the count actually reached in a
  // count run: 1000 is followed by 250, 62, 15, 3 and then 1, where it stays.
  for (size_t i = 1; i < goals.size(); i++) {
    size_t t = goals[i - 1].triangles / 4;
    goals[i].triangles = t < 1 ? 1 : t;
  }
  // Level 0 of an error goal is already made, so it is skipped here and the results below are
  // stored one place further on. With no chain asked for, rest is then empty.
  const size_t first = opt.goal == GOAL_ERROR ? 1 : 0;
  if (count > 1) std::fprintf(stderr, "Making %d levels of detail\n", count);
  mesh_pieces pieces;
  cut_into_pieces(m, &pieces);
  std::vector<level_goal> rest(goals.begin() + long(first), goals.end());
  std::vector<reduced_level> made(rest.size());
  reduce_levels(m, pieces, rest, lock, &made);
  for (size_t i = 0; i < made.size(); i++) (*levels)[first + i] = std::move(made[i]);
  for (size_t i = 0; i < goals.size(); i++) {
    char what[32];
    // The longest text, with a 20-digit index, takes 29 bytes including the terminator and fits
    // the buffer.
    if (opt.levels > 0) {
      std::snprintf(what, sizeof what, "Level %zu: ", i);
    } else {
      std::strcpy(what, "Reduced to ");
    }
    report((*levels)[i], goals[i].triangles, what);
  }
}

// Directories and the last extension are dropped, so "dir/part.v2.stl" gives "part.v2". A dot that
// begins the name is not taken as an extension, so ".stl" stays whole, and a path ending in "/"
// leaves nothing and gives "mesh".
std::string chain_name(const char* infile) {
  if (is_standard_input_word(infile)) return "stdin";
  const char* base = std::strrchr(infile, '/');
  base = base ? base + 1 : infile;
  const char* dot = std::strrchr(base, '.');
  std::string name(base, dot && dot != base ? size_t(dot - base) : std::strlen(base));
  for (char& c : name) {
    // Bytes above 0x7e are replaced whether char is signed or not: as signed values they are
    // negative and fail the first test. A character of several UTF-8 bytes becomes as many
    // underscores.
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') c = '_';
  }
  return name.empty() ? "mesh" : name;
}
