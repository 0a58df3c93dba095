// Wavefront OBJ output.  The header records the command line; vertices are
// numbered in order of first use, each written just before the first face
// that uses it, followed by its "vn" (the normal of that face's corner) when
// the face has normals.  Normals are numbered in the order they are written.
// A face with normals names one normal per corner: its node's "vn" when the
// corner's normal is that one bit for bit, else a "vn" of its own written
// just before the face, so every corner keeps its normal (the sharp edges of
// per-corner normals, meshes where only some triangles carry normals).
// With smooth node normals vertex and normal numbers coincide.
//
// With several threads the list is cut into blocks, and what the walk
// decides in turn follows from counts and prefix sums: the vertex numbers
// from the first uses (first_use.h); then, when any triangle carries
// normals, the "vn" lines each block writes (which need only the normal
// each vertex was written with), so that every block knows the first
// vertex and normal numbers it writes; then the blocks are formatted in
// rounds and written in order.
#include <cstdio>
#include <cstring>
#include <vector>

#include "first_use.h"
#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "threads.h"
#include "triangle_blocks.h"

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

// Room for one triangle: each corner writes at most one "v" and one "vn"
// line (a corner whose node it writes matches that node's "vn"), then the
// face line.
constexpr size_t TRIANGLE_ROOM = 18 * FORMAT_ROOM + 128;

bool same_bits(const vec& a, const vec& b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; }

char* put_face(char* p, const tri* t, const int normal_number[3]) {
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
  return p;
}

// The "vn" written after a vertex's "v": its number (0: none) and normal.
struct vertex_normal {
  vec normal;
  int number;
};

// The one walk.
int write_faces_in_one_walk(tri* list) {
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
    char* p = out_reserve(TRIANGLE_ROOM);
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
        if (w.number != 0 && same_bits(w.normal, t->normal[k])) {
          normal_number[k] = w.number;
        } else {
          p = put_e_line(p, "vn ", t->normal[k]);
          normal_number[k] = next_normal++;
        }
      }
    }
    out_commit(put_face(p, t, normal_number));
    count++;
  }
  return count;
}

// The "vn" written after vertex v's "v": the corner normal it was written
// with (null: its triangle has none, so it has no "vn") and its number.
struct vertex_vn {
  const vec* normal;
  int number;
};

bool keep_all(const tri*) { return true; }

// The blocks shared among the threads.
int write_faces_in_blocks(const triangle_blocks& blocks) {
  const size_t count = blocks.blocks();
  // Whether any triangle carries normals, block by block.
  std::vector<char> block_normals(count, 0);
  std::vector<int> first_vertex;
  count_first_uses(
      blocks, keep_all,
      [&](size_t b, const tri* t) {
        if (t->has_normals && !block_normals[b]) block_normals[b] = 1;
      },
      1, &first_vertex);
  bool any_normals = false;
  for (char c : block_normals) any_normals = any_normals || c;
  std::vector<vertex_vn> vn;  // entry v - 1 for vertex v (when any_normals)
  if (any_normals) vn.resize(size_t(first_vertex[count] - 1));
  number_first_uses(blocks, keep_all, first_vertex, [&](size_t, const tri* t, int k, int v) {
    if (any_normals) vn[size_t(v - 1)] = vertex_vn{t->has_normals ? &t->normal[k] : nullptr, 0};
  });

  // The "vn" lines of each block: those after its vertices (numbered here
  // within the block) and those of its corners that differ from their
  // vertex's; then each block's first normal number.
  std::vector<int> first_normal(count + 1, 1);
  if (any_normals) {
    std::vector<int> normals(count, 0);
    for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
      tri* t = blocks.starts[b];
      int next_vertex = first_vertex[b];
      int written = 0;
      for (size_t place = begin; place < end; place++, t = t->next) {
        for (int k = 0; k < 3; k++) {
          if (t->nodes[k]->index != next_vertex) continue;
          if (t->has_normals) vn[size_t(next_vertex - 1)].number = written++;
          next_vertex++;
        }
        if (!t->has_normals) continue;
        for (int k = 0; k < 3; k++) {
          const vec* own = vn[size_t(t->nodes[k]->index - 1)].normal;
          if (!own || !same_bits(*own, t->normal[k])) written++;
        }
      }
      normals[b] = written;
    });
    for (size_t b = 0; b < count; b++) first_normal[b + 1] = first_normal[b] + normals[b];
    for_each_block(blocks, [&](size_t b, size_t, size_t) {
      for (int v = first_vertex[b]; v < first_vertex[b + 1]; v++) {
        if (vn[size_t(v - 1)].normal) vn[size_t(v - 1)].number += first_normal[b];
      }
    });
  }

  write_in_order(
      count,
      [&](size_t b, text_block* out) {
        tri* t = blocks.starts[b];
        int next_vertex = first_vertex[b];
        int next_normal = first_normal[b];
        node_prefetch ahead(t, true);
        for (size_t place = blocks.first_place(b); place < blocks.end_place(b); place++, t = t->next) {
          ahead.step();
          char* p = reserve_text(out, TRIANGLE_ROOM);
          for (int k = 0; k < 3; k++) {
            const node* n = t->nodes[k];
            if (n->index != next_vertex) continue;
            p = put_e_line(p, "v ", n->loc);
            if (t->has_normals) {
              p = put_e_line(p, "vn ", t->normal[k]);
              next_normal++;
            }
            next_vertex++;
          }
          int normal_number[3] = {0, 0, 0};
          if (t->has_normals) {
            for (int k = 0; k < 3; k++) {
              const vertex_vn& w = vn[size_t(t->nodes[k]->index - 1)];
              if (w.normal && same_bits(*w.normal, t->normal[k])) {
                normal_number[k] = w.number;
              } else {
                p = put_e_line(p, "vn ", t->normal[k]);
                normal_number[k] = next_normal++;
              }
            }
          }
          commit_text(out, put_face(p, t, normal_number));
        }
      },
      [](size_t) {});
  return int(blocks.count);
}

}  // namespace

namespace {

// The frame around the faces, which come from the blocks or, without them
// (null), from the one walk.
int write_obj_with(tri* list, int argc, char** argv, const triangle_blocks* blocks) {
  std::fprintf(stderr, "Writing triangles in Wavefront .obj format to stdout\n");
  out_str("# Triangle mesh written from tarvokit\n#");
  if (argc > 0) {
    out_char(' ');
    out_str(command_line_text(argc, argv).c_str());
  }
  out_str("\n\no tri_mesh\n");
  int count = blocks && first_use_fits(*blocks) ? write_faces_in_blocks(*blocks) : write_faces_in_one_walk(list);
  std::fprintf(stderr, "Wrote Wavefront ASCII information, %d triangles\n", count);
  return count;
}

}  // namespace

int write_obj_blocks(tri* list, int argc, char** argv, size_t block) {
  if (block == 0) return write_obj_with(list, argc, argv, nullptr);
  triangle_blocks blocks;
  cut_into_blocks(list, block, &blocks);
  return write_obj_with(list, argc, argv, &blocks);
}

int write_obj(tri* list, int argc, char** argv) {
  triangle_blocks blocks;
  if (thread_count() > 1) cut_into_blocks(list, TRIANGLE_BLOCK, &blocks);
  return write_obj_with(list, argc, argv, worth_sharing(blocks) ? &blocks : nullptr);
}
