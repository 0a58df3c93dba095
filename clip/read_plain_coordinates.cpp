// The reader's fast path for the lines that nearly every file consists of:
// a line that lies wholly in the read buffer and whose coordinates are plain
// decimals, as "%lf" and "%g" write them: [sign] digits [. digits] with at
// most 19 digits.  Such a number is m / 10^k for an integer m <= 2^53 and
// k <= 19 decimals; both are exact doubles, so one correctly rounded division
// gives the value strtod gives.  Anything else is left to the general path.
#include <cstdint>
#include <cstring>

#include "trimutil.h"

namespace {

const double POW10[20] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
const uint64_t POW10_INT[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};


// Appends the run of digits at p to m, eight bytes at a time; the caller
// makes sure that eight bytes can be read after the end of the run.
// Returns the end of the run, or null past 19 digits (m could overflow).
inline const unsigned char* scan_digits(const unsigned char* p, uint64_t* m, int* digits) {
  for (;;) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    // Byte i holds character i less '0'; the first byte that is not 0..9
    // shows in `bad` (borrows and carries only spill into later bytes).
    uint64_t t = w - 0x3030303030303030u;
    uint64_t bad = (t | (t + 0x7676767676767676u)) & 0x8080808080808080u;
    int k = bad ? __builtin_ctzll(bad) >> 3 : 8;
    if (k == 0) return p;
    if (*digits + k > 19) return nullptr;
    // Keep the k digits with zeros before them, and combine them in pairs,
    // fours and eights.
    t <<= 8 * (8 - k);
    t = t * 10 + (t >> 8);
    t = ((t & 0x000000ff000000ffu) * (100 + (uint64_t(1000000) << 32)) +
         ((t >> 16) & 0x000000ff000000ffu) * (1 + (uint64_t(10000) << 32))) >>
        32;
    *m = *m * POW10_INT[k] + t;
    *digits += k;
    p += k;
    if (k < 8) return p;
  }
}

// A plain decimal at p that ends at a blank or the line feed; returns its
// end, or null when the token is anything else.
inline const unsigned char* scan_plain_decimal(const unsigned char* p, double* v) {
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  // The whole part is short in mesh files: one byte at a time.
  uint64_t m = 0;
  int digits = 0;
  unsigned d;
  while ((d = unsigned(*p) - '0') < 10) {
    if (digits == 19) return nullptr;
    m = m * 10 + d;
    digits++;
    p++;
  }
  int decimals = 0;
  if (*p == '.') {
    int before = digits;
    p = scan_digits(p + 1, &m, &digits);
    if (!p) return nullptr;
    decimals = digits - before;
  }
  if (digits == 0 || m > (uint64_t(1) << 53) || !(is_blank(*p) || *p == '\n')) return nullptr;
  double x = double(m) / POW10[decimals];
  *v = negative ? -x : x;
  return p;
}

}  // namespace

bool read_plain_coordinates(text_file* f, int skip, double v[9]) {
  const unsigned char* p = f->buf + f->pos;
  const unsigned char* e = f->buf + f->len;
  const unsigned char* end = static_cast<const unsigned char*>(std::memchr(p, '\n', size_t(e - p)));
  if (!end || e - end < 8) return false;  // the digit scans read up to 7 bytes past the line feed
  for (int i = 0; i < skip + 9; i++) {
    while (is_blank(*p)) p++;
    if (p == end || *p == '\0') return false;
    if (i < skip) {
      while (*p > ' ' || (*p != '\0' && *p != '\n' && !is_blank(*p))) p++;
    } else {
      p = scan_plain_decimal(p, &v[i - skip]);
      if (!p) return false;
    }
  }
  f->pos = size_t(p - f->buf);
  return true;
}
