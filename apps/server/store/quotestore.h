#pragma once
// The application server's store of daily quotes: one table of the ten fields of a quote row,
// keyed by (year, month, day, ticker code without regard to case). SQLite or PostgreSQL.
// The key folds the case of ASCII letters only (ticker codes are ASCII); dates are texts,
// compared byte by byte. Beside it, the import history: one row per import a client made.
//
// A store session is used by one thread at a time; each server connection opens its own.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/errors.h"
#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"

namespace imq::store {

// A store operation failed; nothing of that operation was applied. what() is the server's text;
// code and values, when set, are the coded refusal a client gets for it (base/refusals.h).
// (An imq::Exception, so also a std::runtime_error.)
class StoreError : public Exception {
 public:
  explicit StoreError(const std::string& message, std::string code = {},
                      std::vector<std::string> values = {})
      : Exception(message), code_(std::move(code)), values_(std::move(values)) {}
  ~StoreError() override;
  const std::string& code() const { return code_; }
  const std::vector<std::string>& values() const { return values_; }

 private:
  std::string code_;
  std::vector<std::string> values_;
};

// A row of the import history; 0 names none.
using ImportId = long long;
inline constexpr ImportId kNoImport = 0;

enum class ImportOutcome { Running, Completed, Stopped, Failed, Cutoff };
// "running", "completed", "stopped", "failed", "cutoff": the names the history stores.
const char* importOutcomeName(ImportOutcome outcome);

struct ImportRecord {
  ImportId id = kNoImport;
  std::string started;      // UTC, ISO-8601 to the second: "2026-12-18T13:20:05Z"
  std::string ended;        // the same; empty while the import runs
  std::string client;       // the client's address and port, as the server's log names them
  std::string fileName;     // the file's base name (UTF-8); empty when the client gave none
  std::string clearedFrom;  // "YYYY-MM-DD" as the client sent the pieces; empty: no clearing
  long long rowsRemoved = 0;
  long long batches = 0;  // change packets applied
  long long inserted = 0;
  long long modified = 0;
  ImportOutcome outcome = ImportOutcome::Running;
  std::string error;  // why it failed; empty otherwise
  // "YYYY-MM-DD": the import ended after its clearing without completing (stopped, failed, cut
  // off), so the store holds only part of its file from that date on; until a later completed
  // import cleared from that date or earlier. Empty otherwise.
  std::string incompleteFrom;
  bool operator==(const ImportRecord&) const = default;
};

// The import that holds a store table's lease, as a refused clearing names it.
struct LeaseHolder {
  std::string client;    // its client's address and port
  std::string fileName;  // its file's name; empty when the client gave none
  std::string since;     // when it started, UTC, ISO-8601
  bool operator==(const LeaseHolder&) const = default;
};

// A quote's date as its pieces are stored: "2004", "01", "05".
struct QuoteDate {
  std::string year, month, day;
  bool operator==(const QuoteDate&) const = default;
};

// The check a clearing makes before it deletes (SetDelDtSup's file's last date and answer): the
// clearing deletes from its date on, also the days after the cleared file's last one, which the
// file does not bring back. When the store holds a quote dated after fileLast, the clearing is
// refused (StoreError, refusal later-quotes, nothing deleted) unless replaceUpTo is set and
// the store's latest quote is dated on or before it: the later quotes the caller agreed to
// delete are the ones up to the date it was shown.
struct LaterQuotesCheck {
  QuoteDate fileLast;
  std::optional<QuoteDate> replaceUpTo;
  // The refusal when the store's latest quote is latest (after fileLast), or nullopt.
  std::optional<StoreError> refusalFor(const QuoteDate& latest) const;
};

class IQuoteStore {
 public:
  virtual ~IQuoteStore() = default;
  // Deletes every quote dated on or after the date (texts compared byte by byte, year first),
  // in one transaction. Returns the number of rows deleted. With an import, the same
  // transaction records the clearing in its history row (the date, the rows removed). With a
  // check, the same transaction reads the store's latest date first and raises the check's
  // refusal, deleting nothing, when it refuses.
  virtual long long deleteFrom(const std::string& year, const std::string& month,
                               const std::string& day, ImportId import,
                               const std::optional<LaterQuotesCheck>& check) = 0;
  long long deleteFrom(const std::string& year, const std::string& month, const std::string& day,
                       ImportId import) {
    return deleteFrom(year, month, day, import, std::nullopt);
  }
  long long deleteFrom(const std::string& year, const std::string& month, const std::string& day) {
    return deleteFrom(year, month, day, kNoImport, std::nullopt);
  }
  // A data packet (JSON, docs/packets.md) of the rows dated on or after the date.
  virtual std::string dataPacketFrom(const std::string& year, const std::string& month,
                                     const std::string& day) = 0;
  // Applies every change in one transaction, all or nothing. An insertion whose key exists,
  // or a modification or deletion whose key does not, fails the whole packet with StoreError.
  // Changes of different keys are applied in key order (those of one key in the packet's
  // order). With an import, the same transaction counts the packet in its history row.
  virtual void applyChanges(const dataset::ChangePacket& packet, ImportId import) = 0;
  void applyChanges(const dataset::ChangePacket& packet) { applyChanges(packet, kNoImport); }
  // The same for a packet as the server reads it off the wire, with the same failures; the
  // stores apply it without a copy of its rows. By default it is copied into a ChangePacket.
  virtual void applyChanges(const dataset::FlatChangePacket& packet, ImportId import);
  // Rows stored (for tests and logs).
  virtual long long rowCount() = 0;
  // The date of the latest quote stored, read from the end of the key (never a scan of the
  // table); nullopt when none is stored.
  virtual std::optional<QuoteDate> latestDate() = 0;

