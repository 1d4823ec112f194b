#pragma once
// Reading and writing the data packet and the change packet (docs/packets.md) without a
// record set: the application server uses this to validate and apply what arrives from the
// wire and to build what it sends. Text values here are UTF-8, as in the JSON.
//
// Writing streams with RapidJSON; reading uses simdjson. Every reader validates the whole
// packet (shape, field list, types, sizes, text) before handing anything out, and throws
// EDatabaseError with a text that says what is wrong and where.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/errors.h"
#include "dataset/fieldtype.h"

namespace imq::dataset {

enum class PacketFieldType { String, Integer, Float };

// The packets' type of a record-set field's type: the one mapping between the two.
constexpr PacketFieldType packetFieldType(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
      return PacketFieldType::String;
    case TFieldType::ftInteger:
      return PacketFieldType::Integer;
    case TFieldType::ftFloat:
      return PacketFieldType::Float;
  }
  return PacketFieldType::String;
}

struct PacketField {
  std::string name;
  PacketFieldType type = PacketFieldType::String;
  int size = 0;  // bytes of code page 1252 text, for strings
  bool operator==(const PacketField&) const = default;
};

// One field value: null, UTF-8 text, integer or double.
using PacketValue = std::variant<std::monostate, std::string, int32_t, double>;
using PacketRow = std::vector<PacketValue>;

struct PacketChange {
  enum class Op { Insert, Modify, Delete };
  Op op = Op::Insert;
  PacketRow oldValues;  // Modify, Delete: every field as it was
  PacketRow newValues;  // Insert, Modify: every field as it is
};

struct DataPacket {
  std::vector<PacketField> fields;
  std::vector<PacketRow> rows;
};

struct ChangePacket {
  std::vector<PacketField> fields;
  std::vector<PacketChange> changes;
};

// A field list longer than this is refused: far more fields than any record set has.
inline constexpr std::size_t kMaxPacketFields = 1024;

// Parse and validate. A string longer than its field's size (counted in code page 1252 bytes),
// text that is not valid UTF-8 or not representable in 1252, a value of the wrong type, a row
// of the wrong length or an unknown op all fail.
DataPacket parseDataPacket(std::string_view json);
ChangePacket parseChangePacket(std::string_view json);
// The same; reads the text in place when the string's spare capacity covers the parser's
// padding (simdjson::SIMDJSON_PADDING bytes), instead of copying it first.
ChangePacket parseChangePacket(const std::string& json);
inline ChangePacket parseChangePacket(const char* json) {
  return parseChangePacket(std::string_view(json));
}

// Streaming writer of a data packet: fields first, then rows one by one.
class DataPacketWriter {
 public:
  explicit DataPacketWriter(const std::vector<PacketField>& fields);
  ~DataPacketWriter();
  void addRow(const PacketRow& row);  // values must match the fields
  std::string finish();               // the JSON text; the writer is spent afterwards

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

std::string writeChangePacket(const ChangePacket& packet);

}  // namespace imq::dataset
