// Writes a unit icosphere (the icosahedron subdivided `level` times, 20 * 4^level
// triangles, counter-clockwise seen from outside) as RAW, TIN or OBJ.
//   make_sphere LEVEL raw|tin|obj > sphere.ext
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

// Builds the sphere as an indexed mesh, with shared positions in v and three indices per triangle
// in f, and prints it at the end. Each level replaces f with four times as many triangles, while v
// only grows, so earlier indices stay valid. OBJ output lists each position once and refers to it,
// whereas the other formats repeat the corners for every triangle.
struct P {
  double x, y, z;
};

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_sphere LEVEL raw|tin|obj\n");
    return 2;
  }
  int level = std::atoi(argv[1]);
  const char* fmt = argv[2];
  const double t = (1 + std::sqrt(5.0)) / 2;
  std::vector<P> v = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                      {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  std::vector<int> f = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                        11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                        3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};
  auto unit = [](P p) {
    double l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    return P{p.x / l, p.y / l, p.z / l};
  };
  for (P& p : v) p = unit(p);
  for (int l = 0; l < level; l++) {
    // A fresh map per level is enough, since split edges do not occur again in the next level.
    std::map<std::pair<int, int>, int> mid;
    auto middle = [&](int a, int b) {
      // The smaller index goes first, so two triangles running along an edge as 0-5 and 5-0 share
      // one midpoint.
      auto key = std::make_pair(a < b ? a : b, a < b ? b : a);
      auto it = mid.find(key);
      if (it != mid.end()) return it->second;
      P m{(v[a].x + v[b].x) / 2, (v[a].y + v[b].y) / 2, (v[a].z + v[b].z) / 2};
      v.push_back(unit(m));
      int id = int(v.size()) - 1;
      mid[key] = id;
      return id;
    };
    std::vector<int> g;
    g.reserve(f.size() * 4);
    for (size_t i = 0; i < f.size(); i += 3) {
      int a = f[i], b = f[i + 1], c = f[i + 2];
      int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
      // Three corner triangles and the central one, each in the parent's corner order, which
      // preserves the facing.
      int n[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
      g.insert(g.end(), n, n + 12);
    }
    f.swap(g);
  }
  if (std::strcmp(fmt, "obj") == 0) {
    for (const P& p : v) std::printf("v %.9g %.9g %.9g\n", p.x, p.y, p.z);
    // OBJ indices count from 1.
    for (size_t i = 0; i < f.size(); i += 3) std::printf("f %d %d %d\n", f[i] + 1, f[i + 1] + 1, f[i + 2] + 1);
    return 0;
  }
  // Any key other than obj and tin gives RAW.
  bool tin = std::strcmp(fmt, "tin") == 0;
  for (size_t i = 0; i < f.size(); i += 3) {
    if (tin) std::printf("t ");
    for (int k = 0; k < 3; k++) {
      const P& p = v[f[i + k]];
      std::printf("%f %f %f%s", p.x, p.y, p.z, k < 2 ? " " : "\n");
    }
  }
  return 0;
}
