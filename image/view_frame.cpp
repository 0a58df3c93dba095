// The image frame: the view basis, the extent of the mesh along it, and
// the placement of the picture (pixel size, pixel counts, origins).
#include <cstdio>

#include "xrayutil.h"

void set_view_basis(xray_frame* frame, vec view_dir) {
  frame->view_dir = norm(view_dir);
  frame->h_axis = norm(cross(frame->view_dir, vec{0, 0, 1}));
  frame->v_axis = norm(cross(frame->h_axis, frame->view_dir));
}

view_extent find_view_extent(const xray_frame* frame) {
  std::fprintf(stderr, "Determining bounds");
  view_extent e{9.9e9, -9.9e9, 9.9e9, -9.9e9, 9.9e9, -9.9e9};
  long long k = 0;
  for (const node* n = node_head; n; n = n->next, k++) {
    double h = dot(frame->h_axis, n->loc);
    double v = dot(frame->v_axis, n->loc);
    double d = dot(frame->view_dir, n->loc);
    if (h < e.hmin) e.hmin = h;
    if (h > e.hmax) e.hmax = h;
    if (v < e.vmin) e.vmin = v;
    if (v > e.vmax) e.vmax = v;
    if (d < e.dmin) e.dmin = d;
    if (d > e.dmax) e.dmax = d;
    if (k % 5000 == 0) std::fputc('.', stderr);
  }
  std::fputc('\n', stderr);
  return e;
}

namespace {

[[noreturn]] void nothing_to_image() {
  std::fprintf(stderr, "Nothing to image: the mesh has no extent\n");
  end_program(STATUS_ERROR);
}

}  // namespace

void frame_image(xray_frame* frame, view_extent extent, const image_bounds& xbounds,
                 const image_bounds& ybounds, int resolution, int force_square, double border) {
  double hmin = extent.hmin, hmax = extent.hmax, vmin = extent.vmin, vmax = extent.vmax;
  if (xbounds.given > 0) {
    hmin = xbounds.lo;
    hmax = xbounds.hi;
  }
  if (ybounds.given > 0) {
    vmin = ybounds.lo;
    vmax = ybounds.hi;
  }
  // Given bounds are the picture's edges: no border around them.
  if (xbounds.given > 0 || ybounds.given > 0) border = 0;

  double wh = hmax - hmin, wv = vmax - vmin;
  double eh = (1 + border) * wh, ev = (1 + border) * wv;
  bool h_long = eh > ev;  // a tie goes to the vertical axis
  double long_w = h_long ? wh : wv;
  double short_w = h_long ? wv : wh;

  double pixel_size = (1 + border) * long_w / resolution;
  // Written so that a pixel size that is not a number fails too.
  if (!(pixel_size > 0)) nothing_to_image();
  frame->pixel_size = pixel_size;

  int short_pixels;
  if (force_square) {
    short_pixels = resolution;
    double half = (1 + border) * long_w / 2;
    frame->h_origin = (hmin + hmax) / 2 - half;
    frame->v_origin = (vmin + vmax) / 2 - half;
  } else {
    double pixels = (short_w + border * long_w) / pixel_size;
    if (!(pixels >= 1)) nothing_to_image();
    // The short axis is never longer than the long one, so this only keeps
    // the conversion to int in range.
    short_pixels = pixels < resolution ? int(pixels) : resolution;
    double margin = border * long_w / 2;
    frame->h_origin = hmin - margin;
    frame->v_origin = vmin - margin;
  }
  frame->image_width = h_long ? resolution : short_pixels;
  frame->image_height = h_long ? short_pixels : resolution;
  frame->depth_min = extent.dmin;

  std::fprintf(stderr, "Final image to be %d x %d\n", frame->image_width, frame->image_height);
  std::fprintf(stderr, "  new x,ymin %g %g, dd %g\n", frame->h_origin, frame->v_origin,
               frame->pixel_size);
}
