// Copies, compares and searches of short byte runs.  Names, words and most
// pieces of a call are a few bytes long, where a library call costs more
// than the bytes: two overlapping word moves cover any length from one word
// to two, with no loop and no access past either end, and a search looks at
// a word of eight bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// Copies len <= 16 bytes.
inline void copy_short(char* d, const char* s, size_t len) {
  if (len >= 8) {
    uint64_t head, tail;
    memcpy(&head, s, 8);
    memcpy(&tail, s + len - 8, 8);
    memcpy(d, &head, 8);
    memcpy(d + len - 8, &tail, 8);
  } else if (len >= 4) {
    uint32_t head, tail;
    memcpy(&head, s, 4);
    memcpy(&tail, s + len - 4, 4);
    memcpy(d, &head, 4);
    memcpy(d + len - 4, &tail, 4);
  } else if (len >= 2) {
    uint16_t head, tail;
    memcpy(&head, s, 2);
    memcpy(&tail, s + len - 2, 2);
    memcpy(d, &head, 2);
    memcpy(d + len - 2, &tail, 2);
  } else if (len == 1) {
    d[0] = s[0];
  }
}

/// Whether a[0..n) equals b[0..n), n <= 16.
inline bool same_short_bytes(const void* a, const void* b, size_t n) {
  const char* x = static_cast<const char*>(a);
  const char* y = static_cast<const char*>(b);
  if (n >= 8) {
    uint64_t x0, y0, x1, y1;
    memcpy(&x0, x, 8);
    memcpy(&y0, y, 8);
    memcpy(&x1, x + n - 8, 8);
    memcpy(&y1, y + n - 8, 8);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (n >= 4) {
    uint32_t x0, y0, x1, y1;
    memcpy(&x0, x, 4);
    memcpy(&y0, y, 4);
    memcpy(&x1, x + n - 4, 4);
    memcpy(&y1, y + n - 4, 4);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  if (n >= 2) {
    uint16_t x0, y0, x1, y1;
    memcpy(&x0, x, 2);
    memcpy(&y0, y, 2);
    memcpy(&x1, x + n - 2, 2);
    memcpy(&y1, y + n - 2, 2);
    return ((x0 ^ y0) | (x1 ^ y1)) == 0;
  }
  return n == 0 || x[0] == y[0];
}

/// Whether a[0..n) equals b[0..n): up to 16 bytes in line, longer runs by
/// the library.
inline bool same_bytes(const void* a, const void* b, size_t n) {
  return n <= 16 ? same_short_bytes(a, b, n) : memcmp(a, b, n) == 0;
}

/// Bits at the bytes of x equal to b (the top bit of each such byte).  A
/// bit may be set above a true match (the borrow of the subtraction), never
/// below one: the lowest bit set marks the first match.
inline uint64_t matching_bytes(uint64_t x, unsigned char b) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  uint64_t y = x ^ (kOnes * b);
  return (y - kOnes) & ~y & (kOnes << 7);
}

/// The top bit of exactly the bytes of x equal to b.
inline uint64_t exact_matching_bytes(uint64_t x, unsigned char b) {
  constexpr uint64_t kLow = 0x7f7f7f7f7f7f7f7fu;
  uint64_t y = x ^ (0x0101010101010101u * b);
  // A byte's top bit is set in t when the byte is not zero.
  uint64_t t = ((y & kLow) + kLow) | y;
  return ~t & ~kLow;
}

/// The number of newlines among the first n of the eight bytes at p.
inline unsigned count_newlines(const unsigned char* p, size_t n = 8) {
  uint64_t x;
  memcpy(&x, p, 8);
  uint64_t m = exact_matching_bytes(x, '\n');
  if (n < 8) m &= (uint64_t{1} << (8 * n)) - 1;
  return static_cast<unsigned>(((m >> 7) * 0x0101010101010101u) >> 56);
}

/// The number of newlines in p[0..len), of any length (by the library's
/// search, which pays for long runs).
inline size_t count_newlines_in(const void* p, size_t len) {
  size_t newlines = 0;
  const char* q = static_cast<const char*>(p);
  const char* end = q + len;
  while ((q = static_cast<const char*>(memchr(q, '\n', static_cast<size_t>(end - q))))) {
    newlines++;
    q++;
  }
  return newlines;
}

/// The first byte of [p, end) that is c or NUL, else end.
inline const char* find_byte_or_nul(const char* p, const char* end, char c) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  const unsigned char b = static_cast<unsigned char>(c);
  while (end - p >= 8) {
    uint64_t x;
    memcpy(&x, p, 8);
    if (uint64_t m = matching_bytes(x, b) | matching_bytes(x, 0))
      return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
#endif
  while (p != end && *p != c && *p != '\0') p++;
  return p;
}
