#pragma once
// The import leases of SQLite store tables, kept by the process. A SQLite file is served by one
// imq-server at a time (claimSqliteStore), so the sessions of this process are every session
// that imports into it: the lease and the set of open imports live here, in memory, and die with
// the process. Nothing of them is written to the file, so nothing can be left behind.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "apps/server/store/quotestore.h"

namespace imq::store::detail {

struct SqliteTableLeases {
  std::mutex mutex;              // never waited for inside a database transaction
  const void* holder = nullptr;  // the session holding the lease; null: free
  ImportId holderImport = kNoImport;
  std::set<ImportId> open;  // imports a session of this process has open
};

// The one record of the table in the file at path (an existing file: it is known by its device
// and inode, whatever name it was opened under), shared by every session of this process on it.
std::shared_ptr<SqliteTableLeases> sqliteTableLeases(const std::string& path,
                                                     const std::string& table);

// The claim of claimStoreForServer on a SQLite file: an exclusive flock on the database file
// itself; a second claim names the process holding it (from the system's lock table).
std::unique_ptr<StoreClaim> claimSqliteStore(const std::string& path);

}  // namespace imq::store::detail
