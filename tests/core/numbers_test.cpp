// Number parsing and printing against the C library they must match.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "inout.h"

namespace {

// Comparing bytes tells -0.0 from 0.0, which == would not. NaNs may differ in their payload bits
// but must agree in sign.
bool same_double(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b)); }

// strtod stops at the terminating null, while parse_double is given the length.
void expect_parse(const std::string& s) {
  double want = std::strtod(s.c_str(), nullptr);
  double got = parse_double(s.data(), s.size());
  EXPECT_TRUE(same_double(got, want)) << "\"" << s << "\": " << got << " vs strtod " << want;
}

// The longest "%lf" text, that of the most negative double, has a sign, 309 digits, a point and 6
// decimals: 317 characters, which fit in the buffer.
std::string c_format(const char* fmt, double v) {
  char buf[512];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// The formatters return the end of what they wrote, and the string is built from that range, so no
// terminating null is needed.
std::string ours(char* (*f)(char*, double), double v) {
  char buf[FORMAT_ROOM];
  return std::string(buf, f(buf, v));
}

// Zeros of both signs, subnormals, the limits, infinities and NaNs stand beside values at rounding
// and notation borders. With "%g", 999999.5 carries into a seventh digit and prints as 1e+06, and
// 1e-4 prints as 0.0001 but 1e-5 as 1e-05.
std::vector<double> edge_values() {
  std::vector<double> v = {0.0, -0.0, 1, -1, 0.5, 1.5, 2.5, 0.0000005, 0.0000015, 0.0000025, -0.0000005,
                           1e-7, 123456.5, 1e15, 1e16, 1e17, 1e22, 1e23, 1e300, -1e308, 1e-320, 5e-324,
                           17592186044415.9999995, 17592186044416.0, 8796093022208.0000005,
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::nan(""), -std::nan(""), 0.1, 0.2, 0.3, 1.618034, 999999.9999995, 9.9999995,
                           99999.95, 999999.5, 1e-5, 1e-4, 123456789.0};
  return v;
}

}  // namespace

TEST(ParseDouble, MatchesStrtodOnSpecialTokens) {
  // Some tokens hold no number at all and give 0, others overflow, underflow or need exact
  // rounding. 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one,
  // 9007199254740992.
  const char* tokens[] = {"0", "-0", "+0", "1.5", "-1.5e3", "+.5", ".5", "-.5e1", "5.", "5.e2", ".", "-", "+",
                          ",5", "1,5", "1e", "1e+", "1e-", "1e5x", "1.618034", "-0.000000", "1e308", "-1e308",
                          "1e309", "1e-320", "1e-400", "inf", "-inf", "+inf", "infinity", "-INF", "nan", "-nan",
                          "nan(123)", "0x10", "-0x1p-3", "0x", "0X1.8", "00000000000000000000001.5",
                          "123456789012345678901234567890", "0.0000000000000000000000000000001",
                          "9007199254740993", "9007199254740992", "4.9406564584124654e-324",
                          "2.2250738585072011e-308", "1.7976931348623157e308", "1e22", "1e23", "12e-23",
                          "1.00000000000000011102230246251565404236316680908203125",
                          "1.00000000000000011102230246251565404236316680908203124", "1e0000000000000000005",
                          "0e999999999999", "1e-99999999999"};
  for (const char* t : tokens) expect_parse(t);
}

// Numbers that strtod itself converts, followed by more text: the value and
// the end of the prefix are strtod's; leading white space is skipped as
// atof skips it.
TEST(ParseDouble, StrtodPrefixesInsideLongerText) {
  // The blank at the front ends the number, so none of the digits behind it may change the value
  // or the end.
  const std::string tail = " 7 8 9\n" + std::string(100000, '5');
  for (const char* t : {"1.2345678901234567890", "-1e400", "inf", "nan(abc)", "0x1p3", "1e-400", "  \t1e-400",
                        "\n 9007199254740993", "-infinity\t"}) {
    const std::string text = t + tail;
    char* want_end;
    const double want = std::strtod(text.c_str(), &want_end);
    const char* stop;
    const double got = parse_double_prefix(text.data(), text.data() + text.size(), &stop);
    EXPECT_TRUE(same_double(got, want)) << t;
    // The offset counts skipped white space but not what follows the number: for "  \t1e-400" it
    // is 3 + 6 = 9, even though the value underflows.
    EXPECT_EQ(stop - text.data(), want_end - text.c_str()) << t;
  }
}

