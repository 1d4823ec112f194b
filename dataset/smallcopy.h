#pragma once
// Short texts moved as words, without a call into the C library: the record set moves texts
// of 4 to 12 bytes millions of times, and a memcpy call costs more than the copy.

#include <cstdint>
#include <cstring>
#include <string_view>

namespace imq::dataset::detail {

// Reads n <= 8 bytes at p, and no byte past them.
inline uint64_t loadUpTo8(const char* p, size_t n) {
  if (n >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return x;
  }
  if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, p, 4);
    std::memcpy(&b, p + n - 4, 4);
    return a | (uint64_t(b) << (8 * (n - 4)));
  }
  if (n == 0) return 0;
  const auto byte = [&](size_t i) { return uint64_t(static_cast<uint8_t>(p[i])) << (8 * i); };
  return byte(0) | byte(n / 2) | byte(n - 1);
}

// The n <= 8 bytes at p as a word, zero above them. While the word does not cross into the
// next page the whole word is read and the bytes past p + n masked off; they are never used.
__attribute__((no_sanitize("address"))) inline uint64_t loadPrefix(const char* p, size_t n) {
  if (n == 0) return 0;  // p may be null then
  if ((reinterpret_cast<uintptr_t>(p) & 4095) > 4096 - 8) return loadUpTo8(p, n);
  uint64_t x;
  std::memcpy(&x, p, 8);
  return n >= 8 ? x : x & ((uint64_t(1) << (8 * n)) - 1);
}

// Writes a slot of length <= 16 bytes from its bytes 0..7 (lo) and 8..15 (hi).
inline void storeUpTo16(char* p, uint64_t lo, uint64_t hi, size_t length) {
  if (length >= 8) {
    std::memcpy(p, &lo, 8);
    if (length > 8) {
      const unsigned shift = 8 * static_cast<unsigned>(length - 8);
      const uint64_t tail = shift == 64 ? hi : (lo >> shift) | (hi << (64 - shift));
      std::memcpy(p + length - 8, &tail, 8);
    }
  } else if (length >= 4) {
    const auto a = static_cast<uint32_t>(lo);
    const auto b = static_cast<uint32_t>(lo >> (8 * (length - 4)));
    std::memcpy(p, &a, 4);
    std::memcpy(p + length - 4, &b, 4);
  } else {
    for (size_t i = 0; i < length; ++i) p[i] = static_cast<char>(lo >> (8 * i));
  }
}

// True when every byte is ASCII (text that UTF-8 and code page 1252 spell alike).
inline bool asciiOnly(std::string_view t) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    high |= w;
  }
  high |= loadPrefix(t.data() + i, t.size() - i);
  return (high & 0x8080808080808080ull) == 0;
}

}  // namespace imq::dataset::detail
