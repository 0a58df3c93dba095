// Number conversion exactly as strtod and atoi do it, with a fast path for
// the plain decimal numbers that mesh files hold.
//
// The fast path reads up to 19 significant digits into an integer m and a
// decimal exponent e; when m < 2^53 and |e| <= 22 both m and 10^|e| are exact
// doubles and one multiplication or division gives the correctly rounded
// value, as strtod does.  Everything else (more digits, larger exponents,
// hexadecimal, infinities, not-a-number) goes to strtod itself.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "inout.h"

namespace {

const double POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

double strtod_of(const char* text, size_t length) {
  char small[64];
  if (length < sizeof small) {
    std::memcpy(small, text, length);
    small[length] = '\0';
    return std::strtod(small, nullptr);
  }
  std::string copy(text, length);
  return std::strtod(copy.c_str(), nullptr);
}

}  // namespace

double parse_double(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  if (p < end && !is_digit(*p) && *p != '.') {
    // "inf", "nan" and anything else strtod may know about.
    return strtod_of(text, length);
  }
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return strtod_of(text, length);

  uint64_t m = 0;
  int digits = 0;    // significant digits kept in m
  long exp10 = 0;    // value = m * 10^exp10
  bool any = false;  // at least one digit seen
  bool dropped = false;
  while (p < end && *p == '0') {
    p++;
    any = true;
  }
  while (p < end && is_digit(*p)) {
    if (digits < 19) {
      m = m * 10 + uint64_t(*p - '0');
      digits++;
    } else {
      exp10++;
      if (*p != '0') dropped = true;
    }
    p++;
    any = true;
  }
  if (p < end && *p == '.') {
    p++;
    if (digits == 0) {
      while (p < end && *p == '0') {
        p++;
        exp10--;
        any = true;
      }
    }
    while (p < end && is_digit(*p)) {
      if (digits < 19) {
        m = m * 10 + uint64_t(*p - '0');
        digits++;
        exp10--;
      } else if (*p != '0') {
        dropped = true;
      }
      p++;
      any = true;
    }
  }
  if (!any) return 0.0;
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool eneg = false;
    if (q < end && (*q == '+' || *q == '-')) {
      eneg = *q == '-';
      q++;
    }
    if (q < end && is_digit(*q)) {
      long e = 0;
      while (q < end && is_digit(*q)) {
        if (e < 100000) e = e * 10 + (*q - '0');
        q++;
      }
      exp10 += eneg ? -e : e;
    }
  }
  if (m == 0) return negative ? -0.0 : 0.0;
  if (dropped || m > (uint64_t(1) << 53) || exp10 < -22 || exp10 > 22) return strtod_of(text, length);
  double v = static_cast<double>(m);
  v = exp10 >= 0 ? v * POW10[exp10] : v / POW10[-exp10];
  return negative ? -v : v;
}

double parse_double(const char* text) { return parse_double(text, std::strlen(text)); }

int parse_int(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  while (p < end && is_space(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  long long v = 0;
  while (p < end && is_digit(*p)) {
    if (v <= (long long)INT_MAX + 1) v = v * 10 + (*p - '0');
    p++;
  }
  if (negative) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int parse_int(const char* text) { return parse_int(text, std::strlen(text)); }
