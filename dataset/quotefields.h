#pragma once
// The ten fields of a quote row (the record set cdsImportacao, the packets, the server's table),
// declared once. The record set declares its fields from this table, the server checks the
// packets' field lists against it and both stores make their schema from it.
//
// Header only, on the record set's field types alone, so that the module and the server can both
// use it.

#include <array>
#include <cstddef>
#include <string_view>

#include "dataset/fieldtype.h"

namespace imq::dataset {

struct QuoteField {
  std::string_view name;
  TFieldType type;  // ftString or ftFloat
  int size;         // bytes of code page 1252 text; 0 for numbers
  int keyPosition;  // place in the stored key (year, month, day, ticker), or kNotInKey
  bool caseless;    // the key compares its ASCII letters without regard to case
};

inline constexpr int kNotInKey = -1;
inline constexpr std::size_t kQuoteFieldCount = 10;
inline constexpr std::size_t kQuoteKeySize = 4;

// In cdsImportacao's declared order. Prices are unscaled, as the file's digits spell them.
inline constexpr std::array<QuoteField, kQuoteFieldCount> kQuoteFields = {{
    {"CDNEGOPAPEL", TFieldType::ftString, 12, 3, true},          // ticker code
    {"NMEMIPAPEL", TFieldType::ftString, 12, kNotInKey, false},  // issuer's short name
    {"ANETLBOV", TFieldType::ftString, 4, 0, false},             // year, four digits
    {"MEETLBOV", TFieldType::ftString, 4, 1, false},             // month, two digits
    {"DIETLBOV", TFieldType::ftString, 4, 2, false},             // day, two digits
    {"BIETLBOV", TFieldType::ftString, 6, kNotInKey, false},     // bimester label
    {"SEETLBOV", TFieldType::ftString, 6, kNotInKey, false},     // semester label
    {"TRETLBOV", TFieldType::ftString, 6, kNotInKey, false},     // trimester label
    {"VRMEDPAPEL", TFieldType::ftFloat, 0, kNotInKey, false},    // average price of the day
    {"VRULTPAPEL", TFieldType::ftFloat, 0, kNotInKey, false},    // last price of the day
}};

// The order of the stored table's columns, as indices into kQuoteFields: the key's fields in key
// order (the date first, so that rows arriving day by day come in key order and "from this date
// on" is a range of the key), then the others in declared order.
constexpr std::array<std::size_t, kQuoteFieldCount> storedFieldOrder() {
  std::array<std::size_t, kQuoteFieldCount> order{};
  std::size_t next = 0;
  for (std::size_t k = 0; k < kQuoteKeySize; ++k)
    for (std::size_t f = 0; f < kQuoteFieldCount; ++f)
      if (kQuoteFields[f].keyPosition == static_cast<int>(k)) order[next++] = f;
  for (std::size_t f = 0; f < kQuoteFieldCount; ++f)
    if (kQuoteFields[f].keyPosition == kNotInKey) order[next++] = f;
  return order;
}

// The index in kQuoteFields of the field named name, or kQuoteFieldCount.
constexpr std::size_t quoteFieldIndex(std::string_view name) {
  for (std::size_t f = 0; f < kQuoteFieldCount; ++f)
    if (kQuoteFields[f].name == name) return f;
  return kQuoteFieldCount;
}

namespace detail {
constexpr bool keyIsWhole() {
  std::array<int, kQuoteKeySize> seen{};
  for (const auto& field : kQuoteFields)
    if (field.keyPosition != kNotInKey) {
      if (field.keyPosition < 0 || field.keyPosition >= static_cast<int>(kQuoteKeySize))
        return false;
      ++seen[static_cast<std::size_t>(field.keyPosition)];
    }
  for (int n : seen)
    if (n != 1) return false;
  return true;
}
}  // namespace detail
static_assert(detail::keyIsWhole(), "every key position is held by exactly one field");

}  // namespace imq::dataset
