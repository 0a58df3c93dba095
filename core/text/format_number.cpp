// printf's "%lf" and "%d", byte for byte, without printf's cost.
//
// "%lf" has an exact integer fast path: for |v| < 2^44 the value times 10^6 is
// rounded to the nearest integer (ties to even, as printf rounds the exact
// binary value) with 128-bit arithmetic.
#include <charconv>
#include <cstdint>
#include <cstring>

#include "double_bits.h"
#include "text.h"

char* format_lf(char* out, double v) {
  const auto [negative, biased, fraction] = bits_of(v);
  if (biased >= 1023 + 44) {  // large, infinite or not a number: to_chars prints as printf
    return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::fixed, 6).ptr;
  }
  uint64_t mantissa = biased == 0 ? fraction : fraction | (uint64_t(1) << 52);
  int shift = biased == 0 ? 1074 : 1075 - biased;  // v = mantissa / 2^shift
  uint64_t q;
  if (shift >= 128) {
    q = 0;  // below 2^-75: rounds to zero, never a tie
  } else {
    unsigned __int128 n = (unsigned __int128)mantissa * 1000000u;
    unsigned __int128 whole = n >> shift;
    unsigned __int128 rest = n - (whole << shift);
    unsigned __int128 half = (unsigned __int128)1 << (shift - 1);
    if (rest > half || (rest == half && (whole & 1))) whole++;
    q = static_cast<uint64_t>(whole);
  }
  *out = '-';  // kept only for a negative value: no branch on the sign
  out += negative;
  uint64_t integer = q / 1000000u;
  uint32_t decimals = static_cast<uint32_t>(q % 1000000u);
  if (integer < 10) {
    *out++ = char('0' + integer);
  } else {
    out = std::to_chars(out, out + 24, integer).ptr;
  }
  *out++ = '.';
  // Six decimals, two at a time.
  static const char pairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint32_t hi = decimals / 10000, mid = (decimals / 100) % 100, lo = decimals % 100;
  std::memcpy(out, pairs + 2 * hi, 2);
  std::memcpy(out + 2, pairs + 2 * mid, 2);
  std::memcpy(out + 4, pairs + 2 * lo, 2);
  return out + 6;
}

char* format_int(char* out, long long v) { return std::to_chars(out, out + 24, v).ptr; }
