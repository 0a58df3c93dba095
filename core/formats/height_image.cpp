// A terrain mesh seen from above as a raster: the grid first (the raster the
// mesh was read from, while every node still stands on one of its pixel
// centres; else one over the nodes' bounding box), then the highest surface
// over every pixel centre.
//
// Every triangle is taken into pixel space (pixel (i, j) at the point
// (i, j)); the centres inside it or on its edges get the height of its
// plane there, a corner's own height where a centre is the corner.  The
// rows of pixels are cut into bands, each band's triangles gathered in
// list order, and the bands filled on the pool's threads: each pixel keeps
// the first of its highest heights in list order, whatever the threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "mesh.h"
#include "program.h"
#include "raster.h"
#include "threads.h"

namespace {

constexpr int BAND_ROWS = 8;            // rows of pixels a band holds
constexpr size_t TRIS_AT_ONCE = 65536;  // triangles a thread gathers at once
// A node within this part of a pixel of a centre stands on it.
constexpr double ON_CENTRE = 1e-6;
// The most pixels a heightmap may have.
constexpr double MOST_PIXELS = 2147483647.0;

// Pixel space: a point's place among the pixel centres.  A grid of our own
// is measured from its first centre, so that the nodes on its edges are on
// its centres exactly.
struct to_pixels {
  double t[6];
  double det;
  bool from_centre = false;
  double x0 = 0, y0 = 0, d = 1;
  void set(const raster_grid& g) {
    std::copy(g.t, g.t + 6, t);
    det = t[1] * t[5] - t[2] * t[4];
  }
  void set_centre(double first_x, double first_y, double spacing) {
    from_centre = true;
    x0 = first_x;
    y0 = first_y;
    d = spacing;
  }
  void at(double x, double y, double* u, double* v) const {
    if (from_centre) {
      *u = (x - x0) / d;
      *v = (y0 - y) / d;
      return;
    }
    double dx = x - t[0], dy = y - t[3];
    *u = (dx * t[5] - dy * t[2]) / det - 0.5;
    *v = (dy * t[1] - dx * t[4]) / det - 0.5;
  }
};

// The triangles of the list, in order.
std::vector<const tri*> list_array(tri* list) {
  size_t count = 0;
  for (tri* t = list; t; t = t->next) count++;
  std::vector<const tri*> tris(count);
  size_t k = 0;
  for (tri* t = list; t; t = t->next) tris[k++] = t;
  return tris;
}

// The whole number nearest to u (halves away from zero), for the values
// that can stand on a pixel centre; others (beyond 2^52, not a number)
// come back as they are or as not a number.
inline double nearest(double u) {
  if (!(std::fabs(u) < 4503599627370496.0)) return u;
  double r = double(static_cast<long long>(u < 0 ? u - 0.5 : u + 0.5));
  return r;
}

// Whether every node of the triangles stands on a pixel centre of g.
bool on_grid(const std::vector<const tri*>& tris, const raster_grid& g) {
  to_pixels p;
  p.set(g);
  std::vector<uint8_t> off((tris.size() + TRIS_AT_ONCE - 1) / TRIS_AT_ONCE, 0);
  parallel_for(tris.size(), TRIS_AT_ONCE, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      for (const node* n : tris[k]->nodes) {
        double u, v;
        p.at(n->loc.x, n->loc.y, &u, &v);
        double ru = nearest(u), rv = nearest(v);
        if (!(std::fabs(u - ru) <= ON_CENTRE && std::fabs(v - rv) <= ON_CENTRE && ru >= 0 && rv >= 0 &&
              ru < g.columns && rv < g.rows)) {
          off[from / TRIS_AT_ONCE] = 1;
          return;
        }
      }
    }
  });
  for (uint8_t o : off) {
    if (o) return false;
  }
  return true;
}

