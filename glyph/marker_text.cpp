// Number lists of the Radiance primitives, formatted straight into the
// output buffer.
#include "inout.h"
#include "markerutil.h"

void out_g_values(const double* values, int n) {
  char* p = out_reserve(size_t(n) * (FORMAT_ROOM + 1));
  for (int i = 0; i < n; i++) {
    if (i > 0) *p++ = ' ';
    p = format_g(p, values[i]);
  }
  out_commit(p);
}
