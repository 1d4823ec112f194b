#pragma once
// Case folding and hashing of key words.

#include <array>
#include <cstdint>

namespace imq::dataset::detail {

// cp1252Upper as a table, so that folding a byte costs one load.
const std::array<uint8_t, 256>& upperTable();

// The final mix of a hash (MurmurHash3's fmix64), so that every input bit reaches every
// output bit: the table takes its bucket from the low bits and its tag from the high ones.
inline uint64_t mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace imq::dataset::detail
