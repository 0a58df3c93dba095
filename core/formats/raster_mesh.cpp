// The mesh of a raster of heights: one node per pixel that a cell uses, two
// triangles per cell whose four pixels hold heights.  Rows are taken from
// the bottom of the image (its last row) up, in the order of growing y, as
// the suite's own grids run.  Below, row j is the j-th row from the bottom.
// The grid knows every
// node's neighbours, so the nodes are made directly, without the registry:
// counted row by row, then filled on the pool's threads, each row knowing
// where its nodes and triangles start.  Numbering, list order and messages
// are those of the other readers (node_head the newest node, the triangle
// list in reverse of the order made, a dot per 5000 triangles).
#include <cstdio>
#include <vector>

#include "mesh.h"
#include "node_batch.h"
#include "raster.h"
#include "threads.h"

namespace {

// Rows of pixels a thread takes at once.
constexpr size_t ROWS_AT_ONCE = 4;

}  // namespace

tri* raster_mesh(const raster_heights& h) {
  const int cols = h.grid.columns, rows = h.grid.rows;
  const size_t w = size_t(cols);
  const bool all_valid = h.valid.empty();
  // The pixel of column i in row j from the bottom.
  auto at = [&](size_t i, size_t j) { return (size_t(rows) - 1 - j) * w + i; };
  auto valid = [&](size_t i, size_t j) { return all_valid || h.valid[at(i, j)] != 0; };
  auto cell_ok = [&](size_t i, size_t j) {
    return valid(i, j) && valid(i + 1, j) && valid(i, j + 1) && valid(i + 1, j + 1);
  };

  // The node number of every pixel that a cell uses (-1 for the others),
  // and where each row's nodes and each row of cells' triangles start.
  std::vector<int> number;
  std::vector<long long> row_nodes(size_t(rows) + 1, 0), row_tris(size_t(rows), 0);
  if (all_valid) {
    for (int j = 0; j <= rows; j++) row_nodes[size_t(j)] = (long long)j * cols;
    for (int j = 0; j < rows; j++) row_tris[size_t(j)] = 2ll * j * (cols - 1);
  } else {
    number.assign(w * size_t(rows), -1);
    std::vector<long long> node_count(size_t(rows), 0), tri_count(size_t(rows), 0);
    parallel_for(size_t(rows), ROWS_AT_ONCE, [&](size_t from, size_t to) {
      for (size_t j = from; j < to; j++) {
        long long nodes = 0, tris = 0;
        for (size_t i = 0; i < w; i++) {
          bool used = (i > 0 && j > 0 && cell_ok(i - 1, j - 1)) || (i + 1 < w && j > 0 && cell_ok(i, j - 1)) ||
                      (i > 0 && j + 1 < size_t(rows) && cell_ok(i - 1, j)) ||
                      (i + 1 < w && j + 1 < size_t(rows) && cell_ok(i, j));
          if (used) number[j * w + i] = int(nodes++);  // (the row's own count for now)
          if (i + 1 < w && j + 1 < size_t(rows) && cell_ok(i, j)) tris += 2;
        }
        node_count[j] = nodes;
        tri_count[j] = tris;
      }
    });
    for (int j = 0; j < rows; j++) {
      row_nodes[size_t(j) + 1] = row_nodes[size_t(j)] + node_count[size_t(j)];
      if (j + 1 < rows) row_tris[size_t(j) + 1] = row_tris[size_t(j)] + tri_count[size_t(j)];
    }
    parallel_for(size_t(rows), ROWS_AT_ONCE, [&](size_t from, size_t to) {
      for (size_t j = from; j < to; j++) {
        for (size_t i = 0; i < w; i++) {
          int& k = number[j * w + i];
          if (k >= 0) k += int(row_nodes[j]);
        }
      }
    });
  }
  const size_t node_total = size_t(row_nodes[size_t(rows)]);
  // (the last row of pixels begins no cell)
  const size_t tri_total = size_t(row_tris[size_t(rows) - 1]);
  auto pixel_node = [&](size_t i, size_t j) { return all_valid ? j * w + i : size_t(number[j * w + i]); };

  arena_reserve(tri_total * sizeof(read_tri) + node_total * sizeof(node));
  node* nodes = node_total ? new_nodes(node_total) : nullptr;
  read_tri* tris = tri_total ? new_tris(tri_total) : nullptr;
  node* node_before = node_head;

  // A raster whose rows run up the plane (the geotransform keeps the
  // handedness) would give clockwise triangles in the corner order above.
  const double* t = h.grid.t;
  const bool flip = t[1] * t[5] - t[2] * t[4] > 0;
  parallel_for(size_t(rows), ROWS_AT_ONCE, [&](size_t from, size_t to) {
    for (size_t j = from; j < to; j++) {
      for (size_t i = 0; i < w; i++) {
        if (!all_valid && number[j * w + i] < 0) continue;
        size_t k = pixel_node(i, j);
        node* n = &nodes[k];
        n->index = int(k);
        n->loc = pixel_centre(h.grid, int(i), rows - 1 - int(j));
        n->loc.z = h.z[at(i, j)];
        n->next = k == 0 ? node_before : &nodes[k - 1];
      }
      if (j + 1 == size_t(rows)) continue;
      size_t c = size_t(row_tris[j]);
      for (size_t i = 0; i + 1 < w; i++) {
        if (!cell_ok(i, j)) continue;
        node* ll = &nodes[pixel_node(i, j)];
        node* lr = &nodes[pixel_node(i + 1, j)];
        node* ul = &nodes[pixel_node(i, j + 1)];
        node* ur = &nodes[pixel_node(i + 1, j + 1)];
        node* corners[2][3] = {{ll, lr, ur}, {ll, ur, ul}};
        for (int s = 0; s < 2; s++, c++) {
          tri* tr = &tris[c];
          tr->index = int(c);
          tr->nodes[0] = corners[s][0];
          tr->nodes[1] = corners[s][flip ? 2 : 1];
          tr->nodes[2] = corners[s][flip ? 1 : 2];
          tr->next = c == 0 ? nullptr : &tris[c - 1];
        }
      }
    }
  });
  if (node_total) node_head = &nodes[node_total - 1];
#if TARVO_CONN
  attach_corners(tris, tri_total);
#endif
  for (size_t i = 0; i < tri_total / 5000; i++) std::fputc('.', stderr);
  std::fprintf(stderr, "%d tris\n", int(tri_total));
  return tri_total ? &tris[tri_total - 1] : nullptr;
}
