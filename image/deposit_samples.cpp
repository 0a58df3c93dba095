// The sampling pass: every triangle is cut into n x n congruent
// sub-triangles whose centroids each deposit one weighted sample into the
// pixel grid, shared among the four nearest pixels by bilinear weights.
// All sample arithmetic is in double; every addition into the grid is
// rounded to float, in the order the samples and their four parts come.
//
// A pixel's value depends only on the additions into it, in their order.
// So with more than one thread the grid is cut into square tiles that are
// filled in parallel: a tile takes the triangles that can reach it in list
// order and, of each, the samples in their order, and keeps only the parts
// that fall inside it.  Every pixel then sums exactly the terms of the
// one-thread pass in exactly its order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <vector>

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

// The pixels a deposit may touch: columns c0 .. c1 - 1, rows r0 .. r1 - 1.
struct pixel_rect {
  int c0, c1, r0, r1;
};

// Adds a share of a sample to one pixel when it lies inside the rectangle.
inline void add_share(const pixel_grid& g, const pixel_rect& a, int column, int row, double share) {
  if (column >= a.c0 && column < a.c1 && row >= a.r0 && row < a.r1) {
    float* p = g.block + size_t(column) * size_t(g.height) + size_t(row);
    *p = float(*p + share);
  }
}

// Deposits the value q of a sample at pixel coordinates (x, y), the parts
// that fall inside the rectangle.
inline void deposit(const pixel_grid& g, const pixel_rect& a, double x, double y, double q) {
  // A sample reaches the rectangle only when floor(x) lies in c0 - 1 ..
  // c1 - 1 and floor(y) in r0 - 1 .. r1 - 1; the test also drops samples
  // that are not numbers, and keeps the conversions below in range.
  if (!(x >= a.c0 - 1.0 && x < a.c1 && y >= a.r0 - 1.0 && y < a.r1)) return;
  int ix = int(x);
  if (x < ix) ix--;
  int iy = int(y);
  if (y < iy) iy--;
  double fx = x - ix, fy = y - iy;
  if (ix >= a.c0 && ix + 1 < a.c1 && iy >= a.r0 && iy + 1 < a.r1) {
    float* p = g.block + size_t(ix) * size_t(g.height) + size_t(iy);
    float* r = p + g.height;
    p[0] = float(p[0] + (1 - fx) * (1 - fy) * q);
    p[1] = float(p[1] + (1 - fx) * fy * q);
    r[0] = float(r[0] + fx * (1 - fy) * q);
    r[1] = float(r[1] + fx * fy * q);
  } else {
    add_share(g, a, ix, iy, (1 - fx) * (1 - fy) * q);
    add_share(g, a, ix, iy + 1, (1 - fx) * fy * q);
    add_share(g, a, ix + 1, iy, fx * (1 - fy) * q);
    add_share(g, a, ix + 1, iy + 1, fx * fy * q);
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

// What the pass does with one triangle.
enum triangle_fate : uint8_t { CULLED, NAN_AREA, SAMPLED };

// How one triangle is sampled.
struct sample_plan {
  vec p0, p1, p2;
  vec nrm;      // offset direction of the layers (scaled in shell mode)
  long long n;  // samples per edge
  double w;     // sample weight
};

// Culls, measures and plans one triangle.
triangle_fate plan_triangle(const tri* t, const xray_frame& frame, double thickness, int quality,
                            int volume, sample_plan* plan) {
  const double ps = frame.pixel_size;
  const double ah = frame.image_width * ps, av = frame.image_height * ps;
  const vec p0 = t->nodes[0]->loc, p1 = t->nodes[1]->loc, p2 = t->nodes[2]->loc;
  if (outside_axis(frame.h_axis, frame.h_origin, p0, p1, p2, thickness, ah)) return CULLED;
  if (outside_axis(frame.v_axis, frame.v_origin, p0, p1, p2, thickness, av)) return CULLED;
  const double area = find_area(t);
  if (area != area) return NAN_AREA;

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
  plan->w = volume ? dot(nrm, frame.view_dir) * area * 100000 / (nn * (ps * ps))
                   : 100000 * area / (nn * (ps * ps));
  plan->p0 = p0;
  plan->p1 = p1;
  plan->p2 = p2;
  plan->nrm = nrm;
  plan->n = n;
  return SAMPLED;
}

// Two lanes of doubles; every operation works on each lane on its own with
// plain IEEE arithmetic, so a lane holds exactly what the scalar formula
// gives.  The two lanes carry the upright and the inverted sub-triangle of
// one step along a row.
typedef double lanes __attribute__((vector_size(16)));

inline lanes both(double a) { return lanes{a, a}; }

// The steps k of row i (0 .. i) whose samples can fall inside the
// rectangle, found from the pixel coordinates along the row, which are
// affine in k; the margins cover rounding, so the span may hold a few steps
// too many (deposit drops their parts) but never too few.  False when no
// step can.
bool row_span(double x0, double sx, double y0, double sy, double margin, const pixel_rect& a,
              long long i, long long* k0, long long* k1) {
  double lo = 0, hi = double(i);
  for (int axis = 0; axis < 2; axis++) {
    const double start = axis == 0 ? x0 : y0, step = axis == 0 ? sx : sy;
    const double below = (axis == 0 ? a.c0 : a.r0) - 1.0 - margin;
    const double above = (axis == 0 ? a.c1 : a.r1) + margin;
    if (!std::isfinite(start) || !std::isfinite(step)) continue;  // no span known: every step
    if (step == 0) {
      if (start < below || start > above) return false;
      continue;
    }
    double u = (below - start) / step, v = (above - start) / step;
    if (u > v) std::swap(u, v);
    if (!(u < 1e18 && v > -1e18)) continue;
    lo = std::max(lo, std::ceil(u) - 1);
    hi = std::min(hi, std::floor(v) + 1);
  }
  if (lo > hi) return false;
  *k0 = (long long)lo;
  *k1 = (long long)hi;
  return true;
}

// Deposits the samples of one triangle into the rectangle: for every
// layer, every row i of the subdivision (corner 0 at the apex) and every
// sub-triangle j of that row, the centroid with barycentric numerators
// (a0, a1, a2) / 3n, moved by f times the (scaled) normal.  With `spans`
// each row visits only the steps that can reach the rectangle.
void sample_triangle(const pixel_grid& grid, const pixel_rect& rect, const xray_frame& frame,
                     const sample_plan& plan, int num_layers, int volume, bool spans) {
  const vec p0 = plan.p0, p1 = plan.p1, p2 = plan.p2, nrm = plan.nrm;
  const long long n = plan.n;
  const lanes p0x = both(p0.x), p0y = both(p0.y), p0z = both(p0.z);
  const lanes p1x = both(p1.x), p1y = both(p1.y), p1z = both(p1.z);
  const lanes p2x = both(p2.x), p2y = both(p2.y), p2z = both(p2.z);
  const lanes hx = both(frame.h_axis.x), hy = both(frame.h_axis.y), hz = both(frame.h_axis.z);
  const lanes vx = both(frame.v_axis.x), vy = both(frame.v_axis.y), vz = both(frame.v_axis.z);
  const lanes dx = both(frame.view_dir.x), dy = both(frame.view_dir.y),
              dz = both(frame.view_dir.z);
  const lanes h0 = both(frame.h_origin), v0 = both(frame.v_origin);
  const lanes depth_min = both(frame.depth_min);
  const lanes ps = both(frame.pixel_size), n3 = both(double(3 * n)), wl = both(plan.w);

  // For the spans: the corners along the image axes, the steps along a row
  // in pixels, and a margin that covers rounding in the samples'
  // coordinates (it grows with the size of the terms they are formed from).
  const double pix = frame.pixel_size;
  double hp[3] = {0, 0, 0}, vp[3] = {0, 0, 0}, margin = 0, sx = 0, sy = 0;
  if (spans) {
    const vec p[3] = {p0, p1, p2};
    double reach = std::fabs(frame.h_origin) + std::fabs(frame.v_origin);
    for (int c = 0; c < 3; c++) {
      hp[c] = dot(frame.h_axis, p[c]);
      vp[c] = dot(frame.v_axis, p[c]);
      reach += std::fabs(hp[c]) + std::fabs(vp[c]);
    }
    reach += std::fabs(dot(frame.h_axis, nrm)) + std::fabs(dot(frame.v_axis, nrm));
    margin = 1e-6 * (1 + reach / pix);
    sx = (hp[2] - hp[1]) / (double(n) * pix);
    sy = (vp[2] - vp[1]) / (double(n) * pix);
  }

  for (int l = 0; l < num_layers; l++) {
    const double f = double(2 * l + 1) / num_layers - 1;
    const lanes ox = both(f * nrm.x), oy = both(f * nrm.y), oz = both(f * nrm.z);
    const double ho = spans ? dot(frame.h_axis, vec{f * nrm.x, f * nrm.y, f * nrm.z}) : 0;
    const double vo = spans ? dot(frame.v_axis, vec{f * nrm.x, f * nrm.y, f * nrm.z}) : 0;
    for (long long i = 0; i < n; i++) {
      long long k0 = 0, k1 = i;
      if (spans) {
        // The span of the row is the union of those of the two lanes, each
        // found from its point at k = 0.
        const double a[2][3] = {{double(3 * (n - i) - 2), double(3 * i + 1), 1},
                                {double(3 * (n - i) - 1), double(3 * i - 1), 2}};
        bool any = false;
        for (int lane = 0; lane < 2; lane++) {
          const double x0 =
              ((a[lane][0] * hp[0] + a[lane][1] * hp[1] + a[lane][2] * hp[2]) / double(3 * n) + ho -
               frame.h_origin) / pix;
          const double y0 =
              ((a[lane][0] * vp[0] + a[lane][1] * vp[1] + a[lane][2] * vp[2]) / double(3 * n) + vo -
               frame.v_origin) / pix;
          long long s0, s1;
          if (!row_span(x0, sx, y0, sy, margin, rect, i, &s0, &s1)) continue;
          k0 = any ? std::min(k0, s0) : s0;
          k1 = any ? std::max(k1, s1) : s1;
          any = true;
        }
        if (!any) continue;
      }
      // Lane 0: j = 2k, numerators (3(n-i)-2, 3(i-k)+1, 3k+1); lane 1:
      // j = 2k+1, numerators (3(n-i)-1, 3(i-k)-1, 3k+2).  The last step
      // (k = i) has no inverted sub-triangle; its lane 1 is not deposited.
      const lanes a0 = lanes{double(3 * (n - i) - 2), double(3 * (n - i) - 1)};
      const lanes a0x = a0 * p0x, a0y = a0 * p0y, a0z = a0 * p0z;
      lanes a1 = lanes{double(3 * (i - k0) + 1), double(3 * (i - k0) - 1)};
      lanes a2 = lanes{double(3 * k0 + 1), double(3 * k0 + 2)};
      for (long long k = k0; k <= k1; k++) {
        const lanes px = (a0x + a1 * p1x + a2 * p2x) / n3 + ox;
        const lanes py = (a0y + a1 * p1y + a2 * p2y) / n3 + oy;
        const lanes pz = (a0z + a1 * p1z + a2 * p2z) / n3 + oz;
        const lanes x = (hx * px + hy * py + hz * pz - h0) / ps;
        const lanes y = (vx * px + vy * py + vz * pz - v0) / ps;
        const lanes q = volume ? (dx * px + dy * py + dz * pz - depth_min) * wl : wl;
        deposit(grid, rect, x[0], y[0], q[0]);
        if (k < i) deposit(grid, rect, x[1], y[1], q[1]);
        a1 -= 3;
        a2 += 3;
      }
    }
  }
}

}  // namespace

long long deposit_samples_in_order(tri* list, const xray_frame& frame, float** image, double thickness,
                                   int num_layers, int quality, int volume) {
  std::fprintf(stderr, "Writing data to image plane");
  const pixel_grid grid{image[0], frame.image_width, frame.image_height};
  const pixel_rect all{0, frame.image_width, 0, frame.image_height};
  long long samples = 0;
  long long sampled_tris = 0;
  for (tri* t = list; t; t = t->next) {
    // The list and the nodes are far larger than the caches: ask for the
    // record two ahead and the corners one ahead while this one is sampled.
    if (tri* u = t->next) {
      if (u->next) __builtin_prefetch(u->next);
      for (node* c : u->nodes) __builtin_prefetch(&c->loc);
    }
    sample_plan plan;
    const triangle_fate fate = plan_triangle(t, frame, thickness, quality, volume, &plan);
    if (fate == CULLED) continue;
    if (fate == NAN_AREA) {
      std::fprintf(stderr, "\nfound tri with nan area, skipping");
      continue;
    }
    sample_triangle(grid, all, frame, plan, num_layers, volume, false);
    samples += plan.n * plan.n * num_layers;
    if (sampled_tris % 5000 == 0) std::fputc('.', stderr);
    sampled_tris++;
  }
  std::fputc('\n', stderr);
  return samples;
}

namespace {

// One triangle's part in the tiled pass: its fate and the tiles its
// samples can reach (columns tx0 .. tx1, rows ty0 .. ty1 of tiles; none
// when tx0 > tx1).
struct tile_reach {
  triangle_fate fate;
  int tx0, tx1, ty0, ty1;
};

// The tiles a planned triangle's samples can reach: every sample lies in
// the triangle moved by at most the outermost layer's offset, and a sample
// at x touches columns floor(x) and floor(x) + 1.
void find_reach(const sample_plan& plan, const xray_frame& frame, int num_layers, int tile_size, int tiles_across,
                int tiles_down, tile_reach* r) {
  const double pix = frame.pixel_size;
  // The margin covers rounding in the samples' coordinates, which grows
  // with the size of the terms they are formed from.
  double xlo = 1e300, xhi = -1e300, ylo = 1e300, yhi = -1e300;
  double reach = std::fabs(frame.h_origin) + std::fabs(frame.v_origin);
  for (vec p : {plan.p0, plan.p1, plan.p2}) {
    const double h = dot(frame.h_axis, p), v = dot(frame.v_axis, p);
    const double x = (h - frame.h_origin) / pix, y = (v - frame.v_origin) / pix;
    xlo = std::min(xlo, x), xhi = std::max(xhi, x);
    ylo = std::min(ylo, y), yhi = std::max(yhi, y);
    reach += std::fabs(h) + std::fabs(v);
  }
  // Layer l lies f = (2 l + 1) / layers - 1 times the normal off the
  // surface: at most 1 - 1 / layers (a little more, for rounding).
  const double f = 1.0 - 1.0 / num_layers + 1e-9;
  const double ox = f * std::fabs(dot(frame.h_axis, plan.nrm)) / pix;
  const double oy = f * std::fabs(dot(frame.v_axis, plan.nrm)) / pix;
  const double margin = 1e-6 * (1 + reach / pix + ox + oy);
  xlo -= ox + margin, xhi += ox + margin + 1;
  ylo -= oy + margin, yhi += oy + margin + 1;
  r->tx0 = 0, r->tx1 = tiles_across - 1, r->ty0 = 0, r->ty1 = tiles_down - 1;
  if (std::isfinite(xlo) && std::isfinite(xhi)) {
    if (xhi < 0 || xlo >= frame.image_width) {
      r->tx0 = 1, r->tx1 = 0;
      return;
    }
    if (xlo > 0) r->tx0 = int(xlo) / tile_size;
    if (xhi < frame.image_width) r->tx1 = int(xhi) / tile_size;
  }
  if (std::isfinite(ylo) && std::isfinite(yhi)) {
    if (yhi < 0 || ylo >= frame.image_height) {
      r->tx0 = 1, r->tx1 = 0;
      return;
    }
    if (ylo > 0) r->ty0 = int(ylo) / tile_size;
    if (yhi < frame.image_height) r->ty1 = int(yhi) / tile_size;
  }
}

constexpr size_t TRI_CHUNK = 4096;

}  // namespace

long long deposit_samples_by_tiles(tri* list, const xray_frame& frame, float** image, double thickness,
                                   int num_layers, int quality, int volume, int tile_size) {
  std::fprintf(stderr, "Writing data to image plane");
  const pixel_grid grid{image[0], frame.image_width, frame.image_height};
  const int across = (frame.image_width + tile_size - 1) / tile_size;
  const int down = (frame.image_height + tile_size - 1) / tile_size;
  const size_t tiles = size_t(across) * size_t(down);

  std::vector<const tri*> tris;
  for (tri* t = list; t; t = t->next) tris.push_back(t);

  // Every triangle's fate and reach, and the samples of each chunk.
  std::vector<tile_reach> reach(tris.size());
  std::vector<long long> chunk_samples((tris.size() + TRI_CHUNK - 1) / TRI_CHUNK, 0);
  parallel_for(tris.size(), TRI_CHUNK, [&](size_t b, size_t e) {
    long long samples = 0;
    for (size_t i = b; i < e; i++) {
      if (i + 4 < e) {
        for (node* c : tris[i + 4]->nodes) __builtin_prefetch(&c->loc);
      }
      sample_plan plan;
      reach[i].fate = plan_triangle(tris[i], frame, thickness, quality, volume, &plan);
      if (reach[i].fate != SAMPLED) continue;
      find_reach(plan, frame, num_layers, tile_size, across, down, &reach[i]);
      samples += plan.n * plan.n * num_layers;
    }
    chunk_samples[b / TRI_CHUNK] = samples;
  });
  long long samples = 0;
  for (long long s : chunk_samples) samples += s;

  // The messages and dots of the pass, as it meets the triangles.
  long long sampled_tris = 0;
  for (const tile_reach& r : reach) {
    if (r.fate == NAN_AREA) std::fprintf(stderr, "\nfound tri with nan area, skipping");
    if (r.fate != SAMPLED) continue;
    if (sampled_tris % 5000 == 0) std::fputc('.', stderr);
    sampled_tris++;
  }

  // Each tile's triangles in list order: counted per block of triangles,
  // then placed, each block after the blocks before it.
  const size_t blocks = std::min(tris.size(), size_t(4 * thread_count()));
  const size_t per_block = blocks ? (tris.size() + blocks - 1) / blocks : 0;
  std::vector<uint32_t> place(blocks * tiles + 1, 0);  // [block * tiles + tile]
  auto each_tile = [&](const tile_reach& r, auto&& visit) {
    for (int tx = r.tx0; tx <= r.tx1; tx++)
      for (int ty = r.ty0; ty <= r.ty1; ty++) visit(size_t(tx) * size_t(down) + size_t(ty));
  };
  parallel_for(blocks, 1, [&](size_t k, size_t) {
    uint32_t* count = &place[k * tiles];
    for (size_t i = k * per_block; i < std::min(tris.size(), (k + 1) * per_block); i++) {
      if (reach[i].fate == SAMPLED) each_tile(reach[i], [&](size_t tile) { count[tile]++; });
    }
  });
  std::vector<size_t> first(tiles + 1, 0);
  std::vector<size_t> start(blocks * tiles);
  for (size_t tile = 0, at = 0; tile < tiles; tile++) {
    first[tile] = at;
    for (size_t k = 0; k < blocks; k++) {
      start[k * tiles + tile] = at;
      at += place[k * tiles + tile];
    }
    first[tile + 1] = at;
  }
  std::vector<uint32_t> members(first[tiles]);
  parallel_for(blocks, 1, [&](size_t k, size_t) {
    size_t* at = &start[k * tiles];
    for (size_t i = k * per_block; i < std::min(tris.size(), (k + 1) * per_block); i++) {
      if (reach[i].fate == SAMPLED) each_tile(reach[i], [&](size_t tile) { members[at[tile]++] = uint32_t(i); });
    }
  });

  // The tiles, each on its own.
  parallel_for(tiles, 1, [&](size_t tile, size_t) {
    const int tx = int(tile / size_t(down)), ty = int(tile % size_t(down));
    const pixel_rect rect{tx * tile_size, std::min(frame.image_width, (tx + 1) * tile_size), ty * tile_size,
                          std::min(frame.image_height, (ty + 1) * tile_size)};
    const size_t begin = first[tile], end = first[tile + 1];
    for (size_t m = begin; m < end; m++) {
      // The triangles of a tile lie anywhere in memory: ask for the record
      // eight ahead and the corners four ahead while this one is sampled.
      if (m + 8 < end) __builtin_prefetch(tris[members[m + 8]]);
      if (m + 4 < end) {
        for (node* c : tris[members[m + 4]]->nodes) __builtin_prefetch(&c->loc);
      }
      const tile_reach& r = reach[members[m]];
      sample_plan plan;
      plan_triangle(tris[members[m]], frame, thickness, quality, volume, &plan);
      // A triangle that reaches no other tile needs no spans.
      const bool alone = r.tx0 == r.tx1 && r.ty0 == r.ty1;
      sample_triangle(grid, rect, frame, plan, num_layers, volume, !alone);
    }
  });
  std::fputc('\n', stderr);
  return samples;
}

long long deposit_samples(tri* list, const xray_frame& frame, float** image, double thickness,
                          int num_layers, int quality, int volume) {
  if (thread_count() == 1) {
    return deposit_samples_in_order(list, frame, image, thickness, num_layers, quality, volume);
  }
  return deposit_samples_by_tiles(list, frame, image, thickness, num_layers, quality, volume, XRAY_TILE);
}
