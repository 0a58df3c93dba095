// Private to the binary formats (STL, PLY): numbers stored as little- or
// big-endian bytes, loaded and stored byte by byte so that the files are the
// same on every host.
#ifndef TARVO_BYTE_ORDER_H
#define TARVO_BYTE_ORDER_H

#include <cstdint>
#include <cstring>

// The n-byte unsigned integer at p (n = 1, 2, 4 or 8), little-endian or,
// with `big`, big-endian.
inline uint64_t load_unsigned(const unsigned char* p, int n, bool big) {
  uint64_t v = 0;
  if (big) {
    for (int i = 0; i < n; i++) v = v << 8 | p[i];
  } else {
    for (int i = n - 1; i >= 0; i--) v = v << 8 | p[i];
  }
  return v;
}

inline uint32_t load_u32_le(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline float load_float_le(const unsigned char* p) {
  uint32_t u = load_u32_le(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline unsigned char* store_u32_le(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
  return p + 4;
}

inline unsigned char* store_float_le(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return store_u32_le(p, u);
}

inline unsigned char* store_double_le(unsigned char* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(u >> (8 * i));
  return p + 8;
}

#endif
