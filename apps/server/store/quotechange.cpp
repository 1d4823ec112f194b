#include "apps/server/store/quotechange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <variant>

#include "base/codepage.h"
#include "base/refusals.h"

#include "apps/server/store/quotestore.h"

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

// The values of a refusal that names a change and a key: [change, kind, ticker, year, month, day].
std::vector<std::string> keyValues(std::size_t number, const dataset::PacketChange& change,
                                   const QuoteKey& key) {
  return {std::to_string(number), opName(change.op),      std::string(key.ticker),
          std::string(key.year),  std::string(key.month), std::string(key.day)};
}

// The byte size (code page 1252) of each text column, as quoteFields() declares it.
const std::array<int, kColumnCount>& columnSizes() {
  static const std::array<int, kColumnCount> sizes = [] {
    std::array<int, kColumnCount> result{};
    for (std::size_t i = 0; i < quoteFields().size(); ++i)
      result[columnOfQuoteField()[i]] = quoteFields()[i].size;
    return result;
  }();
  return sizes;
}

// The common case without a converted copy: ASCII and the two-byte forms of U+00A0..U+00FF,
// which code page 1252 holds as the same single byte. False for anything else.
bool latin1Bytes(std::string_view text, std::size_t& bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      if (i + 1 >= text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (!((c == 0xC2 && next >= 0xA0 && next <= 0xBF) ||
            (c == 0xC3 && next >= 0x80 && next <= 0xBF)))
        return false;
      ++i;
    }
    ++count;
  }
  bytes = count;
  return true;
}