TEST(ParseDouble, MatchesStrtodOnRandomNumbers) {
  std::mt19937_64 rng(3);
  char buf[64];
  for (int i = 0; i < 300000; i++) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Random bits spread the exponents over the whole range of a double, so every third value is
    // drawn nearer to everyday sizes: a 53-bit integer, which converts exactly, times 2^-60 to
    // 2^39.
    if (i % 3 == 0) v = std::ldexp(double(rng() >> 11), int(rng() % 100) - 60);
    const char* fmts[] = {"%.17g", "%f", "%.7e", "%g", "%.3f", "%.20e"};
    // "%f" of a huge value is cut to 63 characters here. Both parsers then read the same shortened
    // text, so the comparison still holds.
    std::snprintf(buf, sizeof buf, fmts[i % 6], v);
    expect_parse(buf);
    // A failed expectation inside expect_parse does not end this loop, so it stops here rather
    // than report thousands of mismatches.
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(ParseInt, ReadsTheLeadingIntegerAsGlibcAtoi) {
  // strtol's value, saturated at +-2^63, then its low 32 bits.
  struct {
    const char* text;
    int value;
  } cases[] = {
      {"7/1/2", 7},
      {"-3", -3},
      {"x", 0},
      {"", 0},
      {"- 5", 0},
      {"--5", 0},
      {"+12abc", 12},
      {" \t\n\v\f\r42", 42},
      {"00000000000000000000000000012", 12},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},
      {"4235699843", -59267453},
      {"4294967295", -1},
      {"4294967297", 1},
      {"-4294967295", 1},
      {"99999999999999", 276447231},
      {"-99999999999999", -276447231},
      {"9223372036854775807", -1},
      {"9223372036854775808", -1},  // saturated at 2^63 - 1
      {"18446744073709551617", -1},
      {"-9223372036854775807", 1},
      {"-9223372036854775808", 0},
      {"-9223372036854775809", 0},  // saturated at -2^63
  };
  // 4235699843 fits in 64 bits, and its low 32 bits read as a signed int give 4235699843 - 2^32 =
  // -59267453. The saturated 2^63 - 1 has all of its low 32 bits set, hence -1, and -2^63 has none
  // set, hence 0.
  for (const auto& c : cases) {
    EXPECT_EQ(parse_int(c.text), c.value) << c.text;
#ifdef __GLIBC__
    // The C standard leaves atoi undefined when the value does not fit, so the table is held
    // against the library only where it is glibc.
    EXPECT_EQ(std::atoi(c.text), c.value) << c.text;
#endif
  }
  // The length bounds the text: digits after it are not read.
  EXPECT_EQ(parse_int("4294967297", 9), 429496729);
}

// Unlike parse_int, this reader refuses a value that does not fit instead of wrapping it:
// 4294967298 would otherwise become the plausible reference 2.
TEST(ParseNumbers, ReferencesOutsideTheIntRangeAreOutOfRange) {
  const struct {
    const char* text;
    bool in_range;
    int value;
  } cases[] = {
      {"2147483647", true, 2147483647},  {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},          {"-2147483649", false, 0},
      {"4294967298", false, 0},          {"99999999999999999999", false, 0},
      {"-99999999999999999999", false, 0}, {"0", true, 0},
      {"-1", true, -1},                  {"7//3", true, 7},
      {"00000000000000000000012", true, 12}, {"x", true, 0},
      {"+5", true, 5},
  };
  for (const auto& c : cases) {
    // No case expects 12345, so a call that reports success without storing a value is caught,
    // also where the value should be 0.
    int v = 12345;
    EXPECT_EQ(parse_int_in_range(c.text, std::strlen(c.text), &v), c.in_range) << c.text;
    // After a refusal, what v holds is left open.
    if (c.in_range) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FormatNumbers, MatchPrintfOnEdgeValues) {
  for (double v : edge_values()) {
    EXPECT_EQ(ours(format_lf, v), c_format("%lf", v)) << v;
    EXPECT_EQ(ours(format_g, v), c_format("%g", v)) << v;
    EXPECT_EQ(ours(format_e12_7, v), c_format("%12.7e", v)) << v;
  }
}

TEST(FormatNumbers, MatchPrintfOnRandomValues) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 500000; i++) {
    double v;
    // Even turns take any 64 bits as a double, odd turns divide an integer by a power of two up to
    // 2^23. Such quotients can be exact ties: 1/128 = 0.0078125 lies midway between two
    // six-decimal numbers, and "%lf" gives the even 0.007812.
    if (i % 2 == 0) {
      uint64_t bits = rng();
      std::memcpy(&v, &bits, sizeof v);
    } else {
      // Values with few decimals, where "%lf" ties and carries happen.
      v = double(int64_t(rng() % 2000000001) - 1000000000) / double(1 << (rng() % 24));
    }
    ASSERT_EQ(ours(format_lf, v), c_format("%lf", v));
    ASSERT_EQ(ours(format_g, v), c_format("%g", v));
    ASSERT_EQ(ours(format_e12_7, v), c_format("%12.7e", v));
  }
}

TEST(FormatNumbers, Integers) {
  char buf[32];
  EXPECT_EQ(std::string(buf, format_int(buf, 0)), "0");
  // The smallest 32-bit int has no positive counterpart of that width, so its sign cannot be
  // dropped by negating it as an int.
  EXPECT_EQ(std::string(buf, format_int(buf, -2147483648LL)), "-2147483648");
}
