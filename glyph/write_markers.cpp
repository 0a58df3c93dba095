// The marker pass: how many markers each triangle receives, and the frame
// every marker of a triangle is built on.
#include <cmath>
#include <cstdio>

#include "markerutil.h"

namespace {

// Calls the writer of the chosen solid for one marker of a triangle.
void place_marker(const tri* t, double area, const marker_settings& settings,
                  const char* format_key) {
  vec marker_center = find_center(t);
  vec marker_normal = find_tri_normal(t);
  vec marker_edge = from(t->nodes[0]->loc, t->nodes[1]->loc);
  double marker_size = std::sqrt(area) * settings.size;
  switch (settings.kind) {
    case MARKER_RECTANGLE:
      write_rectangle(marker_center, marker_normal, marker_edge, marker_size, settings, format_key);
      break;
    case MARKER_CONE:
      write_cone(marker_center, marker_normal, marker_size, settings, format_key);
      break;
    default:
      write_sphere(marker_center, marker_normal, marker_size, settings, format_key);
      break;
  }
}

// The mean count of a triangle; not a number when it gets no marker at all.
double mean_count(double area, const marker_settings& settings) {
  if (std::isnan(area)) return NAN;
  return settings.per_element ? settings.density : area * settings.density;
}

// A count from which subtracting one gives the count again (infinite, or
// 2^53 and more) would make the marker loop run forever.  Such a density is
// refused before any marker is written.
void refuse_endless_counts(tri* list, const marker_settings& settings) {
  for (tri* t = list; t; t = t->next) {
    double m = mean_count(find_area(t), settings);
    if (m > 0 && m - 1 == m) {
      std::fprintf(stderr, "Marker density too large\n");
      end_program(STATUS_ERROR);
    }
  }
}

}  // namespace

// A triangle with mean count m gets floor(m) markers and one more with a
// probability of about m's fraction: every pass draws one number and places
// its marker when m > (r + 1) / 32767, then m goes down by one.  A triangle
// whose count is not positive, or whose area is not a number (a sliver whose
// frame would be meaningless), draws nothing.
int write_markers(tri* list, marker_settings settings, const char* format_key) {
  refuse_endless_counts(list, settings);
  int written = 0;
  for (tri* t = list; t; t = t->next) {
    double area = find_area(t);
    double m = mean_count(area, settings);
    if (!(m > 0)) continue;
    do {
      int r = tarvo_rand();
      if (m > double(r + 1) / TARVO_RAND_MAX) {
        place_marker(t, area, settings, format_key);
        written++;
      }
      m = m - 1;
    } while (m > 0);
  }
  return written;
}
