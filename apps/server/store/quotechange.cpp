/*
 * Turns a change packet into a checked list of changes with a processing order by key, and words
 * the refusals that name a change. Both read() overloads map the packet's columns, check the rows,
 * pass each change to add(), which packs its key, and finish with sort(). The changes hold views
 * of their rows, not copies, so what those views point into must stay in place while the changes
 * are used. The other functions compare and describe keys, build SQL texts and make the errors for
 * changes that the database turned down.
 */
#include "apps/server/store/quotechange.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <type_traits>
#include <variant>

#include "base/codepage.h"
#include "base/refusals.h"
#include "protocol/rdmcontract.h"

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
  // Reached only by a value outside the three enumerators.
  return "change";
}

// The values of a refusal that names a change and a key: [change, kind, ticker, year, month, day].
std::vector<std::string> keyValues(std::size_t number, dataset::PacketChange::Op op,
                                   const QuoteKey& key) {
  return {std::to_string(number),  opName(op),
          std::string(key.ticker), std::string(key.year),
          std::string(key.month),  std::string(key.day)};
}

// The byte size (code page 1252) of each text column, as quoteFields() declares it.
const std::array<int, kColumnCount>& columnSizes() {
  // Computed on the first call and kept. quoteFields() has its own order, so columnOfQuoteField()
  // translates each position to a column number.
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
      // A lead byte at the very end is no whole character; the caller then leaves the verdict to
      // the full conversion.
      if (i + 1 >= text.size()) return false;
      const auto next = static_cast<unsigned char>(text[i + 1]);
      // For example é, the bytes C3 A9, passes and counts as one byte. The euro sign, E2 82 AC,
      // gives false although code page 1252 has it, so false means only that the conversion must
      // decide.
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

// Only a to z change. Bytes from 0x80 up stay as they are, so multi-byte characters remain intact
// and é and É stay different.
unsigned char upperByte(char c) {
  return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

// What is wrong with a value: the text and the refusal's code.
struct Problem {
  std::string text;
  const char* code = refusal::kChangeValue;
};

// Stored values must fit the fields that the data packets declare, or the store would hold
// rows it can never send back.
std::optional<Problem> storableTextProblem(std::string_view text, int size) {
  if (text.find('\0') != std::string_view::npos) return Problem{"contains a NUL character"};
  std::size_t bytes = text.size();
  // For ASCII the size is already right, and latin1Bytes() sets bytes only when it returns true.
  // Anything else pays for a real conversion.
  if (!isAscii(text) && !latin1Bytes(text, bytes)) {
    try {
      bytes = utf8ToCp1252(std::string(text), true).size();
    } catch (const Exception& e) {
      return Problem{std::string("is not code page 1252 text (") + e.what() + ")",
                     refusal::kTextNot1252};
    }
  }
  // The limit counts code page 1252 bytes, not UTF-8 ones: ten é are 20 bytes in UTF-8 yet fit a
  // field of size 10.
  if (bytes > static_cast<std::size_t>(size))
    return Problem{"is longer than " + std::to_string(size) + " bytes", refusal::kTextTooLong};
  return std::nullopt;
}

// A price a file's checks take: finite, and within the bound of a price, so that the wire
// stores nothing a file could not.
std::optional<Problem> storablePriceProblem(double price) {
  // Has to be tested on its own, since a NaN compares false with the bound below and would pass
  // it.
  if (!std::isfinite(price)) return Problem{"is not a finite number"};
  if (std::fabs(price) > protocol::kMaxPrice)
    return Problem{"is outside the range of a price (at most 1e298 either way)"};
  return std::nullopt;
}

// The refusal of a change's field: "change N (kind): the old|new FIELD <problem>".
[[noreturn]] void refuseField(std::size_t number, dataset::PacketChange::Op op, const char* which,
                              int column, const Problem& problem) {
  std::vector<std::string> values{std::to_string(number), opName(op), columnName(column)};
  // Compared as text, not as pointers. Only this refusal carries a fourth value, the column's
  // size.
  if (problem.code == std::string_view(refusal::kTextTooLong))
    values.push_back(std::to_string(columnSizes()[column]));
  throw StoreError("change " + std::to_string(number) + " (" + opName(op) + "): the " + which +
                       " " + columnName(column) + " " + problem.text,
                   problem.code, std::move(values));
}

void checkRow(std::size_t number, const dataset::PacketChange& change, const char* which,
              const dataset::PacketRow& row, const ColumnMap& map) {
  const std::string where = "change " + std::to_string(number) + " (" + opName(change.op) + "): ";
  auto failField = [&](int column, const Problem& problem) {
    refuseField(number, change.op, which, column, problem);
  };
  // True only for the new values of an insert or a modification. Old values skip the size and
  // price checks and are held to type, NUL and a complete key.
  const bool stored = change.op != dataset::PacketChange::Op::Delete && &row == &change.newValues;
  // Checked before the loop, because the map's field positions hold only for a row with as many
  // values as the packet has fields.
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
      // failField() always throws, so the pointer is set wherever it is dereferenced below.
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
      // An int32_t needs no such check: it is finite and at most about 2.1e9 in size, far below
      // the price bound.
      if (stored) {
        if (const auto problem = storablePriceProblem(*d)) failField(c, *problem);
      }
    } else if (!std::holds_alternative<int32_t>(v)) {
      failField(c, {"is not a number"});
    }
  }
}

}  // namespace

