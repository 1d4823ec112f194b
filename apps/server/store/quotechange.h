#pragma once
// What the engines share about the changes of a change packet: the checks that come before any
// database work, the quote key of a row, and the texts of the failures.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/quotestore.h"
#include "dataset/packetcodec.h"

namespace imq::store::detail {

// Throws StoreError naming the change (counted from 1) whose rows are not quote rows: a row of
// the wrong length, a key field that is null, a value of the wrong type.
void checkChanges(const dataset::ChangePacket& packet, const ColumnMap& map);

struct QuoteKey {
  std::string_view year, month, day, ticker;
};

// Only after checkChanges() has passed.
QuoteKey keyOf(const ColumnMap& map, const dataset::PacketRow& row);
// The row a change finds its quote by: the old values, or the new ones of an insertion.
const dataset::PacketRow& keyRow(const dataset::PacketChange& change);

// The order to apply the changes in, as indices into packet.changes: by key (the ticker's
// letters folded), the changes of one key in the packet's order. Applying changes of
// different keys in another order gives the same result, and sessions that take their rows'
// locks in one order do not deadlock each other. A packet with a modification that changes
// its key (it touches two keys) keeps its own order. Only after checkChanges() has passed.
std::vector<std::size_t> keyOrder(const dataset::ChangePacket& packet, const ColumnMap& map);

// What a packet holds, as the import history counts it.
struct ChangeCounts {
  long long inserted = 0, modified = 0;
};
ChangeCounts countChanges(const dataset::ChangePacket& packet);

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
std::string changeLabel(std::size_t number, const dataset::PacketChange& change,
                        const ColumnMap& map);

// Adds a row read from the database to a data packet; a row that the packet's fields cannot
// carry (stored by other means than this store) throws StoreError.
void addStoredRow(dataset::DataPacketWriter& writer, const dataset::PacketRow& row);

inline constexpr std::string_view kAlreadyStored =
    "a quote for that ticker and day is already stored";
inline constexpr std::string_view kNotStored = "no quote for that ticker and day is stored";

// The failures of change number (counted from 1), with their refusal codes: its key is stored
// already, is not stored, or the database refused it (error: the database's text).
StoreError alreadyStoredError(std::size_t number, const dataset::PacketChange& change,
                              const ColumnMap& map);
StoreError notStoredError(std::size_t number, const dataset::PacketChange& change,
                          const ColumnMap& map);
StoreError databaseError(std::size_t number, const dataset::PacketChange& change,
                         const ColumnMap& map, std::string_view error);

}  // namespace imq::store::detail
