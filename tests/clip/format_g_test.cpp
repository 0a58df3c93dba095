// format_g against the C library's "%g" on edge values and on many millions
// of random ones: rounding ties and their neighbours, carries into a new
// decade, the ends of the exact integer range, subnormals, huge values,
// infinities and not-a-number.  TARVO_FORMAT_G_VALUES sets how many random
// values each test checks (default 1 million).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "inout.h"

namespace {

long random_count() {
  const char* s = std::getenv("TARVO_FORMAT_G_VALUES");
  return s ? std::atol(s) : 1000000;
}

// Checks v and its two neighbours; returns false on the first mismatch.
bool check(double v) {
  char want[512], got[FORMAT_ROOM];
  double around[3] = {v, std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)};
  for (double w : around) {
    int n = std::snprintf(want, sizeof want, "%g", w);
    char* end = format_g(got, w);
    if (end - got != n || std::memcmp(got, want, size_t(n)) != 0) {
      ADD_FAILURE() << "bits " << std::hexfloat << w << ": format_g \"" << std::string(got, end)
                    << "\", printf \"" << want << "\"";
      return false;
    }
  }
  return true;
}

double from_bits(uint64_t bits) {
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

TEST(FormatG, EdgeValues) {
  std::vector<double> v = {0.0, -0.0, INFINITY, -INFINITY, std::nan(""), -std::nan(""),
                           DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX, DBL_TRUE_MIN, -DBL_TRUE_MIN,
                           from_bits(0x000fffffffffffffull), 1, -1, 0.5, 0.1, 0.2, 0.3, 1.618034,
                           100000, 999999, 1000000, 999999.5, 999998.5, 9.999995, 99999.95,
                           0.0001, 0.00009999995, 0.000099999949, 123456.5, 123457.5, 1000005, 1000015,
                           12345.25, 12345.75, 1.5, 2.5, 0.125, std::ldexp(1.0, -46), std::ldexp(1.0, -47),
                           std::ldexp(1.0, 62), std::ldexp(1.0, 63), std::ldexp(1.0, 64),
                           9223372036854775807.0, 4503599627370496.5, 9007199254740993.0};
  for (double x : v) {
    EXPECT_TRUE(check(x));
    EXPECT_TRUE(check(-x));
  }
  // Every power of two and of ten, and the decade boundaries where six digits
  // of nines carry over.
  for (int k = -1074; k <= 1023; k++) EXPECT_TRUE(check(std::ldexp(1.0, k))) << k;
  char buf[64];
  for (int k = -330; k <= 310; k++) {
    for (const char* mant : {"1", "9.999995", "9.9999949999999", "9.99999500000001", "5", "1.000005"}) {
      std::snprintf(buf, sizeof buf, "%se%d", mant, k);
      ASSERT_TRUE(check(std::strtod(buf, nullptr))) << buf;
    }
  }
}

TEST(FormatG, RoundingTies) {
  // Seven significant digits ending in 5: an exact tie whenever the decimal
  // is a binary fraction, and a value just off the tie otherwise.
  std::mt19937_64 rng(11);
  char buf[64];
  for (long i = 0, n = random_count(); i < n; i++) {
    int exponent = int(rng() % 50) - 22;
    unsigned long digits = 100000 + rng() % 900000;
    std::snprintf(buf, sizeof buf, "%lu5e%d", digits, exponent);
    ASSERT_TRUE(check(std::strtod(buf, nullptr))) << buf;
  }
  // Short binary fractions, where ties in the fixed notation are frequent.
  for (long i = 0, n = random_count(); i < n; i++) {
    double v = std::ldexp(double(rng() % 200000000), -int(rng() % 30));
    ASSERT_TRUE(check(v));
  }
}

TEST(FormatG, RandomValues) {
  std::mt19937_64 rng(12);
  for (long i = 0, n = random_count(); i < n; i++) {
    // Any bit pattern: mostly outside the exact integer range.
    ASSERT_TRUE(check(from_bits(rng())));
    // Any mantissa with an exponent around and inside the exact range.
    ASSERT_TRUE(check(std::ldexp(double(rng() >> 11), int(rng() % 140) - 110)));
    // Coordinates as meshes hold them: "%lf" text read back, and products.
    double c = double(int64_t(rng() % 2000000001) - 1000000000) / 1e6;
    ASSERT_TRUE(check(c));
    ASSERT_TRUE(check(c * 0.37 + 1e-3));
  }
}
