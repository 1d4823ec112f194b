#pragma once
// RapidJSON's streaming writer over a std::string, and the pieces of the packets that every
// writer shares (the field list, numbers).

#include <rapidjson/writer.h>

#include <cmath>
#include <string>
#include <vector>

#include "errors.h"
#include "packetcodec.h"

namespace imq::dataset::detail {

// Output stream writing straight into a string: no second buffer and no copy at the end.
struct StringOutput {
  using Ch = char;
  explicit StringOutput(std::string& s) : out(&s) {}
  void Put(char c) { out->push_back(c); }
  void Flush() {}
  std::string* out;
};
// Found by argument-dependent lookup from the writer: reserve once per value, not per byte.
inline void PutReserve(StringOutput& s, size_t count) {
  s.out->reserve(s.out->size() + count);
}
inline void PutUnsafe(StringOutput& s, char c) {
  s.out->push_back(c);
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
