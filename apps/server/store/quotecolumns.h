#pragma once
// The columns of the quote table, in table order (dataset::storedFieldOrder(): the key first, the
// date leading it, so that rows arriving day by day come in key order), and where each one sits
// in a packet row.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "dataset/packetcodec.h"
#include "dataset/quotefields.h"

namespace imq::store::detail {

enum Column : int {
  kYear,       // ANETLBOV
  kMonth,      // MEETLBOV
  kDay,        // DIETLBOV
  kTicker,     // CDNEGOPAPEL
  kName,       // NMEMIPAPEL
  kBimester,   // BIETLBOV
  kSemester,   // SEETLBOV
  kTrimester,  // TRETLBOV
  kAverage,    // VRMEDPAPEL
  kLast,       // VRULTPAPEL
};
inline constexpr int kColumnCount = static_cast<int>(dataset::kQuoteFieldCount);
// Columns below this one are texts, the rest double precision.
inline constexpr int kFirstNumberColumn = kAverage;
// The key columns, in key order.
inline constexpr std::array<int, 4> kKeyColumns = {kYear, kMonth, kDay, kTicker};

// The field declared for a table column.
constexpr const dataset::QuoteField& fieldOfColumn(int column) {
  return dataset::kQuoteFields[dataset::storedFieldOrder()[static_cast<std::size_t>(column)]];
}

namespace checks {
// The names above are the table's order as the field table makes it.
constexpr bool columnsFollowTheFieldTable() {
  constexpr std::array<std::string_view, kColumnCount> names = {
      "ANETLBOV", "MEETLBOV", "DIETLBOV", "CDNEGOPAPEL", "NMEMIPAPEL",
      "BIETLBOV", "SEETLBOV", "TRETLBOV", "VRMEDPAPEL",  "VRULTPAPEL"};
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& field = fieldOfColumn(c);
    if (field.name != names[static_cast<std::size_t>(c)]) return false;
    if ((field.type == dataset::TFieldType::ftString) != (c < kFirstNumberColumn)) return false;
    if ((field.keyPosition != dataset::kNotInKey) != (c < static_cast<int>(kKeyColumns.size())))
      return false;
  }
  for (std::size_t k = 0; k < kKeyColumns.size(); ++k)
    if (fieldOfColumn(kKeyColumns[k]).keyPosition != static_cast<int>(k)) return false;
  return true;
}
static_assert(columnsFollowTheFieldTable());
}  // namespace checks

const char* columnName(int column);
// "ANETLBOV, MEETLBOV, ..., VRULTPAPEL", every column in table order.
std::string columnList();
// The table column of each field of quoteFields(), in that order.
const std::array<int, kColumnCount>& columnOfQuoteField();
// "CDNEGOPAPEL, NMEMIPAPEL, ...": the columns in the order of quoteFields(), as the rows of a
// data packet carry them.
std::string quoteFieldList();

// Finds the quote columns in a packet's field list by name. Throws StoreError when a field is
// missing, repeated, of the wrong type or not a quote field.
class ColumnMap {
 public:
  ColumnMap() = default;  // maps nothing; assign one made from a field list
  explicit ColumnMap(const std::vector<dataset::PacketField>& fields);
  std::size_t fieldCount() const { return fieldCount_; }
  // Where a column's value sits in a packet row.
  std::size_t index(int column) const { return index_[column]; }
  const dataset::PacketValue& value(const dataset::PacketRow& row, int column) const {
    return row[index_[column]];
  }
  // A text column's value, or nullptr for null. Only after checkChanges() has passed.
  const std::string* text(const dataset::PacketRow& row, int column) const {
    return std::get_if<std::string>(&value(row, column));
  }
  // A number column's value, or nothing for null. Only after checkChanges() has passed.
  std::optional<double> number(const dataset::PacketRow& row, int column) const {
    const auto& v = value(row, column);
    if (const auto* d = std::get_if<double>(&v)) return *d;
    if (const auto* i = std::get_if<int32_t>(&v)) return static_cast<double>(*i);
    return std::nullopt;
  }

 private:
  std::array<std::size_t, kColumnCount> index_{};
  std::size_t fieldCount_ = 0;
};

}  // namespace imq::store::detail
