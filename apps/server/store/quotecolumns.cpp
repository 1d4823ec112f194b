/*
 * Ties the table's column order to the field order of packets, matching the two by name through
 * columnNamed(). The order of quoteFields() is fixed, so its mapping is worked out once and kept;
 * a change packet brings its own field list, so a ColumnMap is built from that list and throws
 * StoreError at the first field that does not fit.
 */
#include "apps/server/store/quotecolumns.h"

#include <variant>

#include "apps/server/store/quotestore.h"

namespace imq::store::detail {

namespace {

// The match is exact, letter case included; -1 stands for an unknown name and must not reach an
// array index.
int columnNamed(std::string_view name) {
  for (int c = 0; c < kColumnCount; ++c)
    if (name == fieldOfColumn(c).name) return c;
  return -1;
}

}  // namespace

const char* columnName(int column) {
  // The table's names are literals, so their views end in NUL.
  return fieldOfColumn(column).name.data();
}

std::string columnList() {
  std::string list;
  for (int c = 0; c < kColumnCount; ++c) {
    if (c) list += ", ";
    list += columnName(c);
  }
  return list;
}

const std::array<int, kColumnCount>& columnOfQuoteField() {
  // Built on the first call only. The first quote field, CDNEGOPAPEL, is table column 3 (kTicker),
  // so columns[0] is 3.
  static const std::array<int, kColumnCount> columns = [] {
    std::array<int, kColumnCount> result{};
    const auto& fields = quoteFields();
    for (std::size_t i = 0; i < fields.size(); ++i) result[i] = columnNamed(fields[i].name);
    return result;
  }();
  return columns;
}

std::string quoteFieldList() {
  std::string list;
  for (int column : columnOfQuoteField()) {
    if (!list.empty()) list += ", ";
    list += columnName(column);
  }
  return list;
}

ColumnMap::ColumnMap(const std::vector<dataset::PacketField>& fields) : fieldCount_(fields.size()) {
  std::array<bool, kColumnCount> seen{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& field = fields[i];
    const int column = columnNamed(field.name);
    // This test has to come before seen[column], which -1 would index out of bounds.
    if (column < 0)
      throw StoreError("the change packet's field " + field.name + " is not a field of a quote");
    if (seen[column])
      throw StoreError("the change packet carries the field " + field.name + " twice");
    const auto wanted = dataset::packetFieldType(fieldOfColumn(column).type);
    if (field.type != wanted)
      throw StoreError("the change packet's field " + field.name + " should be " +
                       (wanted == dataset::PacketFieldType::String ? "a string" : "a float"));
    seen[column] = true;
    index_[column] = i;
  }
  // Unknown and repeated names are refused above, so a list that passes here has exactly
  // kColumnCount fields and index_ gives each column a position of its own.
  for (int c = 0; c < kColumnCount; ++c)
    if (!seen[c]) throw StoreError(std::string("the change packet has no field ") + columnName(c));
}

}  // namespace imq::store::detail
