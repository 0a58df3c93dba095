// The decision on one triangle: drop it, write it whole, or write the
// pieces it is cut into.  The minimum area keeps a whole triangle whose area
// is at least the minimum, but a piece only when its area is greater.
#include "trimutil.h"

namespace {

double area_of(const vec corner[3]) {
  node n[3];
  tri t{};
  for (int j = 0; j < 3; j++) {
    n[j].loc = corner[j];
    t.nodes[j] = &n[j];
  }
  return find_area(&t);
}

}  // namespace

trim_outcome trim_triangle(const trim_settings& s, const vec corner[3], piece_list* pieces) {
  int inside = 0;
  for (int j = 0; j < 3; j++) inside += is_inside(s, corner[j]) ? 1 : 0;
  bool whole;
  if (s.mode == MODE_INCLUSIVE) {
    whole = inside > 0;
  } else if (s.mode == MODE_EXCLUSIVE) {
    whole = inside == 3;
  } else {
    if (inside == 1 || inside == 2) {
      piece_list cut;
      cut_tri(s, corner, &cut);
      pieces->count = 0;
      for (int i = 0; i < cut.count; i++) {
        if (s.area_on && !(area_of(cut.corner[i]) > s.min_area)) continue;
        for (int j = 0; j < 3; j++) pieces->corner[pieces->count][j] = cut.corner[i][j];
        pieces->count++;
      }
      return TRIM_PIECES;
    }
    whole = inside == 3;
  }
  return whole && (!s.area_on || !(area_of(corner) < s.min_area)) ? TRIM_WHOLE : TRIM_DROP;
}

void trim_tri(const trim_settings& s, int out_format, tri* t, const std::string& normal_line,
              trim_counts* counts) {
  const vec corner[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
  piece_list pieces;
  switch (trim_triangle(s, corner, &pieces)) {
    case TRIM_DROP:
      return;
    case TRIM_WHOLE:
      write_corners(out_format, corner, normal_line);
      counts->written++;
      return;
    case TRIM_PIECES:
      for (int i = 0; i < pieces.count; i++) write_corners(out_format, pieces.corner[i], normal_line);
      counts->written += pieces.count;
      return;
  }
}
