// The shared vertices of the indexed formats (PLY, glTF): one vertex per
// distinct pair of node and corner normal, numbered in order of first use
// along the list, corners in order.  A node's `index` holds its first vertex
// while the table is built; the node's other vertices (other normals) are
// chained from it.
#include <cstring>

#include "inout.h"

namespace {

constexpr uint32_t NO_VERTEX = 0xffffffffu;

bool same_bits(const vec& a, const vec& b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; }

}  // namespace

void build_vertex_table(tri* list, bool with_normals, vertex_table* table) {
  table->nodes.clear();
  table->normals.clear();
  table->corners.clear();
  table->with_normals = with_normals;
  size_t count = 0;
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
    count++;
  }
  table->corners.reserve(3 * count);
  std::vector<uint32_t> next_of_node;  // the node's next vertex, NO_VERTEX at the end
  const vec none{0, 0, 0};
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      const vec& normal = with_normals && t->has_normals ? t->normal[k] : none;
      uint32_t v = n->index < 0 ? NO_VERTEX : uint32_t(n->index);
      uint32_t last = NO_VERTEX;
      if (with_normals) {
        while (v != NO_VERTEX && !same_bits(table->normals[v], normal)) {
          last = v;
          v = next_of_node[v];
        }
      }
      if (v == NO_VERTEX) {
        v = uint32_t(table->nodes.size());
        table->nodes.push_back(n);
        if (with_normals) {
          table->normals.push_back(normal);
          next_of_node.push_back(NO_VERTEX);
          if (last != NO_VERTEX) next_of_node[last] = v;
        }
        if (n->index < 0) n->index = int(v);
      }
      table->corners.push_back(v);
    }
  }
}
