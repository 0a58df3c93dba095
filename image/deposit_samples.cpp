// The sampling pass: every triangle is cut into n x n congruent
// sub-triangles whose centroids each deposit one weighted sample into the
// pixel grid, shared among the four nearest pixels by bilinear weights.
// All sample arithmetic is in double; every addition into the grid is
// rounded to float, in the order the samples and their four parts come.
#include <cstdio>
#include <initializer_list>

#include "xrayutil.h"

int count_layers(double& thickness, double pixel_size, int quality, int volume) {
  int num_layers = 1;
  if (!(thickness > 0) || volume) {
    thickness = 0;
  } else {
    double k = quality ? 3.3 : 2;
    double layers = thickness * k / pixel_size;
    if (!(layers < 65536)) {
      std::fprintf(stderr, "Thickness too large for the pixel size\n");
      end_program(STATUS_ERROR);
    }
    if (layers >= 1) num_layers = int(layers);
  }
  std::fprintf(stderr, "Using %d layers\n", num_layers);
  return num_layers;
}

namespace {

// The grid as one block of columns: pixel (column, row) is
// block[column * height + row].
struct pixel_grid {
  float* block;
  int width;
  int height;
};

// Adds a share of a sample to one pixel when it lies inside the grid.
inline void add_share(const pixel_grid& g, int column, int row, double share) {
  if (column >= 0 && column < g.width && row >= 0 && row < g.height) {
    float* p = g.block + size_t(column) * size_t(g.height) + size_t(row);
    *p = float(*p + share);
  }
}

// Deposits the value q of a sample at pixel coordinates (x, y).
inline void deposit(const pixel_grid& g, double x, double y, double q) {
  // A sample reaches the grid only when floor(x) lies in -1 .. width - 1
  // and floor(y) in -1 .. height - 1; the test also drops samples that are
  // not numbers, and keeps the conversions below in range.
  if (!(x >= -1.0 && x < g.width && y >= -1.0 && y < g.height)) return;
  int ix = int(x);
  if (x < ix) ix--;
  int iy = int(y);
  if (y < iy) iy--;
  double fx = x - ix, fy = y - iy;
  if (ix >= 0 && ix + 1 < g.width && iy >= 0 && iy + 1 < g.height) {
    float* p = g.block + size_t(ix) * size_t(g.height) + size_t(iy);
    float* r = p + g.height;
    p[0] = float(p[0] + (1 - fx) * (1 - fy) * q);
    p[1] = float(p[1] + (1 - fx) * fy * q);
    r[0] = float(r[0] + fx * (1 - fy) * q);
    r[1] = float(r[1] + fx * fy * q);
  } else {
    add_share(g, ix, iy, (1 - fx) * (1 - fy) * q);
    add_share(g, ix, iy + 1, (1 - fx) * fy * q);
    add_share(g, ix + 1, iy, fx * (1 - fy) * q);
    add_share(g, ix + 1, iy + 1, fx * fy * q);
  }
}

// True when the triangle lies so far outside the picture along one axis
// that none of its samples can reach it.
bool outside_axis(vec axis, double origin, vec p0, vec p1, vec p2, double thickness,
                  double extent) {
  double lo = 9.9e9, hi = -9.9e9;
  for (vec p : {p0, p1, p2}) {
    double c = dot(axis, p) - origin;
    if (c < lo) lo = c;
    if (c > hi) hi = c;
  }
  return hi + thickness < -0.1 * extent || lo - thickness > 1.1 * extent;
}

// Two lanes of doubles; every operation works on each lane on its own with
// plain IEEE arithmetic, so a lane holds exactly what the scalar formula
// gives.  The two lanes carry the upright and the inverted sub-triangle of
// one step along a row.
typedef double lanes __attribute__((vector_size(16)));

inline lanes both(double a) { return lanes{a, a}; }

// Deposits the samples of one triangle: for every layer, every row i of the
// subdivision (corner 0 at the apex) and every sub-triangle j of that row,
// the centroid with barycentric numerators (a0, a1, a2) / 3n, moved by f
// times the (scaled) normal.
void sample_triangle(const pixel_grid& grid, const xray_frame& frame, vec p0, vec p1, vec p2,
                     vec nrm, long long n, int num_layers, double w, int volume) {
  const lanes p0x = both(p0.x), p0y = both(p0.y), p0z = both(p0.z);
  const lanes p1x = both(p1.x), p1y = both(p1.y), p1z = both(p1.z);
  const lanes p2x = both(p2.x), p2y = both(p2.y), p2z = both(p2.z);
  const lanes hx = both(frame.h_axis.x), hy = both(frame.h_axis.y), hz = both(frame.h_axis.z);
  const lanes vx = both(frame.v_axis.x), vy = both(frame.v_axis.y), vz = both(frame.v_axis.z);
  const lanes dx = both(frame.view_dir.x), dy = both(frame.view_dir.y),
              dz = both(frame.view_dir.z);
  const lanes h0 = both(frame.h_origin), v0 = both(frame.v_origin);
  const lanes depth_min = both(frame.depth_min);
  const lanes ps = both(frame.pixel_size), n3 = both(double(3 * n)), wl = both(w);

  for (int l = 0; l < num_layers; l++) {
    const double f = double(2 * l + 1) / num_layers - 1;
    const lanes ox = both(f * nrm.x), oy = both(f * nrm.y), oz = both(f * nrm.z);
    for (long long i = 0; i < n; i++) {
      // Lane 0: j = 2k, numerators (3(n-i)-2, 3(i-k)+1, 3k+1); lane 1:
      // j = 2k+1, numerators (3(n-i)-1, 3(i-k)-1, 3k+2).  The last step
      // (k = i) has no inverted sub-triangle; its lane 1 is not deposited.
      const lanes a0 = lanes{double(3 * (n - i) - 2), double(3 * (n - i) - 1)};
      const lanes a0x = a0 * p0x, a0y = a0 * p0y, a0z = a0 * p0z;
      lanes a1 = lanes{double(3 * i + 1), double(3 * i - 1)};
      lanes a2 = lanes{1, 2};
      for (long long k = 0; k <= i; k++) {
        const lanes px = (a0x + a1 * p1x + a2 * p2x) / n3 + ox;
        const lanes py = (a0y + a1 * p1y + a2 * p2y) / n3 + oy;
        const lanes pz = (a0z + a1 * p1z + a2 * p2z) / n3 + oz;
        const lanes x = (hx * px + hy * py + hz * pz - h0) / ps;
        const lanes y = (vx * px + vy * py + vz * pz - v0) / ps;
        const lanes q = volume ? (dx * px + dy * py + dz * pz - depth_min) * wl : wl;
        deposit(grid, x[0], y[0], q[0]);
        if (k < i) deposit(grid, x[1], y[1], q[1]);
        a1 -= 3;
        a2 += 3;
      }
    }
  }
}

}  // namespace