unsigned char upperByte(char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// The order of foldedKey()'s texts, without building them.
int compareFolded(const QuoteKey& a, const QuoteKey& b) {
  auto bytes = [](std::string_view x, std::string_view y) {
    const int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  if (int c = bytes(a.year, b.year)) return c;
  if (int c = bytes(a.month, b.month)) return c;
  if (int c = bytes(a.day, b.day)) return c;
  const std::size_t n = std::min(a.ticker.size(), b.ticker.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = upperByte(a.ticker[i]), y = upperByte(b.ticker[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.ticker.size() < b.ticker.size() ? -1 : a.ticker.size() > b.ticker.size() ? 1 : 0;
}

// What is wrong with a value: the text and the refusal's code.
struct Problem {
  std::string text;
  const char* code = refusal::kChangeValue;
};

// Stored values must fit the fields that the data packets declare, or the store would hold
// rows it can never send back.
std::optional<Problem> storableTextProblem(const std::string& text, int size) {
  if (text.find('\0') != std::string::npos) return Problem{"contains a NUL character"};
  std::size_t bytes = text.size();
  if (!isAscii(text) && !latin1Bytes(text, bytes)) {
    try {
      bytes = utf8ToCp1252(text, true).size();
    } catch (const Exception& e) {
      return Problem{std::string("is not code page 1252 text (") + e.what() + ")",
                     refusal::kTextNot1252};
    }
  }
  if (bytes > static_cast<std::size_t>(size))
    return Problem{"is longer than " + std::to_string(size) + " bytes", refusal::kTextTooLong};
  return std::nullopt;
}

void checkRow(std::size_t number, const dataset::PacketChange& change, const char* which,
              const dataset::PacketRow& row, const ColumnMap& map) {
  const std::string where = "change " + std::to_string(number) + " (" + opName(change.op) + "): ";
  auto failField = [&](int column, const Problem& problem) {
    std::vector<std::string> values{std::to_string(number), opName(change.op), columnName(column)};
    if (problem.code == std::string_view(refusal::kTextTooLong))
      values.push_back(std::to_string(columnSizes()[column]));
    throw StoreError(where + "the " + which + " " + columnName(column) + " " + problem.text,
                     problem.code, std::move(values));
  };
  const bool stored = change.op != dataset::PacketChange::Op::Delete && &row == &change.newValues;
  if (row.size() != map.fieldCount())
    throw StoreError(where + "its " + which + " values are " + std::to_string(row.size()) +
                         ", the packet has " + std::to_string(map.fieldCount()) + " fields",
                     refusal::kChangeMalformed, {std::to_string(number), opName(change.op)});
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& v = map.value(row, c);
    if (std::holds_alternative<std::monostate>(v)) {
      if (c == kYear || c == kMonth || c == kDay || c == kTicker)
        failField(c, {"is null; a quote needs its ticker code and date"});
    } else if (c < kFirstNumberColumn) {
      const auto* text = std::get_if<std::string>(&v);
      if (!text) failField(c, {"is not a text"});
      // PostgreSQL cannot hold NUL, and the key's folded form uses it as a separator.
      const std::optional<Problem> problem =
          stored ? storableTextProblem(*text, columnSizes()[c])
          : text->find('\0') != std::string::npos
              ? std::optional<Problem>(Problem{"contains a NUL character"})
              : std::nullopt;
      if (problem) failField(c, *problem);
    } else if (const auto* d = std::get_if<double>(&v)) {
      if (stored && !std::isfinite(*d)) failField(c, {"is not a finite number"});
    } else if (!std::holds_alternative<int32_t>(v)) {
      failField(c, {"is not a number"});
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

std::vector<std::size_t> keyOrder(const dataset::ChangePacket& packet, const ColumnMap& map) {
  const auto& changes = packet.changes;
  std::vector<std::size_t> order(changes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Rows mostly arrive in key order already: that is found without building any key text.
  bool sorted = true;
  QuoteKey previous;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const auto& change = changes[i];
    const QuoteKey key = keyOf(map, keyRow(change));
    if (change.op == dataset::PacketChange::Op::Modify &&
        !sameKey(key, keyOf(map, change.newValues)))
      return order;
    if (i > 0 && sorted && compareFolded(previous, key) > 0) sorted = false;
    previous = key;
  }
  if (sorted) return order;
  std::vector<std::string> keys;
  keys.reserve(changes.size());
  for (const auto& change : changes) keys.push_back(foldedKey(keyOf(map, keyRow(change))));
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}

ChangeCounts countChanges(const dataset::ChangePacket& packet) {
  ChangeCounts counts;
  for (const auto& change : packet.changes) {
    if (change.op == dataset::PacketChange::Op::Insert) ++counts.inserted;
    if (change.op == dataset::PacketChange::Op::Modify) ++counts.modified;
  }
  return counts;
}

std::string latestDateSql(const std::string& table) {
  return "SELECT ANETLBOV, MEETLBOV, DIETLBOV FROM " + table +
         " ORDER BY ANETLBOV DESC, MEETLBOV DESC, DIETLBOV DESC LIMIT 1";
}

std::string markEarlierIncompleteSql(const std::string& history) {
  return "UPDATE " + history + " SET incomplete_from = cleared_from WHERE outcome IN ('stopped', " +
         "'failed', 'cutoff') AND cleared_from IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
         history + " AS later WHERE later.outcome = 'completed' AND later.id > " + history +
         ".id AND later.cleared_from <= " + history + ".cleared_from)";
}

std::string historyTableName(const std::string& table) {
  return table + "_history";
}

std::optional<ImportOutcome> importOutcomeNamed(std::string_view name) {
  for (ImportOutcome outcome :
       {ImportOutcome::Running, ImportOutcome::Completed, ImportOutcome::Stopped,
        ImportOutcome::Failed, ImportOutcome::Cutoff})
    if (name == importOutcomeName(outcome)) return outcome;
  return std::nullopt;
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
  if (a.year != b.year || a.month != b.month || a.day != b.day ||
      a.ticker.size() != b.ticker.size())
    return false;
  for (std::size_t i = 0; i < a.ticker.size(); ++i)
    if (upperByte(a.ticker[i]) != upperByte(b.ticker[i])) return false;
  return true;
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

StoreError alreadyStoredError(std::size_t number, const dataset::PacketChange& change,
                              const ColumnMap& map) {
  std::string text = changeLabel(number, change, map);
  // A modification to another key finds that key taken.
  const bool moved = change.op == dataset::PacketChange::Op::Modify;
  if (moved) text += " to " + describeKey(keyOf(map, change.newValues));
  return StoreError(
      text.append(": ").append(kAlreadyStored), refusal::kQuoteExists,
      keyValues(number, change, keyOf(map, moved ? change.newValues : keyRow(change))));
}

StoreError notStoredError(std::size_t number, const dataset::PacketChange& change,
                          const ColumnMap& map) {
  return StoreError(changeLabel(number, change, map).append(": ").append(kNotStored),
                    refusal::kQuoteMissing, keyValues(number, change, keyOf(map, keyRow(change))));
}

void addStoredRow(dataset::DataPacketWriter& writer, const dataset::PacketRow& row) {
  try {
    writer.addRow(row);
  } catch (const EDatabaseError& e) {
    throw StoreError(
        std::string("the quote store holds a quote that a data packet cannot carry: ") + e.what());
  }
}

StoreError databaseError(std::size_t number, const dataset::PacketChange& change,
                         const ColumnMap& map, std::string_view error) {
  return StoreError(changeLabel(number, change, map).append(": ").append(error),
                    refusal::kChangeFailed,
                    {std::to_string(number), opName(change.op), std::string(error)});
}

}  // namespace imq::store::detail