// Throws at the first offending row. Inserts are checked for new values, deletions for old ones
// and modifications for both, old first; the numbers in the messages count from 1.
void checkChanges(const dataset::ChangePacket& packet, const ColumnMap& map) {
  for (std::size_t i = 0; i < packet.changes.size(); ++i) {
    const auto& change = packet.changes[i];
    if (change.op != dataset::PacketChange::Op::Insert)
      checkRow(i + 1, change, "old", change.oldValues, map);
    if (change.op != dataset::PacketChange::Op::Delete)
      checkRow(i + 1, change, "new", change.newValues, map);
  }
}

namespace {

// Copies a key part into a field of N bytes and fills the rest with zeros, so a shorter part sorts
// before a longer one that starts with it. A part that is too long gives false and writes nothing.
template <std::size_t N>
bool packPart(unsigned char* to, std::string_view part, bool fold) {
  if (part.size() > N) return false;
  for (std::size_t i = 0; i < part.size(); ++i) to[i] = fold ? upperByte(part[i]) : part[i];
  std::memset(to + part.size(), 0, N - part.size());
  return true;
}

// What the reader of a flat packet leaves to its receiver, for one row; the texts as
// checkRow() words them.
void checkFlatRow(std::size_t number, dataset::PacketChange::Op op, bool old,
                  std::span<const dataset::PacketCell> row, const ColumnMap& map,
                  const std::array<bool, kColumnCount>& sizeUnchecked) {
  const char* which = old ? "old" : "new";
  auto failField = [&](int column, const Problem& problem) {
    refuseField(number, op, which, column, problem);
  };
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& v = row[map.index(c)];
    if (c < kFirstNumberColumn) {
      const auto* text = std::get_if<std::string_view>(&v);
      if (!text) {
        if (c == kYear || c == kMonth || c == kDay || c == kTicker)
          failField(c, {"is null; a quote needs its ticker code and date"});
        // Null is allowed in the text columns outside the key.
        continue;
      }
      // PostgreSQL cannot hold NUL, and the key's folded form uses it as a separator.
      if (text->find('\0') != std::string_view::npos) failField(c, {"contains a NUL character"});
      // Runs only for values to be stored, and only in columns where the packet declares more room
      // than the table has.
      if (!old && sizeUnchecked[c])
        if (const auto problem = storableTextProblem(*text, columnSizes()[c]))
          failField(c, *problem);
    } else if (const auto* d = std::get_if<double>(&v)) {
      if (!old) {
        if (const auto problem = storablePriceProblem(*d)) failField(c, *problem);
      }
    }
  }
}

}  // namespace

// The year takes bytes 0 to 3, the month 4 and 5, the day 6 and 7, and the upper-cased ticker 8 to
// 23. So 2024, 03, 15 and abc become 20240315ABC and 13 zero bytes. The first part that does not
// fit ends the packing and leaves packed false.
PackedKey packKey(const QuoteKey& key) {
  PackedKey k;
  k.packed = packPart<4>(k.bytes, key.year, false) && packPart<2>(k.bytes + 4, key.month, false) &&
             packPart<2>(k.bytes + 6, key.day, false) &&
             packPart<16>(k.bytes + 8, key.ticker, true);
  return k;
}

// Byte order is year, month, day, ticker, the same order as that of foldedKey(). It means
// something only if both keys are packed.
int comparePacked(const PackedKey& a, const PackedKey& b) {
  return std::memcmp(a.bytes, b.bytes, PackedKey::kSize);
}

