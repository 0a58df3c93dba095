// Writes one triangle as a RAW line, a TIN line (after the saved normal
// line) or a Radiance polygon.  A Radiance polygon is written as a list of
// one, so every polygon is named p0.
#include "trimutil.h"

int write_tri(int format, tri* t, const std::string& normal_line) {
  if (format == FORMAT_RAD) {
    write_rad_polygons(t);  // t->next is null: a list of one
    return 1;
  }
  if (format != FORMAT_RAW && format != FORMAT_TIN) return 1;
  if (format == FORMAT_TIN && !normal_line.empty() && normal_line[0] == 'n') {
    out_write(normal_line.data(), normal_line.size());
    out_char('\n');
  }
  char* p = out_reserve(9 * FORMAT_ROOM + 8);
  if (format == FORMAT_TIN) p = put_text(p, "t ");
  for (int j = 0; j < 3; j++) {
    const vec& l = t->nodes[j]->loc;
    p = format_g(p, l.x);
    *p++ = ' ';
    p = format_g(p, l.y);
    *p++ = ' ';
    p = format_g(p, l.z);
    *p++ = j < 2 ? ' ' : '\n';
  }
  out_commit(p);
  return 1;
}
