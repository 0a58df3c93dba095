// Private to the binary formats (STL, PLY): numbers stored as little- or
// big-endian bytes, whatever the byte order of the host, so that the files
// are the same on every host.
#ifndef TARVO_BYTE_ORDER_H
#define TARVO_BYTE_ORDER_H

#include <cstdint>
#include <cstring>

constexpr bool HOST_IS_BIG_ENDIAN = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// The number at p, stored big-endian when `big` is set, else little-endian.
inline uint16_t load_u16(const unsigned char* p, bool big) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return big != HOST_IS_BIG_ENDIAN ? __builtin_bswap16(v) : v;
}

inline uint32_t load_u32(const unsigned char* p, bool big) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return big != HOST_IS_BIG_ENDIAN ? __builtin_bswap32(v) : v;
}

inline uint64_t load_u64(const unsigned char* p, bool big) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return big != HOST_IS_BIG_ENDIAN ? __builtin_bswap64(v) : v;
}

inline float load_f32(const unsigned char* p, bool big) {
  uint32_t u = load_u32(p, big);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline double load_f64(const unsigned char* p, bool big) {
  uint64_t u = load_u64(p, big);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

// Little-endian stores; each returns the byte after the number.
inline unsigned char* store_u32_le(unsigned char* p, uint32_t v) {
  if (HOST_IS_BIG_ENDIAN) v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}

inline unsigned char* store_f32_le(unsigned char* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return store_u32_le(p, u);
}

inline unsigned char* store_f64_le(unsigned char* p, double d) {
  uint64_t u;
  std::memcpy(&u, &d, sizeof u);
  if (HOST_IS_BIG_ENDIAN) u = __builtin_bswap64(u);
  std::memcpy(p, &u, sizeof u);
  return p + sizeof u;
}

#endif
