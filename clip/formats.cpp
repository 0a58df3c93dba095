// The input format from the file name, the output format from the key.
#include <cstring>

#include "trimutil.h"

int input_format_of(const char* name) {
  size_t n = std::strlen(name);
  if (n < 3) return FORMAT_NONE;
  const char* ext = name + n - 3;
  if (std::strcmp(ext, "raw") == 0) return FORMAT_RAW;
  if (ext[0] == 't') return FORMAT_TIN;
  if (ext[0] == 'r') return FORMAT_RAD;
  return FORMAT_NONE;
}

int output_format_of(const char* key) {
  if (std::strncmp(key, "raw", 3) == 0) return FORMAT_RAW;
  if (std::strncmp(key, "tin", 3) == 0) return FORMAT_TIN;
  if (std::strncmp(key, "rad", 3) == 0) return FORMAT_RAD;
  return FORMAT_NONE;
}
