#pragma once
// Copies of a few bytes without a call into the C library: the record set moves short texts
// (4 to 12 bytes) millions of times, and a memcpy call costs more than the copy.

#include <cstdint>
#include <cstring>

namespace imq::dataset::detail {

// Copies n bytes, n <= 16; reads and writes exactly [0, n).
inline void copyUpTo16(char* dst, const char* src, size_t n) {
  if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, src, 8);
    std::memcpy(&b, src + n - 8, 8);
    std::memcpy(dst, &a, 8);
    std::memcpy(dst + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, src, 4);
    std::memcpy(&b, src + n - 4, 4);
    std::memcpy(dst, &a, 4);
    std::memcpy(dst + n - 4, &b, 4);
  } else if (n > 0) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// Zeroes n bytes, n <= 16.
inline void zeroUpTo16(char* dst, size_t n) {
  const uint64_t z = 0;
  if (n >= 8) {
    std::memcpy(dst, &z, 8);
    std::memcpy(dst + n - 8, &z, 8);
  } else if (n >= 4) {
    std::memcpy(dst, &z, 4);
    std::memcpy(dst + n - 4, &z, 4);
  } else if (n > 0) {
    dst[0] = 0;
    dst[n / 2] = 0;
    dst[n - 1] = 0;
  }
}

// Writes n bytes of src into the size bytes at dst and zeroes the rest; n <= size.
inline void putPadded(char* dst, const char* src, size_t n, size_t size) {
  if (size <= 16) {
    zeroUpTo16(dst, size);
    copyUpTo16(dst, src, n);
  } else {
    std::memcpy(dst, src, n);
    std::memset(dst + n, 0, size - n);
  }
}

}  // namespace imq::dataset::detail
