// Number conversion exactly as strtod and glibc's atoi do it, with a fast
// path for the plain decimal numbers that mesh files hold.
//
// The fast path reads up to 19 significant digits into an integer m and a
// decimal exponent e; when m < 2^53 and |e| <= 22 both m and 10^|e| are exact
// doubles and one multiplication or division gives the correctly rounded
// value, as strtod does.  Everything else (more digits, larger exponents,
// hexadecimal, infinities, not-a-number) goes to strtod itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "text.h"

namespace {

const double POW10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                          1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// v with its sign bit set when `negative`, without a branch: the signs of a
// mesh's coordinates follow no pattern a branch predictor could learn.
inline double with_sign(double v, bool negative) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  bits |= uint64_t(negative) << 63;
  std::memcpy(&v, &bits, sizeof bits);
  return v;
}

const uint64_t POW10_INT[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Number of leading decimal digits among the 8 bytes at p (0 to 8) and, in
// *digits, their value.  Every byte that is not a digit sets its high bit in
// `other`; a borrow or carry only runs from such a byte into later ones, so
// the first of them is found exactly.
int eight_digits(const char* p, uint64_t* digits) {
  uint64_t chunk;
  std::memcpy(&chunk, p, 8);
  uint64_t other = ((chunk + 0x4646464646464646ull) | (chunk - 0x3030303030303030ull)) & 0x8080808080808080ull;
  int n = other ? __builtin_ctzll(other) / 8 : 8;
  *digits = 0;
  if (n == 0) return 0;
  // The n digits, as the last n of an eight-digit string padded with zeros.
  uint64_t v = chunk - 0x3030303030303030ull;
  v = n == 8 ? v : (v << (8 * (8 - n)));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  *digits = v;
  return n;
}

double strtod_of(const char* text, size_t length, const char** stop) {
  // strtod skips white space and then stops at the next white space or NUL,
  // so only the text up to there is copied (not the rest of a read buffer).
  size_t token = 0;
  while (token < length && is_space(static_cast<unsigned char>(text[token]))) token++;
  while (token < length && text[token] != '\0' && !is_space(static_cast<unsigned char>(text[token]))) token++;
  length = token;
  char small[64];
  char* end = nullptr;
  double v;
  if (length < sizeof small) {
    std::memcpy(small, text, length);
    small[length] = '\0';
    v = std::strtod(small, &end);
    *stop = text + (end - small);
  } else {
    std::string copy(text, length);
    v = std::strtod(copy.c_str(), &end);
    *stop = text + (end - copy.c_str());
  }
  return v;
}

}  // namespace

double parse_double_prefix(const char* text, const char* end, const char** stop) {
  size_t length = size_t(end - text);
  const char* p = text;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  if (p < end && !is_digit(*p) && *p != '.') {
    // "inf", "nan" and anything else strtod may know about.
    return strtod_of(text, length, stop);
  }
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return strtod_of(text, length, stop);

  // The form "%lf" prints for values below ten, "d.dddddd", the most common
  // number of the suite's own files: the same m / 10^6 as the general path
  // below, without its loops.
  if (end - p >= 9 && is_digit(p[0]) && p[1] == '.' && is_digit(p[2]) && is_digit(p[3]) && is_digit(p[4]) &&
      is_digit(p[5]) && is_digit(p[6]) && is_digit(p[7]) && !is_digit(p[8]) && p[8] != 'e' && p[8] != 'E') {
    uint64_t m = uint64_t(p[0] - '0') * 1000000 + uint64_t(p[2] - '0') * 100000 + uint64_t(p[3] - '0') * 10000 +
                 uint64_t(p[4] - '0') * 1000 + uint64_t(p[5] - '0') * 100 + uint64_t(p[6] - '0') * 10 +
                 uint64_t(p[7] - '0');
    *stop = p + 8;
    return with_sign(static_cast<double>(m) / 1e6, negative);
  }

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
    // Eight digits at a time while they fit.
    while (end - p >= 8 && digits <= 11) {
      uint64_t chunk_value;
      int n = eight_digits(p, &chunk_value);
      m = m * POW10_INT[n] + chunk_value;
      digits += n;
      exp10 -= n;
      p += n;
      any = any || n > 0;
      if (n < 8) break;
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
  if (!any) {
    *stop = text;
    return 0.0;
  }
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
      p = q;
    }
  }
  *stop = p;
  if (m == 0) return with_sign(0.0, negative);
  if (dropped || m > (uint64_t(1) << 53) || exp10 < -22 || exp10 > 22) return strtod_of(text, length, stop);
  double v = static_cast<double>(m);
  v = exp10 >= 0 ? v * POW10[exp10] : v / POW10[-exp10];
  return with_sign(v, negative);
}

double parse_double(const char* text, size_t length) {
  const char* stop;
  return parse_double_prefix(text, text + length, &stop);
}

double parse_double(const char* text) { return parse_double(text, std::strlen(text)); }

namespace {

// strtol's value (base 10) of the token's leading integer: the digits
// saturate at 2^63 - 1 (-2^63 when negative); 0 when there is none.
int64_t leading_long(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  while (p < end && is_space(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  // Eighteen digits stay below 10^18 < 2^63; only longer runs can reach
  // the limit.
  uint64_t v = 0;
  const char* fast_end = end - p > 18 ? p + 18 : end;
  while (p < fast_end && is_digit(*p)) v = v * 10 + uint64_t(*p++ - '0');
  const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  for (; p < end && is_digit(*p); p++) {
    uint64_t d = uint64_t(*p - '0');
    if (v > (limit - d) / 10) {
      v = limit;
      break;
    }
    v = v * 10 + d;
  }
  if (negative) v = uint64_t(0) - v;
  return static_cast<int64_t>(v);
}

}  // namespace

int parse_int(const char* text, size_t length) {
  // atoi keeps the low 32 bits of strtol's long.
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(leading_long(text, length))));
}

bool parse_int_in_range(const char* text, size_t length, int* value) {
  int64_t v = leading_long(text, length);
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

int parse_int(const char* text) { return parse_int(text, std::strlen(text)); }
