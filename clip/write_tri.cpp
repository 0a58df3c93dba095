// Writes one triangle as a RAW line, a TIN line (after the saved normal
// line) or a Radiance polygon; every polygon is named p0.
#include "trimutil.h"

int write_tri(int format, const tri* t, const std::string& normal_line) {
  if (format != FORMAT_RAW && format != FORMAT_TIN && format != FORMAT_RAD) return 1;
  if (format == FORMAT_TIN && !normal_line.empty() && normal_line[0] == 'n') {
    out_write(normal_line.data(), normal_line.size());
    out_char('\n');
  }
  static const char rad_head[] = "default polygon p0\n0 0 9 ";
  char* p = out_reserve(sizeof rad_head + 9 * FORMAT_ROOM);
  if (format == FORMAT_TIN) {
    *p++ = 't';
    *p++ = ' ';
  } else if (format == FORMAT_RAD) {
    for (const char* h = rad_head; *h; h++) *p++ = *h;
  }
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