long long deposit_samples(tri* list, const xray_frame& frame, float** image, double thickness,
                          int num_layers, int quality, int volume) {
  std::fprintf(stderr, "Writing data to image plane");
  const pixel_grid grid{image[0], frame.image_width, frame.image_height};
  const double ps = frame.pixel_size;
  const double ah = frame.image_width * ps, av = frame.image_height * ps;
  const vec h = frame.h_axis, v = frame.v_axis, d = frame.view_dir;
  const double h0 = frame.h_origin, v0 = frame.v_origin;
  long long samples = 0;
  long long sampled_tris = 0;

  for (tri* t = list; t; t = t->next) {
    // The list and the nodes are far larger than the caches: ask for the
    // record two ahead and the corners one ahead while this one is sampled.
    if (tri* u = t->next) {
      if (u->next) __builtin_prefetch(u->next);
      for (node* c : u->nodes) __builtin_prefetch(&c->loc);
    }
    const vec p0 = t->nodes[0]->loc, p1 = t->nodes[1]->loc, p2 = t->nodes[2]->loc;
    if (outside_axis(h, h0, p0, p1, p2, thickness, ah)) continue;
    if (outside_axis(v, v0, p0, p1, p2, thickness, av)) continue;
    const double area = find_area(t);
    if (area != area) {
      std::fprintf(stderr, "\nfound tri with nan area, skipping");
      continue;
    }

    double s = std::sqrt(area);
    if (volume) s = 3 * s;
    s = quality ? 4 * s : 2.5 * s;
    // n is capped at 10^7 (10^14 samples, far beyond any run that ends) so
    // that n * n and the numerators stay exact.  A count beyond the range of
    // an int is no count at all (an area that overflowed to infinity in
    // Heron's formula): such a triangle gets one sample, as one smaller than
    // a pixel does.
    const double m = s / ps;
    const long long n = m >= 1 && m < 2147483648.0 ? (m < 1e7 ? (long long)m : 10000000) : 1;

    vec nrm = find_normal(p0, p1, p2);
    if (!volume) nrm = vscale(thickness / 2, nrm);
    const double nn = double(n) * double(n);
    const double w = volume ? dot(nrm, d) * area * 100000 / (nn * (ps * ps))
                            : 100000 * area / (nn * (ps * ps));

    sample_triangle(grid, frame, p0, p1, p2, nrm, n, num_layers, w, volume);
    samples += (long long)nn * num_layers;

    if (sampled_tris % 5000 == 0) std::fputc('.', stderr);
    sampled_tris++;
  }
  std::fputc('\n', stderr);
  return samples;
}
