#pragma once
// The application server's store of daily quotes: one table of the ten fields of a quote row,
// keyed by (year, month, day, ticker code without regard to case). SQLite or PostgreSQL.
// The key folds the case of ASCII letters only (ticker codes are ASCII); dates are texts,
// compared byte by byte.
//
// A store session is used by one thread at a time; each server connection opens its own.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/packetcodec.h"
#include "host/core/errors.h"

namespace imq::store {

// A store operation failed; nothing of that operation was applied. what() is the user's text.
// (An imq::Exception, so also a std::runtime_error.)
class StoreError : public Exception {
 public:
  using Exception::Exception;
  ~StoreError() override;
};

class IQuoteStore {
 public:
  virtual ~IQuoteStore() = default;
  // Deletes every quote dated on or after the date (texts compared byte by byte, year first),
  // in one transaction. Returns the number of rows deleted.
  virtual long long deleteFrom(const std::string& year, const std::string& month,
                               const std::string& day) = 0;
  // A data packet (JSON, docs/packets.md) of the rows dated on or after the date.
  virtual std::string dataPacketFrom(const std::string& year, const std::string& month,
                                     const std::string& day) = 0;
  // Applies every change in one transaction, all or nothing. An insertion whose key exists,
  // or a modification or deletion whose key does not, fails the whole packet with StoreError.
  virtual void applyChanges(const dataset::ChangePacket& packet) = 0;
  // Rows stored (for tests and logs).
  virtual long long rowCount() = 0;
};

// Opens a session on the database named by spec: "postgresql://..." (or "postgres://...") for
// PostgreSQL, otherwise a SQLite file path. Creates the schema when it is missing.
// SQLite: WAL journal, synchronous NORMAL, waits up to 10 s for another session's lock; a missing
// file (and its missing folders) is created. PostgreSQL: the URL as libpq takes it; sessions of
// several processes may create the schema at the same time.
std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec);

// The same, keeping the quotes in the table named table instead of "quotes": ASCII letters,
// digits and underscores, not starting with a digit, at most 63 characters (anything else
// throws StoreError). Lets several test processes share one database without meeting.
std::unique_ptr<IQuoteStore> openQuoteStore(const std::string& spec, const std::string& table);

// A store address as it may be shown or logged: a PostgreSQL URL without its password (and without
// any other parameter but user, host, port and database); a SQLite path as it is.
std::string storeDisplayName(const std::string& spec);

// The fields of a stored quote row as the packets carry them, in cdsImportacao's order:
// CDNEGOPAPEL, NMEMIPAPEL, ANETLBOV, MEETLBOV, DIETLBOV, BIETLBOV, SEETLBOV, TRETLBOV,
// VRMEDPAPEL, VRULTPAPEL.
const std::vector<dataset::PacketField>& quoteFields();

}  // namespace imq::store
