// Wavefront OBJ output.  The header records the command line; vertices are
// numbered in order of first use, each written just before the first face
// that uses it, followed by its "vn" (the normal of that face's corner) when
// the face has normals.  Normals are numbered in the order they are written.
// A face with normals names one normal per corner: its node's "vn" when the
// corner's normal is that one bit for bit, else a "vn" of its own written
// just before the face, so every corner keeps its normal (the sharp edges of
// per-corner normals, meshes where only some triangles carry normals).
// With smooth node normals vertex and normal numbers coincide.
#include <cstdio>
#include <cstring>
#include <vector>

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
// (and, for the writing walk, their corner normals) before the walk needs
// them.
constexpr int PREFETCH_DISTANCE = 16;

struct node_prefetch {
  tri* ahead;
  bool normals;
  node_prefetch(tri* list, bool with_normals) : ahead(list), normals(with_normals) {
    for (int i = 0; i < PREFETCH_DISTANCE && ahead; i++) step();
  }
  void step() {
    if (!ahead) return;
    for (int k = 0; k < 3; k++) __builtin_prefetch(ahead->nodes[k], 1);
    if (normals && ahead->has_normals) __builtin_prefetch(ahead->normal);
    ahead = ahead->next;
  }
};

// The "vn" written after a vertex's "v": its number (0: none) and normal.
struct vertex_normal {
  vec normal;
  int number;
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

  node_prefetch marking(list, false);
  bool any_normals = false;
  for (tri* t = list; t; t = t->next) {
    marking.step();
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
    any_normals = any_normals || t->has_normals;
  }
  int next_vertex = 1;
  int next_normal = 1;
  std::vector<vertex_normal> written;  // entry k - 1 for vertex k (when any_normals)
  int count = 0;
  node_prefetch writing(list, true);
  for (tri* t = list; t; t = t->next) {
    writing.step();
    // Each corner writes at most one "v" and one "vn" line (a corner whose
    // node it writes matches that node's "vn"), then the face line.
    char* p = out_reserve(18 * FORMAT_ROOM + 128);
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      if (n->index != -1) continue;
      p = put_e_line(p, "v ", n->loc);
      if (t->has_normals) {
        p = put_e_line(p, "vn ", t->normal[k]);
        written.push_back(vertex_normal{t->normal[k], next_normal++});
      } else if (any_normals) {
        written.push_back(vertex_normal{vec{0, 0, 0}, 0});
      }
      n->index = next_vertex++;
    }
    int normal_number[3] = {0, 0, 0};
    if (t->has_normals) {
      for (int k = 0; k < 3; k++) {
        const vertex_normal& w = written[size_t(t->nodes[k]->index - 1)];
        if (w.number != 0 && std::memcmp(&w.normal, &t->normal[k], sizeof(vec)) == 0) {
          normal_number[k] = w.number;
        } else {
          p = put_e_line(p, "vn ", t->normal[k]);
          normal_number[k] = next_normal++;
        }
      }
    }
    *p++ = 'f';
    for (int k = 0; k < 3; k++) {
      *p++ = ' ';
      p = format_int(p, t->nodes[k]->index);
      if (t->has_normals) {
        *p++ = '/';
        *p++ = '/';
        p = format_int(p, normal_number[k]);
      }
    }
    *p++ = '\n';
    out_commit(p);
    count++;
  }
  std::fprintf(stderr, "Wrote Wavefront ASCII information, %d triangles\n", count);
  return count;
}
