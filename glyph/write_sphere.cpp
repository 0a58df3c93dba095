// A sphere marker: "def sphere s<n>" with centre and radius half the
// marker's size.
#include "inout.h"
#include "markerutil.h"

namespace {
int count = 0;
}

void write_sphere(vec marker_center, vec marker_normal, double marker_size,
                  marker_settings settings, const char* format_key) {
  double d = vary_round_marker(&marker_center, marker_normal, marker_size, settings);
  check_format_key(format_key);

  out_str("def sphere s");
  out_int(count);
  out_str("\n0 0 4 ");
  const double values[4] = {marker_center.x, marker_center.y, marker_center.z, 0.5 * d};
  out_g_values(values, 4);
  out_char('\n');
  count++;
}