// The nodes' spacing: the median length, seen from above, of the
// triangles' edges that have one.
double node_spacing(const std::vector<const tri*>& tris) {
  std::vector<double> lengths(3 * tris.size());
  parallel_for(tris.size(), TRIS_AT_ONCE, [&](size_t from, size_t to) {
    for (size_t k = from; k < to; k++) {
      for (int e = 0; e < 3; e++) {
        const vec& a = tris[k]->nodes[e]->loc;
        const vec& b = tris[k]->nodes[(e + 1) % 3]->loc;
        lengths[3 * k + size_t(e)] = std::hypot(b.x - a.x, b.y - a.y);
      }
    }
  });
  lengths.erase(std::remove_if(lengths.begin(), lengths.end(), [](double d) { return !(d > 0) || !std::isfinite(d); }),
                lengths.end());
  if (lengths.empty()) return 0;
  size_t mid = (lengths.size() - 1) / 2;
  std::nth_element(lengths.begin(), lengths.begin() + long(mid), lengths.end());
  return lengths[mid];
}

[[noreturn]] void no_grid_exit(const char* why) {
  std::fprintf(stderr, "No heightmap written: %s\n", why);
  end_program(STATUS_ERROR);
}

// A grid over the nodes' bounding box at the spacing d: the lower left node
// on a pixel centre, rows from the top.
void box_grid(const std::vector<const tri*>& tris, double d, raster_grid* g, to_pixels* p) {
  double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
  for (const tri* t : tris) {
    for (const node* n : t->nodes) {
      lo_x = std::min(lo_x, n->loc.x);
      hi_x = std::max(hi_x, n->loc.x);
      lo_y = std::min(lo_y, n->loc.y);
      hi_y = std::max(hi_y, n->loc.y);
    }
  }
  if (!std::isfinite(lo_x) || !std::isfinite(hi_x) || !std::isfinite(lo_y) || !std::isfinite(hi_y)) {
    no_grid_exit("the nodes are not all at finite positions");
  }
  double cols = std::floor((hi_x - lo_x) / d + 0.5) + 1, rows = std::floor((hi_y - lo_y) / d + 0.5) + 1;
  if (!(cols * rows <= MOST_PIXELS)) no_grid_exit("the grid would pass 2147483647 pixels (see -grid)");
  g->columns = int(cols);
  g->rows = int(rows);
  // The top row's centres at the lowest y plus rows - 1 spacings.
  double top = lo_y + (rows - 1) * d;
  g->t[0] = lo_x - 0.5 * d;
  g->t[1] = d;
  g->t[2] = 0;
  g->t[3] = top + 0.5 * d;
  g->t[4] = 0;
  g->t[5] = -d;
  g->has_no_data = false;
  p->set(*g);
  p->set_centre(lo_x, top, d);
}

inline double edge(double au, double av, double bu, double bv, double pu, double pv) {
  return (bu - au) * (pv - av) - (bv - av) * (pu - au);
}

// Keeps z at *cell when it is higher (the first of equal heights stays).
inline void keep_highest(double* cell, double z) {
  if (std::isnan(*cell) || z > *cell) *cell = z;
}

}  // namespace

