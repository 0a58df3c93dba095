// The surface error between a mesh and a reduction of it: every vertex of
// each surface and points sampled uniformly on it (a fixed seed, so that
// runs repeat), and each point's distance to the other surface through an
// AABB tree.  Prints the
// RMS (of the points spread by area, 400 000 unless told) and the largest
// distance (of all points) both ways, as fractions of the diagonal of
// the first mesh's bounding box:
//   surface_error MESH REDUCED [SAMPLES]
//   -> rms(mesh->reduced) max(mesh->reduced) rms(reduced->mesh) max(reduced->mesh)
// Meshes are read by CGAL (OBJ, OFF, PLY, STL).
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/IO/polygon_mesh_io.h>
#include <CGAL/Polygon_mesh_processing/bbox.h>
#include <CGAL/Surface_mesh.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

typedef CGAL::Exact_predicates_inexact_constructions_kernel K;
typedef K::Point_3 Point;
typedef CGAL::Surface_mesh<Point> Mesh;
typedef CGAL::AABB_face_graph_triangle_primitive<Mesh> Primitive;
typedef CGAL::AABB_tree<CGAL::AABB_traits<K, Primitive>> Tree;
namespace PMP = CGAL::Polygon_mesh_processing;

namespace {

Mesh read(const char* path) {
  Mesh m;
  if (!PMP::IO::read_polygon_mesh(path, m) || m.is_empty()) {
    std::fprintf(stderr, "surface_error: cannot read %s\n", path);
    std::exit(1);
  }
  return m;
}

// Points on `from`: every vertex (where the largest distances of a
// reduction usually lie, at the tips it cuts off) and `samples` points
// spread uniformly by area, drawn from a generator of fixed seed, so that a
// measure repeats to the bit.
std::vector<Point> sample(const Mesh& from, std::size_t samples) {
  std::vector<Point> points;
  for (auto v : vertices(from)) points.push_back(from.point(v));
  std::vector<std::array<Point, 3>> tris;
  std::vector<double> area_sum;
  double total = 0;
  for (auto f : faces(from)) {
    std::array<Point, 3> t;
    int k = 0;
    for (auto v : vertices_around_face(halfedge(f, from), from)) {
      if (k < 3) t[k] = from.point(v);
      k++;
    }
    if (k != 3) continue;
    total += std::sqrt(CGAL::to_double(CGAL::squared_area(t[0], t[1], t[2])));
    tris.push_back(t);
    area_sum.push_back(total);
  }
  std::mt19937_64 random(1);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (std::size_t i = 0; i < samples && total > 0; i++) {
    std::size_t t = std::size_t(std::lower_bound(area_sum.begin(), area_sum.end(), unit(random) * total) - area_sum.begin());
    if (t >= tris.size()) t = tris.size() - 1;
    double r1 = std::sqrt(unit(random)), r2 = unit(random);
    double a = 1 - r1, b = r1 * (1 - r2), c = r1 * r2;
    const std::array<Point, 3>& p = tris[t];
    points.emplace_back(a * p[0].x() + b * p[1].x() + c * p[2].x(), a * p[0].y() + b * p[1].y() + c * p[2].y(),
                        a * p[0].z() + b * p[1].z() + c * p[2].z());
  }
  return points;
}

// RMS distance of the points spread by area of `from` to the surface `to`,
// and the largest distance of those points and of the vertices.
void one_way(const Mesh& from, const Mesh& to, std::size_t samples, double* rms, double* max) {
  std::vector<Point> points = sample(from, samples);
  const std::size_t spread = points.size() - from.number_of_vertices();
  Tree tree(faces(to).first, faces(to).second, to);
  tree.accelerate_distance_queries();
  double sum = 0, worst = 0;
  for (std::size_t i = 0; i < points.size(); i++) {
    double d2 = CGAL::to_double(tree.squared_distance(points[i]));
    if (i >= from.number_of_vertices()) sum += d2;
    if (d2 > worst) worst = d2;
  }
  *rms = spread > 0 ? std::sqrt(sum / double(spread)) : 0;
  *max = std::sqrt(worst);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: surface_error MESH REDUCED [SAMPLES]\n");
    return 2;
  }
  std::size_t samples = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 400000;
  Mesh a = read(argv[1]), b = read(argv[2]);
  CGAL::Bbox_3 box = PMP::bbox(a);
  double diagonal = std::sqrt((box.xmax() - box.xmin()) * (box.xmax() - box.xmin()) +
                              (box.ymax() - box.ymin()) * (box.ymax() - box.ymin()) +
                              (box.zmax() - box.zmin()) * (box.zmax() - box.zmin()));
  double rms_ab, max_ab, rms_ba, max_ba;
  one_way(a, b, samples, &rms_ab, &max_ab);
  one_way(b, a, samples, &rms_ba, &max_ba);
  std::printf("%.6e %.6e %.6e %.6e %zu\n", rms_ab / diagonal, max_ab / diagonal, rms_ba / diagonal, max_ba / diagonal,
              std::size_t(b.number_of_faces()));
  return 0;
}
