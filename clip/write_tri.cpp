// Writes one triangle as a RAW line, a TIN line (after the saved normal
// line) or a Radiance polygon.  Every Radiance polygon is named p0.
#include "trimutil.h"

char* format_tri(char* p, int format, const vec corner[3]) {
  if (format == FORMAT_RAD) return format_rad_polygon(p, corner, 0);
  if (format != FORMAT_RAW && format != FORMAT_TIN) return p;
  if (format == FORMAT_TIN) p = put_text(p, "t ");
  for (int j = 0; j < 3; j++) {
    const vec& l = corner[j];
    p = format_g(p, l.x);
    *p++ = ' ';
    p = format_g(p, l.y);
    *p++ = ' ';
    p = format_g(p, l.z);
    *p++ = j < 2 ? ' ' : '\n';
  }
  return p;
}

void write_corners(int format, const vec corner[3], const std::string& normal_line) {
  if (format == FORMAT_TIN && !normal_line.empty() && normal_line[0] == 'n') {
    out_write(normal_line.data(), normal_line.size());
    out_char('\n');
  }
  out_commit(format_tri(out_reserve(TRI_TEXT_ROOM), format, corner));
}

int write_tri(int format, tri* t, const std::string& normal_line) {
  const vec corner[3] = {t->nodes[0]->loc, t->nodes[1]->loc, t->nodes[2]->loc};
  write_corners(format, corner, normal_line);
  return 1;
}
