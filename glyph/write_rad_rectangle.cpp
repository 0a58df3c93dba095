// One quadrilateral as a Radiance polygon.
#include "inout.h"
#include "markerutil.h"

// Writes the four corners in the order given, which sets the polygon's facing; marker and face
// together form its name.
int write_rad_rectangle(int marker, int face, vec c0, vec c1, vec c2, vec c3) {
  out_str("def polygon p");
  out_int(marker);
  out_char('_');
  out_int(face);
  out_str(" 0 0 12\n");
  for (const vec& c : {c0, c1, c2, c3}) {
    const double values[3] = {c.x, c.y, c.z};
    out_char(' ');
    out_g_values(values, 3);
    out_char('\n');
  }
  return 0;
}
