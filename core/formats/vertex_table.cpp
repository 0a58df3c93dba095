// The shared vertices of the indexed formats (PLY, glTF): one vertex per
// distinct pair of node and corner normal, numbered in order of first use
// along the list, corners in order.
//
// The one walk: a node's `index` holds its first vertex while the table is
// built; the node's other vertices (other normals) are chained from it.
//
// With several threads the list is cut into blocks and the walk's answers
// follow from counts and prefix sums.  The nodes are numbered in order of
// first use (first_use.h); each node's first use gives it its first
// normal, and a corner whose normal is that one, bit for bit, belongs to
// the node's first vertex.  Without normals, or when every corner is such
// a corner (smooth node normals), those numbers are the vertices.  The
// other corners (sharp edges, triangles without normals among others) are
// gathered block by block and put in one walk of their own to the extra
// vertices they make, one per distinct pair of node and normal; then every
// block counts the vertices it makes, first uses and extra ones, and
// numbers them from its prefix sum.
#include <cstring>

#include "first_use.h"
#include "formats.h"
#include "mesh.h"
#include "threads.h"
#include "triangle_blocks.h"

namespace {

constexpr uint32_t NO_VERTEX = 0xffffffffu;

bool same_bits(const vec& a, const vec& b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; }

const vec no_normal{0, 0, 0};

void clear_table(bool with_normals, vertex_table* table) {
  table->nodes.clear();
  table->normals.clear();
  table->corners.clear();
  table->with_normals = with_normals;
}

void build_in_one_walk(tri* list, bool with_normals, vertex_table* table) {
  clear_table(with_normals, table);
  size_t count = 0;
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) t->nodes[k]->index = -1;
    count++;
  }
  table->corners.reserve(3 * count);
  std::vector<uint32_t> next_of_node;  // the node's next vertex, NO_VERTEX at the end
  for (tri* t = list; t; t = t->next) {
    for (int k = 0; k < 3; k++) {
      node* n = t->nodes[k];
      const vec& normal = with_normals && t->has_normals ? t->normal[k] : no_normal;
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

bool keep_all(const tri*) { return true; }

// A corner whose normal is not its node's first: where it stands, its
// node's number and its normal; then the extra vertex it belongs to, and
// whether it is that vertex's first use.
struct other_corner {
  uint32_t place;  // 3 x place of its triangle + corner
  uint32_t first;  // its node's number
  const vec* normal;
  uint32_t extra = 0;
  bool makes = false;
};

// An extra vertex: its node's number, its normal, the next extra vertex of
// the same node.
struct extra_vertex {
  uint32_t first;
  const vec* normal;
  uint32_t next;
};

void build_in_blocks(const triangle_blocks& blocks, bool with_normals, vertex_table* table) {
  clear_table(with_normals, table);
  const size_t count = blocks.blocks();
  std::vector<int> first_of_block;
  count_first_uses(blocks, keep_all, [](size_t, const tri*) {}, 0, &first_of_block);
  // Nodes and first normals by node number.
  const size_t nodes = size_t(first_of_block[count]);
  table->nodes.resize(nodes);
  if (with_normals) table->normals.resize(nodes);
  number_first_uses(blocks, keep_all, first_of_block, [&](size_t, const tri* t, int k, int number) {
    table->nodes[size_t(number)] = t->nodes[k];
    if (with_normals) table->normals[size_t(number)] = t->has_normals ? t->normal[k] : no_normal;
  });
  table->corners.resize(3 * blocks.count);
  uint32_t* corners = table->corners.data();
  if (!with_normals) {
    for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
      const tri* t = blocks.starts[b];
      for (size_t place = begin; place < end; place++, t = t->next) {
        for (int k = 0; k < 3; k++) corners[3 * place + size_t(k)] = uint32_t(t->nodes[k]->index);
      }
    });
    return;
  }

  // The corners that keep their node's first normal take the node's
  // number for now; the others are gathered.
  std::vector<std::vector<other_corner>> others(count);
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    const tri* t = blocks.starts[b];
    for (size_t place = begin; place < end; place++, t = t->next) {
      for (int k = 0; k < 3; k++) {
        const uint32_t first = uint32_t(t->nodes[k]->index);
        const vec* normal = t->has_normals ? &t->normal[k] : &no_normal;
        const size_t c = 3 * place + size_t(k);
        corners[c] = first;
        if (!same_bits(table->normals[first], *normal)) others[b].push_back(other_corner{uint32_t(c), first, normal});
      }
    }
  });
  size_t other_count = 0;
  for (const auto& o : others) other_count += o.size();
  if (other_count == 0) return;

  // The extra vertices, in order of first use: the walk of the other
  // corners alone, each node's extra vertices chained from it.
  std::vector<extra_vertex> extra;
  std::vector<uint32_t> first_extra(nodes, NO_VERTEX);
  for (auto& block : others) {
    for (other_corner& o : block) {
      uint32_t e = first_extra[o.first];
      uint32_t last = NO_VERTEX;
      while (e != NO_VERTEX && !same_bits(*extra[e].normal, *o.normal)) {
        last = e;
        e = extra[e].next;
      }
      if (e == NO_VERTEX) {
        e = uint32_t(extra.size());
        extra.push_back(extra_vertex{o.first, o.normal, NO_VERTEX});
        if (last == NO_VERTEX) {
          first_extra[o.first] = e;
        } else {
          extra[last].next = e;
        }
        o.makes = true;
      }
      o.extra = e;
    }
  }
  std::vector<uint32_t>().swap(first_extra);

  // Every block's first vertex, then the vertex of every node number and
  // extra vertex.
  std::vector<uint32_t> first_vertex(count + 1, 0);
  for (size_t b = 0; b < count; b++) {
    uint32_t made = uint32_t(first_of_block[b + 1] - first_of_block[b]);
    for (const other_corner& o : others[b]) made += o.makes;
    first_vertex[b + 1] = first_vertex[b] + made;
  }
  std::vector<uint32_t> vertex_of_first(nodes);
  std::vector<uint32_t> vertex_of_extra(extra.size());
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    uint32_t next_first = uint32_t(first_of_block[b]);
    uint32_t vertex = first_vertex[b];
    const other_corner* o = others[b].data();
    const other_corner* o_end = o + others[b].size();
    for (size_t c = 3 * begin; c < 3 * end; c++) {
      if (o != o_end && o->place == c) {
        if (o->makes) vertex_of_extra[o->extra] = vertex++;
        o++;
      } else if (corners[c] == next_first) {
        vertex_of_first[next_first++] = vertex++;
      }
    }
  });
  for_each_block(blocks, [&](size_t b, size_t begin, size_t end) {
    const other_corner* o = others[b].data();
    const other_corner* o_end = o + others[b].size();
    for (size_t c = 3 * begin; c < 3 * end; c++) {
      if (o != o_end && o->place == c) {
        corners[c] = vertex_of_extra[o->extra];
        o++;
      } else {
        corners[c] = vertex_of_first[corners[c]];
      }
    }
  });

  // The table in vertex order.
  std::vector<const node*> by_vertex(nodes + extra.size());
  std::vector<vec> normals(nodes + extra.size());
  parallel_for(nodes, 16384, [&](size_t begin, size_t end) {
    for (size_t f = begin; f < end; f++) {
      by_vertex[vertex_of_first[f]] = table->nodes[f];
      normals[vertex_of_first[f]] = table->normals[f];
    }
  });
  parallel_for(extra.size(), 16384, [&](size_t begin, size_t end) {
    for (size_t e = begin; e < end; e++) {
      by_vertex[vertex_of_extra[e]] = table->nodes[extra[e].first];
      normals[vertex_of_extra[e]] = *extra[e].normal;
    }
  });
  table->nodes.swap(by_vertex);
  table->normals.swap(normals);
}

}  // namespace

void build_vertex_table_in(tri* list, const triangle_blocks* blocks, bool with_normals, vertex_table* table) {
  if (blocks && first_use_fits(*blocks)) {
    build_in_blocks(*blocks, with_normals, table);
  } else {
    build_in_one_walk(list, with_normals, table);
  }
}

void build_vertex_table_blocks(tri* list, bool with_normals, vertex_table* table, size_t block) {
  triangle_blocks blocks;
  if (block > 0) cut_into_blocks(list, block, &blocks);
  build_vertex_table_in(list, block > 0 ? &blocks : nullptr, with_normals, table);
}

void build_vertex_table(tri* list, bool with_normals, vertex_table* table) {
  triangle_blocks blocks;
  if (thread_count() > 1) cut_into_blocks(list, TRIANGLE_BLOCK, &blocks);
  build_vertex_table_in(list, worth_sharing(blocks) ? &blocks : nullptr, with_normals, table);
}
