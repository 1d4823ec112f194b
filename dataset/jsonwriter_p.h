#pragma once
// RapidJSON's streaming writer over a std::string, and the pieces of the packets that every
// writer shares (the field list, numbers).

#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/packetcodec.h"
#include "dataset/smallcopy.h"
#include "base/errors.h"

namespace imq::dataset::detail {

// Output stream writing straight into a string: no second buffer and no copy at the end.
// The string is grown ahead and cut to what was written by finish().
class StringOutput {
 public:
  using Ch = char;
  explicit StringOutput(std::string& s) : out_(&s) { grow(256); }
  void Put(char c) {
    if (cur_ == end_) grow(1);
    *cur_++ = c;
  }
  void Flush() {}
  void reserve(size_t count) {
    if (static_cast<size_t>(end_ - cur_) < count) grow(count);
  }
  void putUnsafe(char c) { *cur_++ = c; }
  void putUnsafe(const char* p, size_t n) {  // room made by reserve()
    if (n <= 16) {  // short texts as two words: the buffer keeps 16 bytes past end_
      const uint64_t lo = loadPrefix(p, n < 8 ? n : 8);
      const uint64_t hi = n > 8 ? loadPrefix(p + 8, n - 8) : 0;
      std::memcpy(cur_, &lo, 8);
      std::memcpy(cur_ + 8, &hi, 8);
    } else {
      std::memcpy(cur_, p, n);
    }
    cur_ += n;
  }
  void finish() { out_->resize(static_cast<size_t>(cur_ - out_->data())); }

 private:
  void grow(size_t count) {
    const size_t used = out_->empty() ? 0 : static_cast<size_t>(cur_ - out_->data());
    size_t size = out_->size() * 2;                        // room beyond end_ included
    if (size < out_->capacity()) size = out_->capacity();  // what the caller reserved
    if (size < used + count + 256) size = used + count + 256;
    out_->resize(size + kSlack);
    cur_ = out_->data() + used;
    end_ = out_->data() + size;
  }
  static constexpr size_t kSlack = 16;
  std::string* out_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
};
// Found by argument-dependent lookup from the writer: room is made once per value, then the
// bytes go in without a check each.
inline void PutReserve(StringOutput& s, size_t count) {
  s.reserve(count);
}
inline void PutUnsafe(StringOutput& s, char c) {
  s.putUnsafe(c);
}

// Bytes of a word that JSON escapes: control characters, '"' and '\\'. The lowest flagged
// byte is exact; flags above it may be wrong.
inline uint64_t escapedBytes(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t slash = w ^ (kOnes * '\\');
  return (((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) | ((slash - kOnes) & ~slash)) &
         kHigh;
}

// The length of the start of [p, end) that needs no escape.
inline size_t unescapedRun(const char* p, const char* end) {
  const char* q = p;
  for (; end - q >= 8; q += 8) {
    uint64_t w;
    std::memcpy(&w, q, 8);
    if (const uint64_t m = escapedBytes(w))
      return static_cast<size_t>(q - p) + __builtin_ctzll(m) / 8;
  }
  while (q != end && static_cast<unsigned char>(*q) >= 0x20 && *q != '"' && *q != '\\') ++q;
  return static_cast<size_t>(q - p);
}

using JsonWriter = rapidjson::Writer<StringOutput>;

}  // namespace imq::dataset::detail

// The writer copies a string's characters that need no escape one call at a time. For this
// stream they go in one piece, up to the next character that the writer escapes (a control
// character, '"' or '\\'), as RapidJSON does itself for its StringBuffer; the escaping stays
// the writer's.
template <>
inline bool imq::dataset::detail::JsonWriter::ScanWriteUnescapedString(rapidjson::StringStream& is,
                                                                       size_t length) {
  const char* p = is.src_;
  const char* end = is.head_ + length;
  const size_t n = imq::dataset::detail::unescapedRun(p, end);
  os_->putUnsafe(p, n);  // WriteString made room for all of it
  is.src_ = p + n;
  return is.src_ != end;
}

namespace imq::dataset::detail {

inline const char* typeName(PacketFieldType t) {
  switch (t) {
    case PacketFieldType::String:
      return "string";
    case PacketFieldType::Integer:
      return "integer";
    case PacketFieldType::Float:
      return "float";
  }
  return "?";
}

// Names are UTF-8.
inline void writeFieldList(JsonWriter& w, const std::vector<PacketField>& fields) {
  w.StartArray();
  for (const PacketField& f : fields) {
    w.StartObject();
    w.Key("name");
    w.String(f.name.data(), static_cast<rapidjson::SizeType>(f.name.size()));
    w.Key("type");
    w.String(typeName(f.type));
    if (f.type == PacketFieldType::String) {
      w.Key("size");
      w.Int(f.size);
    }
    w.EndObject();
  }
  w.EndArray();
}

// A whole or half number below 10^15 in the writer's own form ("12214.0", "-3.5"): the digits
// of the whole part, then ".0" or ".5". The writer's shortest form of such a number is exactly
// that, and prices are whole numbers (mostly) and means of two of them (often): this skips
// the general digit generation. Zero (and its sign) is left to the writer. len: the bytes.
inline bool wholeOrHalfText(double v, char (&buf)[24], size_t& len) {
  const double twice = v * 2;
  if (!(twice > -2e15 && twice < 2e15) || v == 0) return false;
  const auto t = static_cast<int64_t>(twice);
  if (static_cast<double>(t) != twice) return false;
  uint64_t whole = static_cast<uint64_t>(t < 0 ? -t : t) / 2;
  const bool half = (t & 1) != 0;
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  char* p = buf;
  if (t < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  *p++ = '.';
  *p++ = half ? '5' : '0';
  len = static_cast<size_t>(p - buf);
  return true;
}

// A double, always with a fraction or an exponent (1.0, 1e21). JSON has no NaN or infinity.
inline bool writeReal(JsonWriter& w, double v) {
  if (!std::isfinite(v)) return false;
  char buf[24];
  size_t len;
  if (wholeOrHalfText(v, buf, len)) return w.RawValue(buf, len, rapidjson::kNumberType);
  return w.Double(v);
}

}  // namespace imq::dataset::detail
