// The node tree of a glTF scene: each node's matrix (given, or made of its
// translation, rotation and scale as T R S) applied after its parent's, and
// the meshes the tree reaches, in the order of a walk (a node, then its
// children in order).  A node reached twice (a cycle, or a child of two
// parents) is no tree.
//
// A rotation's matrix comes from its quaternion.  Quarter turns cannot be
// written exactly (cos 45 degrees has no finite decimal), so entries within
// a few units in the last place of 0, 1 or -1 are taken as those values:
// a file turned by a quarter turn, as glTF files from +z-up tools are, then
// keeps its coordinates exactly when it is turned back.
#include <cmath>

#include "gltf.h"

namespace {

double settle(double v) {
  constexpr double NEAR = 1e-15;
  if (std::fabs(v) < NEAR) return 0.0;
  if (std::fabs(v - 1.0) < NEAR) return 1.0;
  if (std::fabs(v + 1.0) < NEAR) return -1.0;
  return v;
}

}  // namespace

gltf_matrix gltf_identity() {
  gltf_matrix a;
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) a.m[r][c] = r == c ? 1.0 : 0.0;
  }
  return a;
}

gltf_matrix gltf_trs_matrix(const double t[3], const double q[4], const double s[3]) {
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                    {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                    {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  gltf_matrix a;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) a.m[i][j] = settle(r[i][j]) * s[j];
    a.m[i][3] = t[i];
  }
  return a;
}

gltf_matrix gltf_multiply(const gltf_matrix& a, const gltf_matrix& b) {
  gltf_matrix c;
  for (int i = 0; i < 3; i++) {
    const double p[3] = {b.m[0][3], b.m[1][3], b.m[2][3]};
    for (int j = 0; j < 3; j++) {
      const double col[3] = {b.m[0][j], b.m[1][j], b.m[2][j]};
      double sum = 0;
      bool any = false;
      for (int k = 0; k < 3; k++) {
        if (a.m[i][k] == 0 || col[k] == 0) continue;
        sum = any ? sum + a.m[i][k] * col[k] : a.m[i][k] * col[k];
        any = true;
      }
      c.m[i][j] = sum;
    }
    vec moved = gltf_transform_point(a, p);
    c.m[i][3] = i == 0 ? moved.x : i == 1 ? moved.y : moved.z;
  }
  return c;
}

namespace {

double row_times(const double* row, const double p[3]) {
  double sum = 0;
  bool any = false;
  for (int k = 0; k < 3; k++) {
    if (row[k] == 0) continue;
    double term = row[k] * p[k];
    sum = any ? sum + term : term;
    any = true;
  }
  return sum;
}

}  // namespace

vec gltf_transform_point(const gltf_matrix& a, const double p[3]) {
  double out[3];
  for (int i = 0; i < 3; i++) {
    out[i] = row_times(a.m[i], p);
    if (a.m[i][3] != 0) out[i] += a.m[i][3];
  }
  return vec{out[0], out[1], out[2]};
}

vec gltf_transform_vector(const double a[3][3], const double p[3]) {
  return vec{row_times(a[0], p), row_times(a[1], p), row_times(a[2], p)};
}

void gltf_scene_instances(const gltf_asset& asset, std::vector<gltf_instance>* out) {
  std::vector<char> reached(asset.nodes.size(), 0);
  struct step {
    size_t node;
    gltf_matrix parent;
  };
  std::vector<step> stack;
  for (size_t r = asset.roots.size(); r-- > 0;) stack.push_back(step{asset.roots[r], gltf_identity()});
  while (!stack.empty()) {
    step s = stack.back();
    stack.pop_back();
    if (reached[s.node]) gltf_error("node %zu is reached twice in the scene's node tree", s.node);
    reached[s.node] = 1;
    const gltf_node& n = asset.nodes[s.node];
    gltf_matrix world = gltf_multiply(s.parent, n.local);
    if (n.has_mesh) out->push_back(gltf_instance{n.mesh, world});
    for (size_t c = n.children.size(); c-- > 0;) stack.push_back(step{n.children[c], world});
  }
}
