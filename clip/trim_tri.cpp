// The decision on one triangle: drop it, write it whole, or write the
// pieces it is cut into.  The minimum area keeps a whole triangle whose area
// is at least the minimum, but a piece only when its area is greater.
#include "trimutil.h"

namespace {

bool big_enough(const trim_settings& s, const tri* t) { return !s.area_on || !(find_area(t) < s.min_area); }

void write_pieces(const trim_settings& s, int out_format, const piece_list& pieces, const std::string& normal_line,
                  trim_counts* counts) {
  node corner[3];
  tri piece{};
  for (int j = 0; j < 3; j++) piece.nodes[j] = &corner[j];
  for (int i = 0; i < pieces.count; i++) {
    for (int j = 0; j < 3; j++) corner[j].loc = pieces.corner[i][j];
    if (s.area_on && !(find_area(&piece) > s.min_area)) continue;
    write_tri(out_format, &piece, normal_line);
    counts->written++;
  }
}

}  // namespace

void trim_tri(const trim_settings& s, int out_format, tri* t, const std::string& normal_line,
              trim_counts* counts) {
  int inside = 0;
  for (int j = 0; j < 3; j++) inside += is_inside(s, t->nodes[j]->loc) ? 1 : 0;
  bool whole;
  if (s.mode == MODE_INCLUSIVE) {
    whole = inside > 0;
  } else if (s.mode == MODE_EXCLUSIVE) {
    whole = inside == 3;
  } else {
    if (inside == 1 || inside == 2) {
      vec corner[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
      piece_list pieces;
      cut_tri(s, corner, &pieces);
      write_pieces(s, out_format, pieces, normal_line, counts);
      return;
    }
    whole = inside == 3;
  }
  if (whole && big_enough(s, t)) {
    write_tri(out_format, t, normal_line);
    counts->written++;
  }
}
