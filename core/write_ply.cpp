// Binary little-endian PLY output: one vertex per distinct node (or, when
// the triangles carry normals, per distinct node and corner normal), its
// position as double so that nothing is lost, its normal as float; each
// triangle a face of a uchar-counted list of int vertex numbers.  A comment
// line of the header records the command line, as the OBJ header does.
#include <cstdio>

#include "byte_order.h"
#include "inout.h"

namespace {

// An argument of the command line in a header comment: a line feed or
// carriage return in it would end the comment, and the header with it.
void put_comment_word(const char* s) {
  for (; *s; s++) out_char(*s == '\n' || *s == '\r' ? ' ' : *s);
}

}  // namespace

int write_ply(tri* list, int argc, char** argv) {
  refuse_binary_to_terminal("Binary PLY output");
  std::fprintf(stderr, "Writing triangles to stdout");
  bool with_normals = false;
  for (tri* t = list; t && !with_normals; t = t->next) with_normals = t->has_normals;
  vertex_table table;
  build_vertex_table(list, with_normals, &table);
  size_t tris = table.corners.size() / 3;

  out_str("ply\nformat binary_little_endian 1.0\ncomment Triangle mesh written from tarvokit\ncomment");
  for (int i = 0; i < argc; i++) {
    out_char(' ');
    put_comment_word(argv[i]);
  }
  out_str("\nelement vertex ");
  out_int((long long)table.nodes.size());
  out_str("\nproperty double x\nproperty double y\nproperty double z\n");
  if (with_normals) out_str("property float nx\nproperty float ny\nproperty float nz\n");
  out_str("element face ");
  out_int((long long)tris);
  out_str("\nproperty list uchar int vertex_indices\nend_header\n");

  for (size_t v = 0; v < table.nodes.size(); v++) {
    unsigned char* p = reinterpret_cast<unsigned char*>(out_reserve(36));
    const vec& l = table.nodes[v]->loc;
    p = store_f64_le(p, l.x);
    p = store_f64_le(p, l.y);
    p = store_f64_le(p, l.z);
    if (with_normals) {
      const vec& n = table.normals[v];
      p = store_f32_le(p, static_cast<float>(n.x));
      p = store_f32_le(p, static_cast<float>(n.y));
      p = store_f32_le(p, static_cast<float>(n.z));
    }
    out_commit(reinterpret_cast<char*>(p));
  }
  int count = 0;
  for (size_t t = 0; t < tris; t++) {
    unsigned char* p = reinterpret_cast<unsigned char*>(out_reserve(13));
    *p++ = 3;
    for (int k = 0; k < 3; k++) p = store_u32_le(p, table.corners[3 * t + k]);
    out_commit(reinterpret_cast<char*>(p));
    count++;
    if (count % 5000 == 0) std::fputc('.', stderr);
  }
  std::fprintf(stderr, "\nWrote binary PLY information, %d triangles\n", count);
  return count;
}
