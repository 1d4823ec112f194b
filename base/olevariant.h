#pragma once
// The variant value that crosses every boundary between the module, the host and the
// application server: null, boolean, integer, double, text, array, and a packet.
//
// Text holds the module's own bytes (code page 1252); the wire converts it to UTF-8.
// A packet holds an already encoded JSON document (UTF-8) and is passed around as that text,
// never rebuilt as a tree of variants.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace imq {

class OleVariant {
 public:
  enum class Kind { Null, Bool, Int, Double, Text, Array, Packet };

  struct PacketText {
    std::string json;  // UTF-8 JSON text of a data or change packet
    bool operator==(const PacketText&) const = default;
  };

  OleVariant() = default;
  OleVariant(std::nullptr_t) {}
  OleVariant(bool b) : v_(b) {}
  OleVariant(int i) : v_(static_cast<int64_t>(i)) {}
  OleVariant(int64_t i) : v_(i) {}
  OleVariant(double d) : v_(d) {}
  OleVariant(const char* s) : v_(std::string(s)) {}
  OleVariant(std::string s) : v_(std::move(s)) {}
  OleVariant(std::string_view s) : v_(std::string(s)) {}
  OleVariant(std::vector<OleVariant> a) : v_(std::move(a)) {}
  OleVariant(PacketText p) : v_(std::move(p)) {}

  static OleVariant packet(std::string json) { return OleVariant(PacketText{std::move(json)}); }
  static OleVariant array(std::vector<OleVariant> items) { return OleVariant(std::move(items)); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isPacket() const { return kind() == Kind::Packet; }

  // Accessors throw EVariantError when the value is of another kind.
  bool toBool() const;
  int64_t toInt() const;
  double toDouble() const;  // an integer converts too
  const std::string& toText() const;
  const std::vector<OleVariant>& toArray() const;
  std::vector<OleVariant>& toArray();
  const std::string& packetJson() const;

  // A short description for error texts and logs ("text", "array[3]", ...).
  std::string describe() const;

  bool operator==(const OleVariant&) const = default;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, std::vector<OleVariant>,
               PacketText>
      v_;
};

// Shorthand for the array form used in calls: VarArrayOf({a, b, c}).
inline OleVariant VarArrayOf(std::vector<OleVariant> items) {
  return OleVariant::array(std::move(items));
}

}  // namespace imq
