// Private to the number formatters: the fields of an IEEE double.
#ifndef TARVO_DOUBLE_BITS_H
#define TARVO_DOUBLE_BITS_H

#include <cstdint>
#include <cstring>

struct double_bits {
  bool negative;      // the sign bit
  int biased;         // the biased exponent, 0 (zero, subnormal) to 2047 (inf, nan)
  uint64_t fraction;  // the 52 stored bits of the significand
};

inline double_bits bits_of(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return double_bits{(bits >> 63) != 0, int((bits >> 52) & 0x7ff), bits & ((uint64_t(1) << 52) - 1)};
}

#endif
