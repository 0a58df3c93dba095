// The refinement settings, read by every pass, and the split threshold test.
#include "detailutil.h"

int use_hex_splitting = 0;
int perturb_older_nodes = 1;
int use_spline = 1;
double base_shake = 0.1;
double base_exponent = 0.5;
double normal_shake = 0.1;
double normal_exponent = 0.5;
double normal_bias = 0.0;
int use_gaussian_random = 0;
int clamp_edges = 0;
int use_thresh = 0;
double area_thresh = 0.0001;
int use_dist = 0;
double distance_thresh = 0.01;
vec viewp = {0, 0, 0};
int force_sphere = 0;
double sphere_rad = -1.0;
int links_wanted = 1;

void restore_default_settings() {
  use_hex_splitting = 0;
  perturb_older_nodes = 1;
  use_spline = 1;
  base_shake = 0.1;
  base_exponent = 0.5;
  normal_shake = 0.1;
  normal_exponent = 0.5;
  normal_bias = 0.0;
  use_gaussian_random = 0;
  clamp_edges = 0;
  use_thresh = 0;
  area_thresh = 0.0001;
  use_dist = 0;
  distance_thresh = 0.01;
  viewp = vec{0, 0, 0};
  force_sphere = 0;
  sphere_rad = -1.0;
  links_wanted = 1;
}

void threshold_test(tri* t) {
  if (use_thresh && find_area(t) < area_thresh) set_split_mark(t, 0);
  if (use_dist) {
    // A centroid at the view point gives an infinite (or not-a-number)
    // ratio, and the comparison then keeps the mark.
    double width = std::sqrt(find_area(t));
    double distance = find_tri_dist(t, viewp);
    if (width / distance < distance_thresh) set_split_mark(t, 0);
  }
}
