// HTML output: one self-contained web page that shows the mesh.  The page
// (core/formats/viewer/page.html, filled in by write_html_page) holds the
// mesh as compact binary glTF (write_glb_compact.cpp: quantized,
// compressed) and a WebGL viewer for it, which decodes it.  Its line of
// counts gives the triangles the glTF holds, their distinct nodes and the
// nodes' bounding box.
#include <cstdio>
#include <vector>

#include "first_use.h"
#include "formats.h"
#include "mesh.h"
#include "threads.h"
#include "triangle_blocks.h"

namespace {

// Lowers the box's low corner to l where l is lower, axis by axis.
void lower(vec* lo, const vec& l) {
  if (l.x < lo->x) lo->x = l.x;
  if (l.y < lo->y) lo->y = l.y;
  if (l.z < lo->z) lo->z = l.z;
}

// Raises the box's high corner to l where l is higher.
void raise(vec* hi, const vec& l) {
  if (l.x > hi->x) hi->x = l.x;
  if (l.y > hi->y) hi->y = l.y;
  if (l.z > hi->z) hi->z = l.z;
}

// Widens the box [lo, hi] by l, or makes it the point for the first one.
void widen(vec* lo, vec* hi, const vec& l, bool first) {
  if (first) {
    *lo = l;
    *hi = l;
    return;
  }
  lower(lo, l);
  raise(hi, l);
}

// The nodes one block meets first, and their box.
struct alignas(64) block_nodes {
  int count = 0;
  vec lo{0, 0, 0}, hi{0, 0, 0};
};

bool kept(const tri* t) { return glb_keeps(t); }

// The number of distinct nodes of the triangles that the glTF keeps, and
// their bounding box, widened node by node in order of first use.
// Overwrites the nodes' `index`.  With several threads the nodes are
// numbered block by block (first_use.h), each block widens a box of its
// own, and the boxes are joined in order: the same comparisons in the same
// order as one walk, which matters where -0 and 0 tie.
void count_nodes(tri* list, html_page* page) {
  triangle_blocks blocks;
  if (thread_count() > 1) cut_into_blocks(list, TRIANGLE_BLOCK, &blocks);
  if (worth_sharing(blocks) && first_use_fits(blocks)) {
    std::vector<int> first_of_block;
    count_first_uses(blocks, kept, [](size_t, const tri*) {}, 0, &first_of_block);
    std::vector<block_nodes> found(blocks.blocks());
    number_first_uses(blocks, kept, first_of_block, [&](size_t b, const tri* t, int k, int) {
      block_nodes& f = found[b];
      widen(&f.lo, &f.hi, t->nodes[k]->loc, f.count++ == 0);
    });
    for (const block_nodes& f : found) {
      if (f.count == 0) continue;
      if (page->nodes == 0) {
        page->lo = f.lo;
        page->hi = f.hi;
      } else {
        lower(&page->lo, f.lo);
        raise(&page->hi, f.hi);
      }
      page->nodes += f.count;
    }
    return;
  }
  for (tri* t = list; t; t = t->next)
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
  for (tri* t = list; t; t = t->next) {
    if (!glb_keeps(t)) continue;
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      if (n->index != -1) continue;
      n->index = 0;
      widen(&page->lo, &page->hi, n->loc, page->nodes++ == 0);
    }
  }
}

}  // namespace

void count_html_nodes(tri* list, html_page* page) { count_nodes(list, page); }

int write_html(tri* list, int argc, char** argv) {
  std::fprintf(stderr, "Writing triangles to stdout");
  glb_counts counts;
  std::vector<unsigned char> glb;
  build_glb_compact_or_quit(list, &glb, &counts);
  html_page page;
  page.glb = glb.data();
  page.glb_size = glb.size();
  page.triangles = counts.triangles;
  count_nodes(list, &page);
  write_html_page(page, argc, argv);
  report_glb_counts(counts);
  std::fprintf(stderr, "Wrote HTML viewer page, %d triangles\n", counts.triangles);
  return counts.triangles;
}
