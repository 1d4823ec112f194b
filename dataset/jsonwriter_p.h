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

#include "errors.h"
#include "packetcodec.h"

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
  void finish() { out_->resize(static_cast<size_t>(cur_ - out_->data())); }

 private:
  void grow(size_t count) {
    const size_t used = out_->empty() ? 0 : static_cast<size_t>(cur_ - out_->data());
    size_t size = out_->size() * 2;
    if (size < out_->capacity()) size = out_->capacity();  // what the caller reserved
    if (size < used + count + 256) size = used + count + 256;
    out_->resize(size);
    cur_ = out_->data() + used;
    end_ = out_->data() + size;
  }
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

// True when every byte is ASCII (text the writer can take as it is).
inline bool asciiOnly(std::string_view t) {
  uint64_t high = 0;
  size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, t.data() + i, 8);
    high |= w;
  }
  for (; i < t.size(); ++i) high |= static_cast<uint8_t>(t[i]);
  return (high & 0x8080808080808080ull) == 0;
}

using JsonWriter = rapidjson::Writer<StringOutput>;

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

// A double, always with a fraction or an exponent (1.0, 1e21). JSON has no NaN or infinity.
inline bool writeReal(JsonWriter& w, double v) {
  if (!std::isfinite(v)) return false;
  return w.Double(v);
}

}  // namespace imq::dataset::detail
