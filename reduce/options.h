// tarvoreduce's command line: the input name and what the options set.
#ifndef TARVO_REDUCE_OPTIONS_H
#define TARVO_REDUCE_OPTIONS_H

// What the first level (or the only one) is reduced to.
enum reduce_goal {
  GOAL_DEFAULT,   // nothing asked: a quarter of the triangles, or the full
                  // mesh as the first level of a chain
  GOAL_COUNT,     // at most `count` triangles
  GOAL_FRACTION,  // at most `fraction` of the triangles
  GOAL_ERROR,     // the fewest triangles within `error` of the surface
};

struct reduce_options {
  const char* infile = nullptr;
  reduce_goal goal = GOAL_DEFAULT;
  long long count = 0;
  double fraction = 0.25;
  double error = 0;
  int levels = 0;            // 0: one mesh, not a chain
  bool free_borders = false;
  int normals = 0;           // 0 none, 2 node normals, 3 sharp-edge corner normals
  double angle = 45.0;
  char key[5] = "raw";
};

// Reads the command line, refuses values the reduction cannot use and a
// chain with an output key that cannot hold one (message, status 1), and,
// when normals are to be written, turns a RAW or Radiance key into one that
// carries them (saying so).  Without an input name, for help and on a usage
// error it prints the usage block and ends the run.
reduce_options scan_options(int argc, char** argv);

#endif
