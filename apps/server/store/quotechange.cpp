#include "quotechange.h"

#include <variant>

#include "quotestore.h"

namespace imq::store::detail {

namespace {

const char* opName(dataset::PacketChange::Op op) {
  switch (op) {
    case dataset::PacketChange::Op::Insert:
      return "insert";
    case dataset::PacketChange::Op::Modify:
      return "modify";
    case dataset::PacketChange::Op::Delete:
      return "delete";
  }
  return "change";
}

void checkRow(std::size_t number, const dataset::PacketChange& change, const char* which,
              const dataset::PacketRow& row, const ColumnMap& map) {
  const std::string where = "change " + std::to_string(number) + " (" + opName(change.op) + ")";
  if (row.size() != map.fieldCount())
    throw StoreError(where + ": its " + which + " values are " + std::to_string(row.size()) +
                     ", the packet has " + std::to_string(map.fieldCount()) + " fields");
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& v = map.value(row, c);
    const bool isNull = std::holds_alternative<std::monostate>(v);
    if (c < kFirstNumberColumn) {
      if (isNull && (c == kYear || c == kMonth || c == kDay || c == kTicker))
        throw StoreError(where + ": the " + which + " " + columnName(c) +
                         " is null; a quote needs its ticker code and date");
      if (!isNull && !std::holds_alternative<std::string>(v))
        throw StoreError(where + ": the " + which + " " + columnName(c) + " is not a text");
      // PostgreSQL cannot hold it, and the key's folded form uses it as a separator.
      if (!isNull && std::get<std::string>(v).find('\0') != std::string::npos)
        throw StoreError(where + ": the " + which + " " + columnName(c) +
                         " contains a NUL character");
    } else if (!isNull && !std::holds_alternative<double>(v) &&
               !std::holds_alternative<int32_t>(v)) {
      throw StoreError(where + ": the " + which + " " + columnName(c) + " is not a number");
    }
  }
}

}  // namespace

void checkChanges(const dataset::ChangePacket& packet, const ColumnMap& map) {
  for (std::size_t i = 0; i < packet.changes.size(); ++i) {
    const auto& change = packet.changes[i];
    if (change.op != dataset::PacketChange::Op::Insert)
      checkRow(i + 1, change, "old", change.oldValues, map);
    if (change.op != dataset::PacketChange::Op::Delete)
      checkRow(i + 1, change, "new", change.newValues, map);
  }
}

QuoteKey keyOf(const ColumnMap& map, const dataset::PacketRow& row) {
  return {*map.text(row, kYear), *map.text(row, kMonth), *map.text(row, kDay),
          *map.text(row, kTicker)};
}

const dataset::PacketRow& keyRow(const dataset::PacketChange& change) {
  return change.op == dataset::PacketChange::Op::Insert ? change.newValues : change.oldValues;
}

std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool sameKey(const QuoteKey& a, const QuoteKey& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day &&
         asciiUpper(a.ticker) == asciiUpper(b.ticker);
}

std::string foldedKey(const QuoteKey& key) {
  std::string folded;
  folded.reserve(key.year.size() + key.month.size() + key.day.size() + key.ticker.size() + 3);
  // checkChanges() refuses texts with NUL, so it separates the parts unambiguously.
  folded.append(key.year).push_back('\0');
  folded.append(key.month).push_back('\0');
  folded.append(key.day).push_back('\0');
  folded += asciiUpper(key.ticker);
  return folded;
}

std::string describeKey(const QuoteKey& key) {
  std::string text(key.ticker);
  text += ' ';
  text.append(key.day).append("/").append(key.month).append("/").append(key.year);
  return text;
}

std::string changeLabel(std::size_t number, const dataset::PacketChange& change,
                        const ColumnMap& map) {
  return "change " + std::to_string(number) + ": " + opName(change.op) + " of " +
         describeKey(keyOf(map, keyRow(change)));
}

std::string alreadyStoredText(std::size_t number, const dataset::PacketChange& change,
                              const ColumnMap& map) {
  std::string text = changeLabel(number, change, map);
  if (change.op == dataset::PacketChange::Op::Modify)
    text += " to " + describeKey(keyOf(map, change.newValues));
  return text.append(": ").append(kAlreadyStored);
}

std::string notStoredText(std::size_t number, const dataset::PacketChange& change,
                          const ColumnMap& map) {
  return changeLabel(number, change, map).append(": ").append(kNotStored);
}

std::string databaseErrorText(std::size_t number, const dataset::PacketChange& change,
                              const ColumnMap& map, std::string_view error) {
  return changeLabel(number, change, map).append(": ").append(error);
}

}  // namespace imq::store::detail