void QuoteChanges::read(const dataset::ChangePacket& packet) {
  // The map comes first, because the checks and the keys read the rows through it.
  map_ = ColumnMap(packet.fields);
  checkChanges(packet, map_);
  changes_.clear();
  mirror_.clear();
  // Every row first, so that the cells do not move while the changes point into them.
  for (const auto& change : packet.changes)
    for (const dataset::PacketRow* row : {&change.oldValues, &change.newValues})
      for (const auto& value : *row)
        std::visit(
            [&](const auto& v) {
              // A text becomes a view into the packet's own string, so the packet must outlive the
              // changes; other values are copied.
              if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                mirror_.emplace_back(std::string_view(v));
              else
                mirror_.emplace_back(v);
            },
            value);
  std::size_t at = 0;
  // Cuts the next row out of mirror_, in the order it was filled. With 12 fields, an insert takes
  // an empty span and then cells 0 to 11, and a modification after it takes 12 to 23 and 24 to 35.
  auto take = [&](const dataset::PacketRow& row) {
    const std::span<const dataset::PacketCell> cells(mirror_.data() + at, row.size());
    at += row.size();
    return row.empty() ? std::span<const dataset::PacketCell>() : cells;
  };
  for (const auto& change : packet.changes) {
    // Two statements rather than two arguments of add(), since the order in which arguments are
    // evaluated is not fixed and each take() moves the position on.
    const auto oldValues = take(change.oldValues);
    const auto newValues = take(change.newValues);
    add(change.op, oldValues, newValues);
  }
  sort();
}

void QuoteChanges::read(const dataset::FlatChangePacket& packet) {
  map_ = ColumnMap(packet.fields());
  // The reader held each text to its declared size; only a wider declaration leaves the
  // table's own size to check.
  std::array<bool, kColumnCount> sizeUnchecked{};
  // If the table's column holds 10 bytes, a packet field declared as 12 is marked for checking,
  // and one declared as 10 or less is not.
  for (int c = 0; c < kFirstNumberColumn; ++c)
    sizeUnchecked[c] = packet.fields()[map_.index(c)].size > columnSizes()[c];
  changes_.clear();
  for (std::size_t i = 0; i < packet.size(); ++i) {
    const auto op = packet.op(i);
    const auto oldValues = packet.oldValues(i);
    const auto newValues = packet.newValues(i);
    // An empty span means the change has no such row. The check precedes add(), which builds the
    // key and needs its parts to be there.
    if (!oldValues.empty()) checkFlatRow(i + 1, op, true, oldValues, map_, sizeUnchecked);
    if (!newValues.empty()) checkFlatRow(i + 1, op, false, newValues, map_, sizeUnchecked);
    add(op, oldValues, newValues);
  }
  sort();
}

void QuoteChanges::add(dataset::PacketChange::Op op, std::span<const dataset::PacketCell> oldValues,
                       std::span<const dataset::PacketCell> newValues) {
  // The number is the change's place in the packet, from 1, and stays with it whatever sort()
  // decides. The key is filled in afterwards because keyRow() is asked of the change itself.
  QuoteChange change{op, changes_.size() + 1, oldValues, newValues, {}};
  change.key = packKey(keyOf(map_, change.keyRow()));
  changes_.push_back(change);
}

void QuoteChanges::sort() {
  order_.resize(changes_.size());
  // Starts as the packet's own order, which every early return below leaves in force.
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  keyOrdered_ = true;
  bool sorted = true, packed = true;
  for (std::size_t i = 0; i < changes_.size(); ++i) {
    const QuoteChange& change = changes_[i];
    // One modification that moves a quote to another key rules out sorting. Deleting C and then
    // moving A to C works in that order only; sorted by key, the move would come first and find C
    // taken.
    if (change.op == dataset::PacketChange::Op::Modify &&
        !sameKey(keyOf(map_, change.oldValues), keyOf(map_, change.newValues))) {
      keyOrdered_ = false;
      return;
    }
    packed = packed && change.key.packed;
    // Comparing neighbours is enough to prove the whole list ordered. The result counts only if
    // every key is packed, as the bytes of an unpacked one are incomplete.
    if (i > 0 && sorted && comparePacked(changes_[i - 1].key, change.key) > 0) sorted = false;
  }
  // Rows mostly come in key order already, or nearly: each batch of the module's holds a
  // stretch of the file's lines, which come day by day.
  if (packed && sorted) return;
  if (packed) {
    // Stable, so that several changes to one key keep the packet's order: a deletion followed by
    // an insert of the same quote must not swap.
    std::stable_sort(order_.begin(), order_.end(), [&](std::size_t a, std::size_t b) {
      return comparePacked(changes_[a].key, changes_[b].key) < 0;
    });
    return;
  }
  // A single key that does not pack, such as one with a ticker over 16 bytes, sends the whole list
  // this way. The folded keys are built once here instead of in every comparison.
  std::vector<std::string> keys;
  keys.reserve(changes_.size());
  for (const auto& change : changes_) keys.push_back(foldedKey(keyOf(map_, change.keyRow())));
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
}

