// Times tarvofractal's default refinement phase by phase: reading, then per
// level the four-way engine, the node normals and the node moves (what
// split_tri_5 does, in its order), then the OBJ writer.  The mesh goes to
// standard output, the messages and the timings to standard error.
//   fractal_phases MESH DEPTH > out.obj
#include <cstdio>
#include <cstdlib>

#include "detailutil.h"
#include "inout.h"
#include "timing.h"

int main(int argc, char** argv) {
  start_program();
  if (argc != 3) {
    std::fprintf(stderr, "usage: fractal_phases MESH DEPTH\n");
    end_program(STATUS_USAGE);
  }
  int depth = std::atoi(argv[2]);
  tarvo_srand(1);
  double t0 = now();
  tri* list = read_input(argv[1], 0);
  for (tri* t = list; t; t = t->next) set_split_mark(t, 1);
  double t1 = now();
  double engine = 0, normals = 0, moves = 0;
  for (int level = 0; level < depth; level++) {
    double a = now();
    number_nodes();
    adopt_conn_arrays();
    if (level == 0) compute_node_normals();
    double b = now();
    links_wanted = level + 1 < depth;
    list = four_way_split(level, list, 3);
    double c = now();
    compute_node_normals();
    double d = now();
    move_all_nodes_5(level);
    double e = now();
    engine += c - b;
    normals += (b - a) + (d - c);
    moves += e - d;
  }
  finish_refinement(list);
  for (tri* t = list; t; t = t->next) t->has_normals = 0;
  double t2 = now();
  write_output(list, const_cast<char*>("obj"), argc, argv);
  double t3 = now();
  std::fprintf(stderr,
               "threads %d  read %.3f  refine %.3f (engine %.3f  normals %.3f  moves %.3f)  write obj %.3f\n",
               thread_count(), t1 - t0, t2 - t1, engine, normals, moves, t3 - t2);
  end_program(STATUS_OK);
}
