// Binary STL output: an 80-byte header naming tarvokit, the facet count,
// and for each triangle of the list its unit right-hand normal from its
// corner order ((0, 0, 0) when the triangle is degenerate) and its corners,
// as little-endian float32, then a zero attribute word.  With several
// threads, blocks of facets are formatted at once and written in order.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "byte_order.h"
#include "formats.h"
#include "mesh.h"
#include "text.h"
#include "threads.h"
#include "triangle_blocks.h"

namespace {

constexpr size_t FACET_BYTES = 50;

// The unit normal of the corner order; the zero vector when the cross
// product has no length (or none that is a finite number).
vec facet_normal(const tri* t) {
  vec c = cross(from(t->nodes[0]->loc, t->nodes[1]->loc), from(t->nodes[0]->loc, t->nodes[2]->loc));
  double l = length(c);
  if (!(l > 0) || !std::isfinite(l)) return vec{0, 0, 0};
  return vec{c.x / l, c.y / l, c.z / l};
}

unsigned char* put_vec(unsigned char* p, const vec& v) {
  p = store_f32_le(p, static_cast<float>(v.x));
  p = store_f32_le(p, static_cast<float>(v.y));
  return store_f32_le(p, static_cast<float>(v.z));
}

}  // namespace

int write_stl(tri* list) {
  refuse_binary_to_terminal("Binary STL output");
  std::fprintf(stderr, "Writing triangles to stdout");
  // The facet count comes first: the walk that cuts the list into blocks
  // counts it, or a walk of its own.
  triangle_blocks blocks;
  if (thread_count() > 1) cut_into_blocks(list, TRIANGLE_BLOCK, &blocks);
  uint32_t facets = uint32_t(blocks.count);
  if (thread_count() == 1) {
    for (tri* t = list; t; t = t->next) facets++;
  }
  unsigned char header[84];
  std::memset(header, ' ', 80);
  const char title[] = "Binary STL written by tarvokit";
  std::memcpy(header, title, sizeof title - 1);
  store_u32_le(header + 80, facets);
  out_write(reinterpret_cast<const char*>(header), sizeof header);
  int count = write_triangles(list, worth_sharing(blocks) ? &blocks : nullptr, FACET_BYTES, [](char* text, const tri* t, int) {
    unsigned char* p = reinterpret_cast<unsigned char*>(text);
    p = put_vec(p, facet_normal(t));
    for (int k = 0; k < 3; k++) p = put_vec(p, t->nodes[k]->loc);
    *p++ = 0;
    *p++ = 0;
    return reinterpret_cast<char*>(p);
  });
  std::fprintf(stderr, "\nWrote binary STL information, %d triangles\n", count);
  return count;
}
