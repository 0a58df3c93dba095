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

int trim_pieces(const trim_settings& s, const vec corner[3], piece_list* out) {
  out->count = 0;
  int inside = 0;
  for (int j = 0; j < 3; j++) inside += is_inside(s, corner[j]) ? 1 : 0;
  bool whole;
  if (s.mode == MODE_INCLUSIVE) {
    whole = inside > 0;
  } else if (s.mode == MODE_EXCLUSIVE) {
    whole = inside == 3;
  } else {
    if (inside == 1 || inside == 2) {
      piece_list pieces;
      cut_tri(s, corner, &pieces);
      for (int i = 0; i < pieces.count; i++) {
        if (s.area_on && !(area_of(pieces.corner[i]) > s.min_area)) continue;
        for (int j = 0; j < 3; j++) out->corner[out->count][j] = pieces.corner[i][j];
        out->count++;
      }
      return out->count;
    }
    whole = inside == 3;
  }
  if (whole && (!s.area_on || !(area_of(corner) < s.min_area))) {
    for (int j = 0; j < 3; j++) out->corner[0][j] = corner[j];
    out->count = 1;
  }
  return out->count;
}

void trim_tri(const trim_settings& s, int out_format, tri* t, const std::string& normal_line,
              trim_counts* counts) {
  const vec corner[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
  piece_list pieces;
  trim_pieces(s, corner, &pieces);
  node n[3];
  tri piece{};
  for (int j = 0; j < 3; j++) piece.nodes[j] = &n[j];
  for (int i = 0; i < pieces.count; i++) {
    for (int j = 0; j < 3; j++) n[j].loc = pieces.corner[i][j];
    write_tri(out_format, &piece, normal_line);
    counts->written++;
  }
}