void make_height_image(tri* list, height_image* out) {
  std::vector<const tri*> tris = list_array(list);
  if (tris.empty()) no_grid_exit("the mesh has no triangles");
  raster_grid& g = out->grid;
  to_pixels p;
  bool snapped = read_raster.set && heightmap_spacing <= 0 && on_grid(tris, read_raster.grid);
  if (snapped) {
    g = read_raster.grid;
    p.set(g);
  } else {
    double d = heightmap_spacing > 0 ? heightmap_spacing : node_spacing(tris);
    if (!(d > 0) || !std::isfinite(d)) no_grid_exit("the triangles have no spacing seen from above (see -grid)");
    box_grid(tris, d, &g, &p);
  }
  out->snapped = snapped;

  // The rows of pixel centres a triangle spans (first > last: none).
  auto rows_of = [&](const tri* t, int* first, int* last) {
    double lo = INFINITY, hi = -INFINITY;
    for (const node* n : t->nodes) {
      double u, v;
      p.at(n->loc.x, n->loc.y, &u, &v);
      if (snapped) v = nearest(v);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    double a = std::max(std::ceil(lo), 0.0), b = std::min(std::floor(hi), double(g.rows - 1));
    if (!(a <= b)) {
      *first = 1;
      *last = 0;
      return;
    }
    *first = int(a);
    *last = int(b);
  };

  // The bands' triangles in list order: counted by pieces of the list, then
  // each piece's placed after those of the pieces before it.
  const size_t bands = (size_t(g.rows) + BAND_ROWS - 1) / BAND_ROWS;
  const size_t pieces = (tris.size() + TRIS_AT_ONCE - 1) / TRIS_AT_ONCE;
  std::vector<uint32_t> counts(pieces * bands, 0);
  parallel_for(tris.size(), TRIS_AT_ONCE, [&](size_t from, size_t to) {
    uint32_t* c = &counts[(from / TRIS_AT_ONCE) * bands];
    for (size_t k = from; k < to; k++) {
      int first, last;
      rows_of(tris[k], &first, &last);
      if (first > last) continue;
      for (int band = first / BAND_ROWS; band <= last / BAND_ROWS; band++) c[band]++;
    }
  });
  std::vector<size_t> start(pieces * bands + 1, 0);
  std::vector<size_t> band_start(bands + 1);
  {
    size_t at = 0;
    for (size_t band = 0; band < bands; band++) {
      band_start[band] = at;
      for (size_t piece = 0; piece < pieces; piece++) {
        start[piece * bands + band] = at;
        at += counts[piece * bands + band];
      }
    }
    band_start[bands] = at;
  }
  std::vector<uint32_t>().swap(counts);
  std::vector<uint32_t> entries(band_start[bands]);
  parallel_for(tris.size(), TRIS_AT_ONCE, [&](size_t from, size_t to) {
    size_t* at = &start[(from / TRIS_AT_ONCE) * bands];
    for (size_t k = from; k < to; k++) {
      int first, last;
      rows_of(tris[k], &first, &last);
      if (first > last) continue;
      for (int band = first / BAND_ROWS; band <= last / BAND_ROWS; band++) entries[at[band]++] = uint32_t(k);
    }
  });

  const size_t w = size_t(g.columns);
  out->z.assign(w * size_t(g.rows), NAN);
  parallel_for(bands, 1, [&](size_t from, size_t to) {
    for (size_t band = from; band < to; band++) {
      const int row_lo = int(band) * BAND_ROWS, row_hi = std::min(row_lo + BAND_ROWS, g.rows) - 1;
      for (size_t e = band_start[band]; e < band_start[band + 1]; e++) {
        const tri* t = tris[entries[e]];
        double u[3], v[3], z[3];
        bool finite = true;
        for (int c = 0; c < 3; c++) {
          p.at(t->nodes[c]->loc.x, t->nodes[c]->loc.y, &u[c], &v[c]);
          if (snapped) {
            u[c] = nearest(u[c]);
            v[c] = nearest(v[c]);
          }
          z[c] = t->nodes[c]->loc.z;
          finite = finite && std::isfinite(z[c]);
        }
        double area = edge(u[0], v[0], u[1], v[1], u[2], v[2]);
        if (!finite || area == 0 || !std::isfinite(area)) continue;
        const double sign = area > 0 ? 1 : -1;
        int j0 = std::max(row_lo, int(std::ceil(std::min({v[0], v[1], v[2]}))));
        int j1 = std::min(row_hi, int(std::floor(std::max({v[0], v[1], v[2]}))));
        double ulo = std::max(0.0, std::ceil(std::min({u[0], u[1], u[2]})));
        double uhi = std::min(double(g.columns - 1), std::floor(std::max({u[0], u[1], u[2]})));
        if (!(ulo <= uhi)) continue;
        for (int j = j0; j <= j1; j++) {
          double* row = &out->z[size_t(j) * w];
          for (int i = int(ulo); i <= int(uhi); i++) {
            double w0 = sign * edge(u[1], v[1], u[2], v[2], i, j);
            double w1 = sign * edge(u[2], v[2], u[0], v[0], i, j);
            double w2 = sign * edge(u[0], v[0], u[1], v[1], i, j);
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            double h;
            if (u[0] == i && v[0] == j) {
              h = z[0];
            } else if (u[1] == i && v[1] == j) {
              h = z[1];
            } else if (u[2] == i && v[2] == j) {
              h = z[2];
            } else {
              h = (w0 * z[0] + w1 * z[1] + w2 * z[2]) / (sign * area);
            }
            keep_highest(&row[i], h);
          }
        }
      }
    }
  });

  out->empty = true;
  out->holes = false;
  for (double z : out->z) {
    if (std::isnan(z)) {
      out->holes = true;
    } else if (out->empty) {
      out->min = out->max = z;
      out->empty = false;
    } else {
      out->min = std::min(out->min, z);
      out->max = std::max(out->max, z);
    }
  }
}
