// printf's "%g", byte for byte, without printf's cost.
//
// "%g" rounds the value to six significant digits (to nearest, ties to even,
// on the exact binary value), then prints it in fixed notation when the
// decimal exponent X of the rounded value lies in -4 .. 5 and in exponent
// notation otherwise, dropping trailing zeros and a bare decimal point.
//
// For 2^-46 <= |v| < 2^63, the range of nearly every coordinate, the six
// digits are found exactly with integer arithmetic: |v| = m * 2^e with m
// below 2^53, so |v| * 10^s fits in 128 bits for 0 <= s <= 19, and for larger
// values the integer part fits in 64 bits.  Everything else (subnormals, very
// small and very large values, infinities, not-a-number) goes to
// std::to_chars, which is defined to print as printf does.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "inout.h"

namespace {

const uint64_t POW10[20] = {1ull,
                            10ull,
                            100ull,
                            1000ull,
                            10000ull,
                            100000ull,
                            1000000ull,
                            10000000ull,
                            100000000ull,
                            1000000000ull,
                            10000000000ull,
                            100000000000ull,
                            1000000000000ull,
                            10000000000000ull,
                            100000000000000ull,
                            1000000000000000ull,
                            10000000000000000ull,
                            100000000000000000ull,
                            1000000000000000000ull,
                            10000000000000000000ull};

const char DIGIT_PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// |v| * 10^s rounded to the nearest integer, ties to even, for |v| = m * 2^e
// in the exact range (see above).  s >= 0 only occurs with e < 0.
uint64_t scaled_round(uint64_t m, int e, int s) {
  if (s >= 0) {
    unsigned __int128 n = (unsigned __int128)m * POW10[s];
    int shift = -e;  // 33 .. 98 in the exact range
    unsigned __int128 q = n >> shift;
    unsigned __int128 rest = n - (q << shift);
    unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    if (rest > half || (rest == half && (q & 1))) q++;
    return static_cast<uint64_t>(q);
  }
  // Divide the integer part by 10^d; the binary fraction only breaks ties.
  int d = -s;  // 1 .. 14
  uint64_t whole = e >= 0 ? m << e : m >> -e;
  bool fraction = e < 0 && (m & ((uint64_t(1) << -e) - 1)) != 0;
  uint64_t q = whole / POW10[d];
  uint64_t rest = whole - q * POW10[d];
  uint64_t half = 5 * POW10[d - 1];
  if (rest > half || (rest == half && (fraction || (q & 1)))) q++;
  return q;
}

char* fallback(char* out, double v) {
  return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::general, 6).ptr;
}

}  // namespace

char* format_g(char* out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bool negative = bits >> 63;
  int biased = int((bits >> 52) & 0x7ff);
  uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);
  if (biased == 0 && fraction == 0) {
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  int b = biased - 1023;  // floor(log2 |v|) for a normal number
  if (biased == 0 || b < -46 || b > 62) return fallback(out, v);
  uint64_t m = fraction | (uint64_t(1) << 52);
  int e = biased - 1075;

  // x = floor(b * log10(2)), from a ratio just below log10(2) for b >= 0 and
  // just above it for b < 0, so that 10^x <= |v| < 10^(x+2): x is the decimal
  // exponent or one below it.
  int x = b >= 0 ? (b * 78913) >> 18 : -((-b * 78914 + 262143) >> 18);
  uint64_t digits = scaled_round(m, e, 5 - x);
  if (digits > 1000000) {
    x++;
    digits = scaled_round(m, e, 5 - x);
  }
  if (digits == 1000000) {  // rounding carried into a seventh digit
    x++;
    digits = 100000;
  }

  // The six digits as text, and how many remain without trailing zeros.
  char d[6];
  uint32_t hi = uint32_t(digits / 10000), mid = uint32_t(digits / 100 % 100), lo = uint32_t(digits % 100);
  std::memcpy(d, DIGIT_PAIRS + 2 * hi, 2);
  std::memcpy(d + 2, DIGIT_PAIRS + 2 * mid, 2);
  std::memcpy(d + 4, DIGIT_PAIRS + 2 * lo, 2);
  int n = 6;
  while (n > 1 && d[n - 1] == '0') n--;

  if (negative) *out++ = '-';
  if (x < -4 || x >= 6) {
    *out++ = d[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, d + 1, size_t(n - 1));
      out += n - 1;
    }
    *out++ = 'e';
    *out++ = x < 0 ? '-' : '+';
    int ax = x < 0 ? -x : x;  // below 100 in the exact range
    std::memcpy(out, DIGIT_PAIRS + 2 * ax, 2);
    return out + 2;
  }
  if (x >= 0) {
    std::memcpy(out, d, size_t(x + 1));
    out += x + 1;
    if (n > x + 1) {
      *out++ = '.';
      std::memcpy(out, d + x + 1, size_t(n - x - 1));
      out += n - x - 1;
    }
    return out;
  }
  *out++ = '0';
  *out++ = '.';
  for (int i = -1; i > x; i--) *out++ = '0';
  std::memcpy(out, d, size_t(n));
  return out + n;
}
