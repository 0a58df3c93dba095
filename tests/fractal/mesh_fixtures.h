// Small meshes for the refinement tests, built the way the readers build
// them: shared nodes through the registry, the list in reverse order of the
// given triangles, neighbour links filled in.
#ifndef TARVO_TESTS_FRACTAL_MESH_FIXTURES_H
#define TARVO_TESTS_FRACTAL_MESH_FIXTURES_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <set>
#include <vector>

#include "detailutil.h"

using tri_corners = std::array<vec, 3>;

// Forgets the previous mesh and puts settings and generator back to their
// initial state.
inline void fresh_mesh() {
  reset_refinement();
  node_head = nullptr;
  restore_default_settings();
  tarvo_srand(1);
}

// A new mesh of the given triangles, every one marked for splitting.
inline tri* build_mesh(const std::vector<tri_corners>& tris) {
  fresh_mesh();
  tri* list = nullptr;
  int next = 0;
  for (size_t i = 0; i < tris.size(); i++) {
    tri* t = new_tri();
    t->index = static_cast<int>(i);
    for (int k = 0; k < 3; k++) t->nodes[k] = add_to_nodes_list(t, next, k, tris[i][k], nullptr);
    set_split_mark(t, 1);
    t->next = list;
    list = t;
  }
  set_adjacent_tris(list);
  return list;
}

// The icosahedron with edge length 2, counter-clockwise seen from outside.
inline std::vector<tri_corners> icosahedron() {
  const double g = 1.618033988749895;
  const vec v[12] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                     {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  const int f[60] = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4, 11, 10, 2, 10, 7,
                     6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8, 3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10,
                     8, 6, 7, 9, 8, 1};
  std::vector<tri_corners> out;
  for (int i = 0; i < 60; i += 3) out.push_back({v[f[i]], v[f[i + 1]], v[f[i + 2]]});
  return out;
}

// Runs a pass with its standard error captured (into *err when given).
inline tri* captured(const std::function<tri*()>& pass, std::string* err = nullptr) {
  testing::internal::CaptureStderr();
  tri* list = pass();
  std::string e = testing::internal::GetCapturedStderr();
  if (err) *err = e;
  return list;
}

inline int count_tris(const tri* list) {
  int n = 0;
  for (; list; list = list->next) n++;
  return n;
}

inline int count_nodes() {
  int n = 0;
  for (node* x = node_head; x; x = x->next) n++;
  return n;
}

inline std::vector<tri*> tris_of(tri* list) {
  std::vector<tri*> out;
  for (; list; list = list->next) out.push_back(list);
  return out;
}

inline bool same_bits(vec a, vec b) { return std::memcmp(&a, &b, sizeof(vec)) == 0; }

// Every adj link of the list names a triangle of the list that runs the
// shared edge the other way and links back.
inline bool links_complete_and_mutual(tri* list) {
  std::set<const tri*> in_list;
  for (tri* t = list; t; t = t->next) in_list.insert(t);
  for (tri* t = list; t; t = t->next) {
    for (int i = 0; i < 3; i++) {
      const tri* n = adj_links(t)[i];
      if (!n || !in_list.count(n)) return false;
      bool back = false;
      for (int k = 0; k < 3; k++) {
        if (adj_links(n)[k] == t && n->nodes[k] == t->nodes[(i + 1) % 3] && n->nodes[(k + 1) % 3] == t->nodes[i])
          back = true;
      }
      if (!back) return false;
    }
  }
  return true;
}

#endif
