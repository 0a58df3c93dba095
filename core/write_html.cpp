// HTML output: one self-contained web page that shows the mesh.  The page
// (core/viewer/page.html, filled in by write_html_page) holds the mesh as
// binary glTF, built in memory by the glTF writer's builder, and a WebGL
// viewer for it.  Its line of counts gives the triangles the glTF holds,
// their distinct nodes and the nodes' bounding box.
#include <cstdio>
#include <vector>

#include "inout.h"

namespace {

// The number of distinct nodes of the triangles that the glTF keeps, and
// their bounding box.  Overwrites the nodes' `index`.
void count_nodes(tri* list, html_page* page) {
  for (tri* t = list; t; t = t->next)
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
  for (tri* t = list; t; t = t->next) {
    if (!glb_keeps(t)) continue;
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      if (n->index != -1) continue;
      n->index = 0;
      const vec& l = n->loc;
      if (page->nodes++ == 0) {
        page->lo = l;
        page->hi = l;
        continue;
      }
      if (l.x < page->lo.x) page->lo.x = l.x;
      if (l.y < page->lo.y) page->lo.y = l.y;
      if (l.z < page->lo.z) page->lo.z = l.z;
      if (l.x > page->hi.x) page->hi.x = l.x;
      if (l.y > page->hi.y) page->hi.y = l.y;
      if (l.z > page->hi.z) page->hi.z = l.z;
    }
  }
}

}  // namespace

int write_html(tri* list, int argc, char** argv) {
  std::fprintf(stderr, "Writing triangles to stdout");
  std::vector<unsigned char> glb;
  glb_counts counts;
  if (!build_glb(list, &glb, &counts)) {
    std::fprintf(stderr, "\nMesh too large for binary glTF: the file would pass 4 GiB\n");
    end_program(STATUS_ERROR);
  }
  html_page page;
  page.glb = glb.data();
  page.glb_size = glb.size();
  page.triangles = counts.triangles;
  count_nodes(list, &page);
  write_html_page(page, argc, argv);
  for (int i = 1; i <= counts.triangles / 5000; i++) std::fputc('.', stderr);
  std::fprintf(stderr, "\n");
  if (counts.left_out > 0)
    std::fprintf(stderr, "Left out %d triangles whose corners are not finite in float32\n", counts.left_out);
  std::fprintf(stderr, "Wrote HTML viewer page, %d triangles\n", counts.triangles);
  return counts.triangles;
}
