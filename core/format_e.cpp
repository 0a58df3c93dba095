// printf's "%12.7e", byte for byte: std::to_chars with a precision is
// defined to print as printf does; the field is padded to 12 characters.
#include <charconv>
#include <cstring>

#include "inout.h"

char* format_e12_7(char* out, double v) {
  char tmp[FORMAT_ROOM];
  char* e = std::to_chars(tmp, tmp + FORMAT_ROOM, v, std::chars_format::scientific, 7).ptr;
  size_t n = size_t(e - tmp);
  while (n < 12) {  // only "inf" and "nan" are short enough to need padding
    *out++ = ' ';
    n++;
  }
  size_t len = size_t(e - tmp);
  std::memcpy(out, tmp, len);
  return out + len;
}