ChangeCounts countChanges(const QuoteChanges& changes) {
  ChangeCounts counts;
  // Deletions add to neither number.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    if (changes[i].op == dataset::PacketChange::Op::Insert) ++counts.inserted;
    if (changes[i].op == dataset::PacketChange::Op::Modify) ++counts.modified;
  }
  return counts;
}

std::string latestDateSql(const std::string& table) {
  // The first column decides and the other two break ties. An empty table gives no row.
  return "SELECT ANETLBOV, MEETLBOV, DIETLBOV FROM " + table +
         " ORDER BY ANETLBOV DESC, MEETLBOV DESC, DIETLBOV DESC LIMIT 1";
}

std::string markEarlierIncompleteSql(const std::string& history) {
  // Marks a broken-off run unless a later completed one cleared from the same point or earlier. If
  // run 5 stopped with cleared_from 2024-03-01, a completed run 7 from 2024-02-01 covers it, while
  // one from 2024-04-01 does not. A null cleared_from in the later run covers nothing, as the
  // comparison is then not true.
  return "UPDATE " + history + " SET incomplete_from = cleared_from WHERE outcome IN ('stopped', " +
         "'failed', 'cutoff') AND cleared_from IS NOT NULL AND NOT EXISTS (SELECT 1 FROM " +
         history + " AS later WHERE later.outcome = 'completed' AND later.id > " + history +
         ".id AND later.cleared_from <= " + history + ".cleared_from)";
}

std::string historyTableName(const std::string& table) {
  return table + "_history";
}

std::optional<ImportOutcome> importOutcomeNamed(std::string_view name) {
  // The match is exact, including case; an unknown name gives nullopt, not an error.
  for (ImportOutcome outcome :
       {ImportOutcome::Running, ImportOutcome::Completed, ImportOutcome::Stopped,
        ImportOutcome::Failed, ImportOutcome::Cutoff})
    if (name == importOutcomeName(outcome)) return outcome;
  return std::nullopt;
}

std::string asciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool sameKey(const QuoteKey& a, const QuoteKey& b) {
  // The date parts must match exactly, while the ticker ignores ASCII case, as in foldedKey().
  // Equal lengths are settled first, so the loop can index both tickers.
  if (a.year != b.year || a.month != b.month || a.day != b.day ||
      a.ticker.size() != b.ticker.size())
    return false;
  for (std::size_t i = 0; i < a.ticker.size(); ++i)
    if (upperByte(a.ticker[i]) != upperByte(b.ticker[i])) return false;
  return true;
}

std::string foldedKey(const QuoteKey& key) {
  std::string folded;
  // The 3 is for the separators. Without them, year 2024 with month 1 and year 202 with month 41
  // would fold to the same text.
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
  // Gives, for instance, ABC 15/03/2024.
  text.append(key.day).append("/").append(key.month).append("/").append(key.year);
  return text;
}

void addStoredRow(dataset::DataPacketWriter& writer, const dataset::PacketRow& row) {
  try {
    writer.addRow(row);
  } catch (const EDatabaseError& e) {
    // The writer's error is turned into a StoreError that blames the stored row, so a caller has
    // one kind of exception to handle.
    throw StoreError(
        std::string("the quote store holds a quote that a data packet cannot carry: ") + e.what());
  }
}

std::string changeLabel(const QuoteChange& change, const ColumnMap& map) {
  return "change " + std::to_string(change.number) + ": " + opName(change.op) + " of " +
         describeKey(keyOf(map, change.keyRow()));
}

StoreError alreadyStoredError(const QuoteChange& change, const ColumnMap& map) {
  std::string text = changeLabel(change, map);
  // A modification to another key finds that key taken.
  const bool moved = change.op == dataset::PacketChange::Op::Modify;
  // The text names both keys, while the refusal's values below carry only the one that was taken,
  // here the new one.
  if (moved) text += " to " + describeKey(keyOf(map, change.newValues));
  return StoreError(
      text.append(": ").append(kAlreadyStored), refusal::kQuoteExists,
      keyValues(change.number, change.op, keyOf(map, moved ? change.newValues : change.keyRow())));
}

StoreError notStoredError(const QuoteChange& change, const ColumnMap& map) {
  // The key named is the one from keyRow(), also for a modification that was to move the quote.
  return StoreError(changeLabel(change, map).append(": ").append(kNotStored),
                    refusal::kQuoteMissing,
                    keyValues(change.number, change.op, keyOf(map, change.keyRow())));
}

StoreError databaseError(const QuoteChange& change, const ColumnMap& map, std::string_view error) {
  // The key appears only in the text; the refusal's values are the number, the kind and the
  // database's own message.
  return StoreError(changeLabel(change, map).append(": ").append(error), refusal::kChangeFailed,
                    {std::to_string(change.number), opName(change.op), std::string(error)});
}

}  // namespace imq::store::detail
