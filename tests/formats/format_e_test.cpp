// "%12.7e" against the C library's printf, over every kind of double and
// over the decimal values where rounding is closest to a tie.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "inout.h"

namespace {

std::string ours(double v) {
  char buf[FORMAT_ROOM + 1];
  char* e = format_e12_7(buf, v);
  return std::string(buf, size_t(e - buf));
}

std::string printf_of(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%12.7e", v);
  return buf;
}

}  // namespace

TEST(FormatE12_7, SpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0,     -0.0,     1.0,      -1.0,     inf,       -inf,      std::nan(""),
                           -std::nan(""), 5e-324, -5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                           1e-15,   9.99999995e-16, 1e37, 9.999999949999999e37, 1e38, 12345678.5,
                           12345677.5, 0.5,   99999999.5, 9.99999995, 9.999999949999999, 1e100, 1e-100};
  for (double v : values) EXPECT_EQ(ours(v), printf_of(v)) << v;
}

TEST(FormatE12_7, RandomBitPatterns) {
  std::mt19937_64 g(7);
  for (int i = 0; i < 300000; i++) {
    uint64_t bits = g();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    ASSERT_EQ(ours(v), printf_of(v)) << v;
  }
}

TEST(FormatE12_7, MeshScaleValues) {
  // Coordinates of every size a mesh has, and values that sit on or next to
  // a half-way point between two eight-digit results.
  std::mt19937_64 g(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 300000; i++) {
    double v = std::ldexp(unit(g), int(g() % 180) - 90);
    ASSERT_EQ(ours(v), printf_of(v)) << v;
    long long k = (long long)(g() % 4000000000ull) - 2000000000;
    double tie = (double(k) + 0.5) * std::pow(10.0, int(g() % 40) - 20);
    ASSERT_EQ(ours(tie), printf_of(tie)) << tie;
    ASSERT_EQ(ours(std::nextafter(tie, 0.0)), printf_of(std::nextafter(tie, 0.0)));
    ASSERT_EQ(ours(std::nextafter(tie, 1e300)), printf_of(std::nextafter(tie, 1e300)));
  }
}
