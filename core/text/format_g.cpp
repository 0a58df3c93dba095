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

#include "double_bits.h"
#include "text.h"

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

// The six significant digits of |v| = m * 2^e, rounded to nearest with ties
// to even, and the decimal exponent x of the rounded value.  On entry x is
// the decimal exponent of |v| or one below it.
struct six_digits {
  uint64_t digits;  // 100000 .. 999999
  int x;
};

inline six_digits round_six(uint64_t m, int e, int x) {
  uint64_t q;
  bool up;
  if (x <= 5) {
    // |v| * 10^(5 - x) = n / 2^shift with n below 2^117 and shift 33 .. 98.
    int shift = -e;
    unsigned __int128 n = (unsigned __int128)m * POW10[5 - x];
    q = static_cast<uint64_t>(n >> shift);  // below 10^7
    unsigned __int128 rest = n - ((unsigned __int128)q << shift);
    unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    if (q >= 1000000) {  // x was one low: round one digit earlier
      uint64_t q10 = q / 10;
      rest += (unsigned __int128)(q - q10 * 10) << shift;
      half = (unsigned __int128)5 << shift;
      q = q10;
      x++;
    }
    up = (rest > half) | ((rest == half) & (q & 1));
  } else {
    // Divide the integer part (below 2^63) by 10^d; the binary fraction only
    // breaks ties.
    int d = x - 5;  // 1 .. 13
    uint64_t whole = e >= 0 ? m << e : m >> -e;
    bool fraction = e < 0 && (m & ((uint64_t(1) << -e) - 1)) != 0;
    q = whole / POW10[d];
    uint64_t rest = whole - q * POW10[d];
    if (q >= 1000000) {
      uint64_t q10 = q / 10;
      rest += (q - q10 * 10) * POW10[d];
      q = q10;
      d++;
      x++;
    }
    uint64_t half = 5 * POW10[d - 1];
    up = (rest > half) | ((rest == half) & (fraction | (q & 1)));
  }
  q += up;
  if (q == 1000000) {  // rounding carried into a seventh digit
    q = 100000;
    x++;
  }
  return six_digits{q, x};
}

char* fallback(char* out, double v) {
  return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::general, 6).ptr;
}

}  // namespace

char* format_g(char* out, double v) {
  const auto [negative, biased, fraction] = bits_of(v);
  if (biased == 0 && fraction == 0) {
    if (negative) *out++ = '-';
    *out++ = '0';
    return out;
  }
  int b = biased - 1023;  // floor(log2 |v|) for a normal number
  if (biased == 0 || b < -46 || b > 62) return fallback(out, v);

  // x = floor(b * 78913 / 2^18), which is floor(b * log10(2)) or one below
  // it for every binary exponent, so that 10^x <= |v| < 10^(x+2).  The
  // offset keeps the shifted number positive.
  int x = ((b * 78913 + (4096 << 18)) >> 18) - 4096;
  six_digits r = round_six(fraction | (uint64_t(1) << 52), biased - 1075, x);
  x = r.x;

  // The digits as text, padded with "0" so that fixed-size copies may read
  // past them, and how many remain without trailing zeros: the last byte of
  // the first eight that is not "0".
  char d[16];
  std::memcpy(d, "0000000000000000", 16);
  uint32_t digits = uint32_t(r.digits);
  std::memcpy(d, DIGIT_PAIRS + 2 * (digits / 10000), 2);
  std::memcpy(d + 2, DIGIT_PAIRS + 2 * (digits / 100 % 100), 2);
  std::memcpy(d + 4, DIGIT_PAIRS + 2 * (digits % 100), 2);
  uint64_t w;
  std::memcpy(&w, d, 8);
  w ^= 0x3030303030303030u;  // zero bytes for "0"; d[0] is never "0"
  int n = ((63 - __builtin_clzll(w)) >> 3) + 1;

  *out = '-';
  out += negative;
  if (x < -4 || x >= 6) {
    // d.ddddde+XX
    out[0] = d[0];
    out[1] = '.';
    std::memcpy(out + 2, d + 1, 8);
    out += n > 1 ? n + 1 : 1;
    out[0] = 'e';
    out[1] = x < 0 ? '-' : '+';
    int ax = x < 0 ? -x : x;  // below 100 in the exact range
    std::memcpy(out + 2, DIGIT_PAIRS + 2 * ax, 2);
    return out + 4;
  }
  // Fixed notation, written without branching on x: "0." and zeros before
  // the digits when x < 0, else a point after x + 1 digits (written past the
  // end when x < 0, where it is not kept).
  std::memcpy(out, "0.000000", 8);
  int lead = x < 0 ? 1 - x : 0;
  int point = x < 0 ? 6 : x + 1;
  char* p = out + lead;
  std::memcpy(p, d, 8);
  p[point] = '.';
  std::memcpy(p + point + 1, d + point, 8);
  int length = x < 0 ? n : n > point ? n + 1 : point;
  return p + length;
}
