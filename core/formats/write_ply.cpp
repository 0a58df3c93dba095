// Binary little-endian PLY output: one vertex per distinct node (or, when
// the triangles carry normals, per distinct node and corner normal), its
// position as double so that nothing is lost, its normal as float; each
// triangle a face of a uchar-counted list of int vertex numbers.  A comment
// line of the header records the command line, as the OBJ header does.
// With several threads the vertex table is built block by block, and
// pieces of the vertex and face records are formatted at once and written
// in order.
#include <cstdio>
#include <vector>

#include "byte_order.h"
#include "formats.h"
#include "mesh.h"
#include "program.h"
#include "text.h"
#include "threads.h"
#include "triangle_blocks.h"

namespace {

// Records per piece formatted at once: some hundred kilobytes, so that a
// piece's work dwarfs handing it out.
constexpr size_t VERTEX_PIECE = 8192;
constexpr size_t FACE_PIECE = 16384;

}  // namespace

int write_ply(tri* list, int argc, char** argv) {
  refuse_binary_to_terminal("Binary PLY output");
  std::fprintf(stderr, "Writing triangles to stdout");
  triangle_blocks blocks;
  if (thread_count() > 1) cut_into_blocks(list, TRIANGLE_BLOCK, &blocks);
  const triangle_blocks* shared = worth_sharing(blocks) ? &blocks : nullptr;
  bool with_normals = false;
  if (shared) {
    std::vector<char> block_normals(blocks.blocks(), 0);
    for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
      const tri* t = blocks.starts[b];
      for (size_t place = begin; place < end && !block_normals[b]; place++, t = t->next) {
        if (t->has_normals) block_normals[b] = 1;
      }
    });
    for (char c : block_normals) with_normals = with_normals || c;
  } else {
    for (tri* t = list; t && !with_normals; t = t->next) with_normals = t->has_normals;
  }
  vertex_table table;
  build_vertex_table_in(list, shared, with_normals, &table);
  size_t tris = table.corners.size() / 3;

  out_str("ply\nformat binary_little_endian 1.0\ncomment Triangle mesh written from tarvokit\ncomment");
  if (argc > 0) {
    out_char(' ');
    out_str(command_line_text(argc, argv).c_str());
  }
  out_str("\nelement vertex ");
  out_int((long long)table.nodes.size());
  out_str("\nproperty double x\nproperty double y\nproperty double z\n");
  if (with_normals) out_str("property float nx\nproperty float ny\nproperty float nz\n");
  out_str("element face ");
  out_int((long long)tris);
  out_str("\nproperty list uchar int vertex_indices\nend_header\n");

  write_records(table.nodes.size(), VERTEX_PIECE, 36, false, [&](char* text, size_t v) {
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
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
    return reinterpret_cast<char*>(p);
  });
  const uint32_t* corners = table.corners.data();
  write_records(tris, FACE_PIECE, 13, true, [&](char* text, size_t t) {
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    *p++ = 3;
    for (int k = 0; k < 3; k++) p = store_u32_le(p, corners[3 * t + size_t(k)]);
    return reinterpret_cast<char*>(p);
  });
  int count = int(tris);
  std::fprintf(stderr, "\nWrote binary PLY information, %d triangles\n", count);
  return count;
}
