// Radiance output: every triangle as a polygon with the modifier "default"
// (rad_polygons.cpp), inside the writers' frame of messages.
#include <cstdio>

#include "formats.h"
#include "mesh.h"

int write_rad(tri* list) {
  std::fprintf(stderr, "Writing triangles to stdout");
  int count = write_rad_polygons(list);
  std::fprintf(stderr, "\nWrote Radiance ASCII information, %d triangles\n", count);
  return count;
}
