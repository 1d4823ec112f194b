#pragma once
// What the engines share about the changes of a change packet: the checks that come before any
// database work, the quote key of a row, and the texts of the failures.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/quotestore.h"
#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"

namespace imq::store::detail {

// Throws StoreError naming the change (counted from 1) whose rows are not quote rows: a row of
// the wrong length, a key field that is null, a value of the wrong type.
void checkChanges(const dataset::ChangePacket& packet, const ColumnMap& map);

struct QuoteKey {
  std::string_view year, month, day, ticker;
};

// The key packed for ordering: year, month and day zero-padded to 4, 2 and 2 bytes, then the
// ticker with its ASCII letters folded, zero-padded to 16. Compared byte by byte, packed keys
// order as foldedKey()'s texts do (no part holds NUL: the checks refuse it). A part wider than
// its room (never from the module: its fields are narrower) leaves the key unpacked.
struct PackedKey {
  static constexpr std::size_t kSize = 24;
  unsigned char bytes[kSize];
  bool packed;
};
PackedKey packKey(const QuoteKey& key);
// Byte order of two packed keys: <0, 0 or >0.
int comparePacked(const PackedKey& a, const PackedKey& b);

// One change as the store applies it. The rows are the packet's own values, one per packet
// field (ColumnMap finds a column among them); the row not carried by the op is empty.
struct QuoteChange {
  dataset::PacketChange::Op op;
  std::size_t number;  // in the packet, counted from 1
  std::span<const dataset::PacketCell> oldValues, newValues;
  PackedKey key;  // of keyRow(), packed once
  // The row the change finds its quote by: the old values, or the new ones of an insertion.
  std::span<const dataset::PacketCell> keyRow() const {
    return op == dataset::PacketChange::Op::Insert ? newValues : oldValues;
  }
};

// The changes of one packet, checked, each with its key made once, and the order to apply them
// in: by key (the ticker's letters folded), the changes of one key in the packet's order.
// Applying changes of different keys in another order gives the same result, and sessions that
// take their rows' locks in one order do not deadlock each other. A packet with a modification
// that changes its key (it touches two keys) keeps its own order.
// The rows are views into the packet read, which must outlive their use. One object reads
// packet after packet, keeping its buffers.
class QuoteChanges {
 public:
  // Runs checkChanges() first; the failures say what it says.
  void read(const dataset::ChangePacket& packet);
  // Checks what the reader leaves to its receiver (see FlatChangePacket): the field list, the
  // key's fields present, no NUL in a text, finite numbers, and the size in code page 1252 of a
  // text whose field the packet declares wider than the table's. Throws StoreError as
  // checkChanges() does.
  void read(const dataset::FlatChangePacket& packet);

  const ColumnMap& map() const { return map_; }
  std::size_t size() const { return changes_.size(); }
  bool empty() const { return changes_.empty(); }
  const QuoteChange& operator[](std::size_t i) const { return changes_[i]; }
  // Indices into the changes, in the order to apply them.
  const std::vector<std::size_t>& order() const { return order_; }
  // True when order() is by key (false: the packet's order, for a modification of a key).
  bool keyOrdered() const { return keyOrdered_; }

 private:
  void add(dataset::PacketChange::Op op, std::span<const dataset::PacketCell> oldValues,
           std::span<const dataset::PacketCell> newValues);
  void sort();

  ColumnMap map_;
  std::vector<QuoteChange> changes_;
  std::vector<std::size_t> order_;
  bool keyOrdered_ = true;
  std::vector<dataset::PacketCell> mirror_;  // a ChangePacket's values as cells
};

// The text values of a change's row (only key columns are never null) and its numbers.
inline std::optional<std::string_view> textOf(const ColumnMap& map,
                                              std::span<const dataset::PacketCell> row,
                                              int column) {
  if (const auto* text = std::get_if<std::string_view>(&row[map.index(column)])) return *text;
  return std::nullopt;
}
inline std::optional<double> numberOf(const ColumnMap& map,
                                      std::span<const dataset::PacketCell> row, int column) {
  const auto& v = row[map.index(column)];
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<int32_t>(&v)) return static_cast<double>(*i);
  return std::nullopt;
}
inline QuoteKey keyOf(const ColumnMap& map, std::span<const dataset::PacketCell> row) {
  auto text = [&](int column) { return *std::get_if<std::string_view>(&row[map.index(column)]); };
  return {text(kYear), text(kMonth), text(kDay), text(kTicker)};
}

// What a packet holds, as the import history counts it.
struct ChangeCounts {
  long long inserted = 0, modified = 0;
};
ChangeCounts countChanges(const QuoteChanges& changes);

// The date of the latest quote of table (quoted), both engines: the key's date columns from its
// end, so that the database reads the last entry of the key and no more.
std::string latestDateSql(const std::string& table);

// The error text of an import closed as abandoned (closeAbandonedImports).
inline constexpr const char* kAbandonedError =
    "its server stopped, or lost its connection to the database, while it ran";

// Marks the incomplete periods of the history table history (quoted) that came before the
// marks were kept: every import that ended after its clearing without completing, unless a
// later completed one cleared from that date or earlier. Both engines.
std::string markEarlierIncompleteSql(const std::string& history);

// The history table beside the quote table named table (unquoted).
std::string historyTableName(const std::string& table);
// The outcome a history row names; nullopt for a name that is none.
std::optional<ImportOutcome> importOutcomeNamed(std::string_view name);

// Equal keys as the table's primary key sees them (ticker letters folded, ASCII only).
bool sameKey(const QuoteKey& a, const QuoteKey& b);
std::string foldedKey(const QuoteKey& key);
std::string asciiUpper(std::string_view text);

// "ABCD4 02/01/2004"
std::string describeKey(const QuoteKey& key);
// "change 12: insert of ABCD4 02/01/2004"
std::string changeLabel(const QuoteChange& change, const ColumnMap& map);

// Adds a row read from the database to a data packet; a row that the packet's fields cannot
// carry (stored by other means than this store) throws StoreError.
void addStoredRow(dataset::DataPacketWriter& writer, const dataset::PacketRow& row);

inline constexpr std::string_view kAlreadyStored =
    "a quote for that ticker and day is already stored";
inline constexpr std::string_view kNotStored = "no quote for that ticker and day is stored";

// The failures of a change, with their refusal codes: its key is stored already, is not
// stored, or the database refused it (error: the database's text).
StoreError alreadyStoredError(const QuoteChange& change, const ColumnMap& map);
StoreError notStoredError(const QuoteChange& change, const ColumnMap& map);
StoreError databaseError(const QuoteChange& change, const ColumnMap& map, std::string_view error);

}  // namespace imq::store::detail
