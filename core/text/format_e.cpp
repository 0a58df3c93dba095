// printf's "%12.7e", byte for byte.
//
// The eight significant digits are the exact binary value scaled by a power
// of ten and rounded half to even, as glibc's printf rounds.  For |v| between
// 1e-15 and 1e37 the scaled value fits 128-bit integer arithmetic exactly;
// everything else (zero aside) goes to std::to_chars, which is defined to
// print as printf does.  The field is padded to 12 characters, which only
// "inf" and "nan" are short enough to need.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "double_bits.h"
#include "text.h"

namespace {

using u128 = unsigned __int128;

constexpr uint64_t TEN_TO_7 = 10000000;
constexpr uint64_t TEN_TO_8 = 100000000;
constexpr int LOWEST_EXPONENT = -15;  // the fast path's range of decimal exponents
constexpr int HIGHEST_EXPONENT = 37;

struct powers_of_ten {
  u128 p[39];
  constexpr powers_of_ten() : p() {
    p[0] = 1;
    for (int i = 1; i < 39; i++) p[i] = p[i - 1] * 10;
  }
};
constexpr powers_of_ten POW10;

// The powers of ten from 10^LOWEST_EXPONENT to 10^(HIGHEST_EXPONENT + 1) as
// the nearest doubles: a guess at the decimal exponent that the exact digits
// then confirm.
const double TEN_POWERS[HIGHEST_EXPONENT - LOWEST_EXPONENT + 2] = {
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1,
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16,
    1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32,
    1e33, 1e34, 1e35, 1e36, 1e37, 1e38};

const char PAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Rounds n / d half to even (d > 0).
uint64_t divide_rounded(u128 n, u128 d) {
  u128 q = n / d;
  u128 r = n - q * d;
  if (2 * r > d || (2 * r == d && (q & 1))) q++;
  return static_cast<uint64_t>(q);
}

// Rounds n / 2^k half to even (0 < k < 128).
uint64_t shift_rounded(u128 n, int k) {
  u128 q = n >> k;
  u128 r = n - (q << k);
  u128 half = u128(1) << (k - 1);
  if (r > half || (r == half && (q & 1))) q++;
  return static_cast<uint64_t>(q);
}

// m * 2^e2 * 10^(7 - exp10), rounded half to even; exp10 lies within the
// fast path's range and |m * 2^e2| is below 2^128.
uint64_t scaled_digits(uint64_t m, int e2, int exp10) {
  int s = 7 - exp10;
  if (s >= 0) {
    u128 n = u128(m) * POW10.p[s];
    if (e2 >= 0) return static_cast<uint64_t>(n << e2);
    return shift_rounded(n, -e2);
  }
  u128 d = POW10.p[-s];
  if (e2 >= 0) return divide_rounded(u128(m) << e2, d);
  return divide_rounded(u128(m), d << -e2);
}

char* format_slow(char* out, double v) {
  char tmp[FORMAT_ROOM];
  char* e = std::to_chars(tmp, tmp + FORMAT_ROOM, v, std::chars_format::scientific, 7).ptr;
  size_t len = size_t(e - tmp);
  for (size_t n = len; n < 12; n++) *out++ = ' ';
  std::memcpy(out, tmp, len);
  return out + len;
}

}  // namespace

char* format_e12_7(char* out, double v) {
  const auto [negative, biased, fraction] = bits_of(v);
  if (biased == 0 && fraction == 0) {
    if (negative) *out++ = '-';
    std::memcpy(out, "0.0000000e+00", 13);
    return out + 13;
  }
  if (biased == 0 || biased == 0x7ff) return format_slow(out, v);  // subnormal, inf, nan
  uint64_t m = fraction | (uint64_t(1) << 52);
  int e2 = biased - 1075;  // |v| = m * 2^e2
  int b = biased - 1023;   // 2^b <= |v| < 2^(b+1)
  int exp10 = (b * 1233) >> 12;  // floor(b * log10(2)), give or take one
  if (exp10 < LOWEST_EXPONENT || exp10 > HIGHEST_EXPONENT) return format_slow(out, v);
  // The guess is right but at the very border, which the digits then show.
  if (exp10 < HIGHEST_EXPONENT && std::fabs(v) >= TEN_POWERS[exp10 + 1 - LOWEST_EXPONENT]) exp10++;
  uint64_t q = scaled_digits(m, e2, exp10);
  while (q >= TEN_TO_8 && exp10 < HIGHEST_EXPONENT) q = scaled_digits(m, e2, ++exp10);
  while (q < TEN_TO_7 && exp10 > LOWEST_EXPONENT) q = scaled_digits(m, e2, --exp10);
  if (q < TEN_TO_7 || q > TEN_TO_8) return format_slow(out, v);
  if (q == TEN_TO_8) {  // rounded up to the next power of ten
    q = TEN_TO_7;
    exp10++;
  }
  if (negative) *out++ = '-';
  uint32_t d = static_cast<uint32_t>(q);
  out[0] = char('0' + d / TEN_TO_7);
  out[1] = '.';
  d %= TEN_TO_7;
  out[2] = char('0' + d / 1000000);
  d %= 1000000;
  std::memcpy(out + 3, PAIRS + 2 * (d / 10000), 2);
  d %= 10000;
  std::memcpy(out + 5, PAIRS + 2 * (d / 100), 2);
  std::memcpy(out + 7, PAIRS + 2 * (d % 100), 2);
  out[9] = 'e';
  out[10] = exp10 < 0 ? '-' : '+';
  int a = exp10 < 0 ? -exp10 : exp10;
  out[11] = char('0' + a / 10);
  out[12] = char('0' + a % 10);
  return out + 13;
}
