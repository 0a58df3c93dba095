// Wavefront OBJ output.  The header records the command line; vertices are
// numbered in order of first use, each written just before the first face
// that uses it, with the normal of that face's corner when the face has
// normals ("f a//a b//b c//c"), so vertex and normal numbers coincide.
#include <cstdio>

#include "inout.h"

namespace {

char* put_e_line(char* p, const char* tag, const vec& v) {
  p = put_text(p, tag);
  p = format_e12_7(p, v.x);
  *p++ = ' ';
  p = format_e12_7(p, v.y);
  *p++ = ' ';
  p = format_e12_7(p, v.z);
  *p++ = '\n';
  return p;
}

// Walks a few triangles ahead of a list walk, loading their corner nodes
// before the walk needs them.
constexpr int PREFETCH_DISTANCE = 16;

struct node_prefetch {
  tri* ahead;
  explicit node_prefetch(tri* list) : ahead(list) {
    for (int i = 0; i < PREFETCH_DISTANCE && ahead; i++) step();
  }
  void step() {
    if (!ahead) return;
    for (int k = 0; k < 3; k++) __builtin_prefetch(ahead->nodes[k], 1);
    ahead = ahead->next;
  }
};

}  // namespace

int write_obj(tri* list, int argc, char** argv) {
  std::fprintf(stderr, "Writing triangles in Wavefront .obj format to stdout\n");
  out_str("# Triangle mesh written from tarvokit\n#");
  for (int i = 0; i < argc; i++) {
    out_char(' ');
    out_str(argv[i]);
  }
  out_str("\n\no tri_mesh\n");

  node_prefetch marking(list);
  for (tri* t = list; t; t = t->next) {
    marking.step();
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
  }
  int next_vertex = 1;
  int count = 0;
  node_prefetch writing(list);
  for (tri* t = list; t; t = t->next) {
    writing.step();
    char* p = out_reserve(18 * FORMAT_ROOM + 128);
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      if (n->index != -1) continue;
      p = put_e_line(p, "v ", n->loc);
      if (t->has_normals) p = put_e_line(p, "vn ", t->normal[k]);
      n->index = next_vertex++;
    }
    *p++ = 'f';
    for (int k = 0; k < 3; k++) {
      int v = t->nodes[k]->index;
      *p++ = ' ';
      p = format_int(p, v);
      if (t->has_normals) {
        *p++ = '/';
        *p++ = '/';
        p = format_int(p, v);
      }
    }
    *p++ = '\n';
    out_commit(p);
    count++;
  }
  std::fprintf(stderr, "Wrote Wavefront ASCII information, %d triangles\n", count);
  return count;
}
