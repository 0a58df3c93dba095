// printf's "%g", byte for byte: std::to_chars with a precision is defined to
// print as printf does.
#include <charconv>

#include "inout.h"

char* format_g(char* out, double v) {
  return std::to_chars(out, out + FORMAT_ROOM, v, std::chars_format::general, 6).ptr;
}