  // Opens an import's history row (outcome running, nothing counted yet). Texts are UTF-8. The
  // row is this session's: no other session closes it as abandoned while this one lives.
  virtual ImportId startImport(const std::string& started, const std::string& client,
                               const std::string& fileName) = 0;
  // Closes it with its outcome (not Running) and lets go of its lease, if it holds it; an import
  // that has ended already stays as it is. One that ended after its clearing without completing
  // marks its period incomplete from the clearing's date; a completed one takes the mark off the
  // periods its clearing covered (marked from its date or later); a completion of a row that
  // has ended already (cut off by a sweep once its session was lost) raises StoreError
  // lease-not-held, since it was not recorded. When the row cannot be
  // written (a full disk) this raises, and the lease is let go of all the same (the import has
  // ended); the row stays this session's, running, for the caller to close again.
  virtual void endImport(ImportId import, ImportOutcome outcome, const std::string& ended,
                         const std::string& error) = 0;
  // The lease on the store table: one import at a time clears and writes, from its clearing to
  // its end. Takes it for import (a running import this session opened), or keeps it when this
  // session holds it for that import already; nullopt then. When another import holds it,
  // changes nothing and says which. The lease ends with its import (endImport) or with its
  // session, however that ends (a closed connection, a dead server): the database (PostgreSQL)
  // or the process (SQLite, which one server at a time serves: claimStoreForServer) lets go of
  // it, so none is ever left behind. Taking it first closes the imports whose sessions are
  // gone (closeAbandonedImports at now).
  virtual std::optional<LeaseHolder> takeLease(ImportId import, const std::string& now) = 0;
  // This session holds the lease for import now (SQLite: in this process; PostgreSQL: on the
  // database connection it was taken on). A write that stands on the lease asks it right before
  // it writes: only this session lets go of its lease, and a PostgreSQL session that lost its
  // connection meanwhile refuses the write itself (lease-lost).
  virtual bool holdsLease(ImportId import) = 0;
  // Lets go of the lease held for import (a clearing refused after taking it), the import left
  // open; nothing when this session does not hold it for import.
  virtual void releaseLease(ImportId import) = 0;
  // Closes as cut off, at ended, every running import whose session is gone; never one whose
  // session lives, on this server or another. Returns how many it closed.
  virtual int closeAbandonedImports(const std::string& ended) = 0;
  // The newest limit rows of the history, newest first.
  virtual std::vector<ImportRecord> importHistory(int limit) = 0;
};

// Opens a session on the database named by spec: "postgresql://..." (or "postgres://...") for
// PostgreSQL, otherwise a SQLite file path. Creates the schema when it is missing.
// SQLite: WAL journal, synchronous NORMAL, waits up to 10 s for another session's lock; a missing
// file (and its missing folders) is created. PostgreSQL: the URL as libpq takes it; sessions of
// several processes may create the schema at the same time.
std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec);

// The same, keeping the quotes in the table named table instead of "quotes", and the import
// history in table + "_history": ASCII letters, digits and underscores, not starting with a
// digit, at most 55 characters (anything else throws StoreError; the history's name must stay
// within PostgreSQL's 63). Lets several test processes share one database without meeting.
std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec, const std::string& table);

// What a server holds for as long as it serves a store (claimStoreForServer).
class StoreClaim {
 public:
  virtual ~StoreClaim() = default;
};

// Claims the store for this server process, for as long as the claim lives. A SQLite file is
// served by one imq-server at a time, since its imports' lease lives in that server's memory: a
// second server is refused with StoreError naming the first's process. The claim is a lock on
// the database file itself (flock), so it is known by the file, not by the name it was opened
// under: a hard link, a symbolic link, a bind mount or a relative path of a served file is
// refused too. A missing file (and its missing folders) is created first, empty. The system
// drops the lock when the process ends, however it ends. Claim before opening a session on the
// file, and let go of the claim only after every session on it has closed (closing the claim's
// descriptor would drop the process's record locks on the file, SQLite's among them).
// PostgreSQL's lease lives in the database, so any number of servers share one: null.
std::unique_ptr<StoreClaim> claimStoreForServer(const std::string& spec);

// A store address as it may be shown or logged: a PostgreSQL URL without its password (and without
// any other parameter but user, host, port and database); a SQLite path as it is.
std::string storeDisplayName(const std::string& spec);

// The refusal of a completion whose history row has ended already (endImport).
StoreError closedAlready(ImportId import);

// The fields of a stored quote row as the packets carry them, in cdsImportacao's order:
// CDNEGOPAPEL, NMEMIPAPEL, ANETLBOV, MEETLBOV, DIETLBOV, BIETLBOV, SEETLBOV, TRETLBOV,
// VRMEDPAPEL, VRULTPAPEL.
const std::vector<dataset::PacketField>& quoteFields();

}  // namespace imq::store
