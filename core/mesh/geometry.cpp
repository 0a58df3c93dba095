// Triangle geometry on the corner positions of a tri.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "mesh.h"
#include "program.h"

// Heron's formula with h as half the perimeter: sides 3, 4, 5 give h = 6 and sqrt(6 * 3 * 2 * 1) =
// 6.
double find_area(const tri* t) {
  vec p = t->nodes[0]->loc, q = t->nodes[1]->loc, r = t->nodes[2]->loc;
  double pq = length(from(p, q));
  double qr = length(from(q, r));
  double pr = length(from(p, r));
  double h = (pq + qr + pr) * 0.5;
  return std::sqrt(h * (h - pq) * (h - qr) * (h - pr));
}

vec find_center(const tri* t) {
  vec p = t->nodes[0]->loc, q = t->nodes[1]->loc, r = t->nodes[2]->loc;
  return vec{(p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3, (p.z + q.z + r.z) / 3};
}

double find_tri_dist(const tri* t, vec p) { return length(from(find_center(t), p)); }

// Swapping two corners reverses the normal; collinear corners give a zero cross product, so norm
// divides zero by zero and yields NaN.
vec find_normal(vec e, vec f, vec g) { return norm(cross(from(e, f), from(e, g))); }

vec find_tri_normal(const tri* t) {
  return find_normal(t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc);
}

double theta(vec a, vec b) {
  double dx = b.x - a.x, dy = b.y - a.y;
  if (dx > 0) {
    double angle = std::atan2(dy, dx);
    if (angle < 0) angle += 6.283185307179586;
    return angle;
  }
  // Measured from the mirrored direction: b straight below a gives pi + pi/2.
  return 3.141592653589793 - std::atan2(dy, -dx);
}

float** allocate_2d_array_f(int rows, int columns) {
  size_t r = rows > 0 ? size_t(rows) : 0, c = columns > 0 ? size_t(columns) : 0;
  // All rows share this uninitialised block; the extra byte keeps an empty array's request from
  // being zero bytes, where malloc may return null without having failed.
  float* block = static_cast<float*>(std::malloc(r * c * sizeof(float) + 1));
  float** row = static_cast<float**>(std::malloc(r * sizeof(float*) + 1));
  if (!block || !row) throw std::bad_alloc();
  for (size_t i = 0; i < r; i++) row[i] = block + i * c;
  return row;
}

void projection() {
  std::fprintf(stderr, "ERROR (projection): this routine should never be called!\n");
  end_program(STATUS_ERROR);
}
