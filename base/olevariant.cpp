/*
 * Reads values out of the variant by kind. Each accessor asks for a pointer to the type it wants
 * and, when that is null, throws through one shared helper. Integer to double is the only
 * conversion made.
 */
#include "base/olevariant.h"

#include "base/errors.h"

namespace imq {

namespace {
// The kind is the index of the alternative held, so the enumerators and the types in the
// std::variant must keep the same order.
const char* kindName(OleVariant::Kind k) {
  switch (k) {
    case OleVariant::Kind::Null: return "null";
    case OleVariant::Kind::Bool: return "boolean";
    case OleVariant::Kind::Int: return "integer";
    case OleVariant::Kind::Double: return "double";
    case OleVariant::Kind::Text: return "text";
    case OleVariant::Kind::Array: return "array";
    case OleVariant::Kind::Packet: return "packet";
  }
  return "?";
}

// Being noreturn, it lets the accessors end without a return value. Calling toInt() on an array of
// three says "variant holds array[3], not integer".
[[noreturn]] void wrongKind(const OleVariant& v, const char* wanted) {
  throw EVariantError(std::string("variant holds ") + v.describe() + ", not " + wanted);
}
}  // namespace

bool OleVariant::toBool() const {
  if (auto* b = std::get_if<bool>(&v_)) return *b;
  wrongKind(*this, "boolean");
}

int64_t OleVariant::toInt() const {
  if (auto* i = std::get_if<int64_t>(&v_)) return *i;
  wrongKind(*this, "integer");
}

double OleVariant::toDouble() const {
  if (auto* d = std::get_if<double>(&v_)) return *d;
  // Integers beyond 2^53 in size can lose their last digits here.
  if (auto* i = std::get_if<int64_t>(&v_)) return static_cast<double>(*i);
  wrongKind(*this, "double");
}

const std::string& OleVariant::toText() const {
  if (auto* s = std::get_if<std::string>(&v_)) return *s;
  wrongKind(*this, "text");
}

const std::vector<OleVariant>& OleVariant::toArray() const {
  if (auto* a = std::get_if<std::vector<OleVariant>>(&v_)) return *a;
  wrongKind(*this, "array");
}

std::vector<OleVariant>& OleVariant::toArray() {
  if (auto* a = std::get_if<std::vector<OleVariant>>(&v_)) return *a;
  wrongKind(*this, "array");
}

const std::string& OleVariant::packetJson() const {
  if (auto* p = std::get_if<PacketText>(&v_)) return p->json;
  wrongKind(*this, "packet");
}

std::string OleVariant::describe() const {
  if (auto* a = std::get_if<std::vector<OleVariant>>(&v_))
    return "array[" + std::to_string(a->size()) + "]";
  return kindName(kind());
}

}  // namespace imq
