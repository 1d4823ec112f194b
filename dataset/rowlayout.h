#pragma once
// The byte image of one row: a header byte (row flags and log state), the presence bits of the
// numeric fields, then the fields in declared order without padding. A text field is a length
// byte followed by its slot's bytes; the bytes past the length are always zero, so equal texts
// have equal images. A text of length 0 is null. Numbers are stored as their native bytes and
// read with memcpy.
//
// A text slot holds as many bytes as the longest text the record set has held in that field
// (up to the field's Size), not Size itself: the record set widens it, and converts every
// image, when a longer text is written. Row images stay small when the texts are shorter than
// their fields allow (a month of 2 bytes in a field of 4, a ticker code of 6 in 12).

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "dataset/fieldtype.h"
#include "dataset/smallcopy.h"

namespace imq::dataset {
class TField;
}

namespace imq::dataset::detail {

// Header byte 0, bits 0..2. The remaining bits of the header hold presence bits.
inline constexpr uint8_t kRowDeleted = 0x01;
inline constexpr uint8_t kLogMask = 0x06;
inline constexpr uint8_t kFlagMask = 0x07;
enum LogState : uint8_t {
  kLogNone = 0x00,
  kLogInserted = 0x02,  // inserted since the last merge
  kLogModified = 0x04,  // changed since the last merge; its old image is in the change log
  kLogDeleted = 0x06,   // deleted since the last merge
};

struct FieldSlot {
  TFieldType type;
  int size;         // bytes of the text slot (at most the field's Size); 4 or 8 for numbers
  uint32_t offset;  // text: the length byte; numbers: the value
  int presentBit;   // numbers: bit number of the presence bit in the header; text: -1
};

struct RowLayout {
  std::vector<FieldSlot> slots;
  uint32_t rowSize = 0;

  // Text slots of the fields' sizes, or of textWidths[field index] bytes when given.
  static RowLayout make(const std::vector<std::unique_ptr<TField>>& fields,
                        const std::vector<int>* textWidths = nullptr);
};

// Copies an image of layout from into one of layout to (same fields, other text slot sizes);
// every text must fit its slot in to.
void convertImage(const RowLayout& from, const RowLayout& to, const char* src, char* dst);

inline uint8_t logState(const char* row) {
  return static_cast<uint8_t>(row[0]) & kLogMask;
}
inline bool isDeleted(const char* row) {
  return (row[0] & kRowDeleted) != 0;
}
inline void setLogState(char* row, uint8_t state) {
  row[0] = static_cast<char>((static_cast<uint8_t>(row[0]) & ~kLogMask) | state);
}

inline bool isNull(const char* row, const FieldSlot& s) {
  if (s.presentBit < 0) return row[s.offset] == 0;
  return ((static_cast<uint8_t>(row[s.presentBit >> 3]) >> (s.presentBit & 7)) & 1) == 0;
}
inline void setPresent(char* row, const FieldSlot& s, bool present) {
  auto& b = reinterpret_cast<uint8_t&>(row[s.presentBit >> 3]);
  const uint8_t mask = static_cast<uint8_t>(1u << (s.presentBit & 7));
  b = present ? (b | mask) : (b & ~mask);
}

inline std::string_view textOf(const char* row, const FieldSlot& s) {
  return {row + s.offset + 1, static_cast<uint8_t>(row[s.offset])};
}
// Cuts the text to the field's size.
inline void setText(char* row, const FieldSlot& s, std::string_view v) {
  const size_t n = v.size() < static_cast<size_t>(s.size) ? v.size() : s.size;
  char* p = row + s.offset;
  if (s.size < 16) {  // the slot fits two words: build them and store them
    const uint64_t lo = n | (loadPrefix(v.data(), n < 7 ? n : 7) << 8);
    const uint64_t hi = n > 7 ? loadPrefix(v.data() + 7, n - 7) : 0;
    storeUpTo16(p, lo, hi, 1 + s.size);
    return;
  }
  p[0] = static_cast<char>(n);
  std::memcpy(p + 1, v.data(), n);
  std::memset(p + 1 + n, 0, s.size - n);
}

inline int32_t intOf(const char* row, const FieldSlot& s) {
  int32_t v;
  std::memcpy(&v, row + s.offset, sizeof v);
  return v;
}
inline double floatOf(const char* row, const FieldSlot& s) {
  double v;
  std::memcpy(&v, row + s.offset, sizeof v);
  return v;
}
inline void setInt(char* row, const FieldSlot& s, int32_t v) {
  std::memcpy(row + s.offset, &v, sizeof v);
  setPresent(row, s, true);
}
inline void setFloat(char* row, const FieldSlot& s, double v) {
  std::memcpy(row + s.offset, &v, sizeof v);
  setPresent(row, s, true);
}
inline void clearValue(char* row, const FieldSlot& s) {
  if (s.presentBit < 0) {
    std::memset(row + s.offset, 0, s.size + 1);
  } else {
    std::memset(row + s.offset, 0, s.size);
    setPresent(row, s, false);
  }
}

// Copies a row image over another, keeping the destination's flags and log state.
inline void copyValues(char* dst, const char* src, uint32_t rowSize) {
  const uint8_t flags = static_cast<uint8_t>(dst[0]) & kFlagMask;
  std::memcpy(dst, src, rowSize);
  dst[0] = static_cast<char>((static_cast<uint8_t>(src[0]) & ~kFlagMask) | flags);
}

}  // namespace imq::dataset::detail
