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
// itself; a second claim names the process holding it (from the system's lock table). The claim
// also keeps the file's reserve (below) for as long as it lives.
std::unique_ptr<StoreClaim> claimSqliteStore(const std::string& path);

// Room kept on the store's disk for closing an import's history row once the disk is full, so
// that no ended import stays "running": the file PATH-reserve beside the store, 1 MiB, made by
// the server's claim when the disk has the room. A closing that cannot be written for a full
// disk gives it back to the disk and is tried again; then as much of it as the disk allows is
// kept again. (A SQLite write in WAL mode needs new room on the disk, however small it is.)
class SqliteReserve {
 public:
  explicit SqliteReserve(std::string storePath);
  ~SqliteReserve();
  SqliteReserve(const SqliteReserve&) = delete;
  SqliteReserve& operator=(const SqliteReserve&) = delete;
  // Gives the room back to the disk; false when there was none to give.
  bool release();
  // Takes room again, as much of the reserve's size as the disk has (down to 64 KiB).
  void restore() noexcept;

 private:
  const std::string path_;
  std::mutex mutex_;
  bool held_ = false;
};

// The reserve of the store file at path, as this process's claim keeps it; null when none does.
std::shared_ptr<SqliteReserve> sqliteReserve(const std::string& path);

}  // namespace imq::store::detail
