// Fuzzing harness of the number conversions that every reader and writer
// uses, against the C library they must match byte for byte:
//   parse_double_prefix  strtod (value bits and where the number ends)
//   parse_int            atoi (strtol's value cut to its low 32 bits)
//   parse_int_in_range   strtol's value, when it lies in the range of int
//   format_lf, format_g, format_e12_7, format_int
//                        snprintf "%lf", "%g", "%12.7e", "%lld"
// The text is the input up to its first NUL; the numbers formatted are the
// value parsed from it and the input's first eight bytes taken as a double
// and as an integer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "harness.h"
#include "inout.h"

namespace {

[[noreturn]] void mismatch(const char* what, const std::string& ours, const std::string& libc) {
  std::fprintf(stderr, "%s: ours \"%s\", the C library's \"%s\"\n", what, ours.c_str(), libc.c_str());
  std::abort();
}

std::string bits_of(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  char s[32];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(b));
  return s;
}

void check_format(double v) {
  char ours[FORMAT_ROOM];
  char libc[FORMAT_ROOM];
  char* end = format_lf(ours, v);
  std::snprintf(libc, sizeof libc, "%lf", v);
  if (std::string(ours, end) != libc) mismatch("format_lf", std::string(ours, end), libc);
  end = format_g(ours, v);
  std::snprintf(libc, sizeof libc, "%g", v);
  if (std::string(ours, end) != libc) mismatch("format_g", std::string(ours, end), libc);
  end = format_e12_7(ours, v);
  std::snprintf(libc, sizeof libc, "%12.7e", v);
  if (std::string(ours, end) != libc) mismatch("format_e12_7", std::string(ours, end), libc);
}

void check_format_int(long long v) {
  char ours[FORMAT_ROOM];
  char libc[FORMAT_ROOM];
  char* end = format_int(ours, v);
  std::snprintf(libc, sizeof libc, "%lld", v);
  if (std::string(ours, end) != libc) mismatch("format_int", std::string(ours, end), libc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t length = 0;
  while (length < size && data[length] != 0) length++;
  // The text in an allocation of its own size (no terminating NUL), so that
  // reading past its end is caught.
  std::unique_ptr<char[]> exact(new char[length ? length : 1]);
  std::memcpy(exact.get(), data, length);
  std::string text(reinterpret_cast<const char*>(data), length);

  const char* stop;
  double ours = parse_double_prefix(exact.get(), exact.get() + length, &stop);
  char* libc_stop;
  double libc = std::strtod(text.c_str(), &libc_stop);
  if (bits_of(ours) != bits_of(libc) || stop - exact.get() != libc_stop - text.c_str()) {
    mismatch(("parse_double_prefix of \"" + text + "\"").c_str(),
             bits_of(ours) + " ending at " + std::to_string(stop - exact.get()),
             bits_of(libc) + " ending at " + std::to_string(libc_stop - text.c_str()));
  }

  int expected = std::atoi(text.c_str());
  int got = parse_int(exact.get(), length);
  if (got != expected) {
    mismatch(("parse_int of \"" + text + "\"").c_str(), std::to_string(got), std::to_string(expected));
  }

  long full = std::strtol(text.c_str(), nullptr, 10);
  int in_range = 0;
  bool fits = parse_int_in_range(exact.get(), length, &in_range);
  if (fits != (full >= INT32_MIN && full <= INT32_MAX) || (fits && in_range != full)) {
    mismatch(("parse_int_in_range of \"" + text + "\"").c_str(), fits ? std::to_string(in_range) : "out of range",
             std::to_string(full));
  }

  check_format(ours);
  if (size >= 8) {
    double v;
    long long n;
    std::memcpy(&v, data, 8);
    std::memcpy(&n, data, 8);
    check_format(v);
    check_format_int(n);
  }
  return 0;
}
