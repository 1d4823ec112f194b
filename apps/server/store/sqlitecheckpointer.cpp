#include "apps/server/store/sqlitecheckpointer.h"

#include <sqlite3.h>

#include <system_error>

namespace imq::store::detail {

SqliteCheckpointer::SqliteCheckpointer(sqlite3* writer, std::string path)
    : writer_(writer), path_(std::move(path)) {
  sqlite3_wal_hook(writer_, &SqliteCheckpointer::onCommit, this);
}

SqliteCheckpointer::~SqliteCheckpointer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  sqlite3_wal_autocheckpoint(writer_, kPages);
}

int SqliteCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int pages) {
  auto& c = *static_cast<SqliteCheckpointer*>(self);
  if (pages < kPages) return SQLITE_OK;
  bool checkpointHere = pages >= kInlinePages;
  {
    std::lock_guard lock(c.mutex_);
    if (!c.started_ && !c.failed_) {
      try {
        c.thread_ = std::thread([&c] { c.run(); });
        c.started_ = true;
      } catch (const std::system_error&) {
        c.failed_ = true;
      }
    }
    checkpointHere = checkpointHere || c.failed_;
    c.wanted_ = true;
  }
  c.wake_.notify_one();
  // The commit has succeeded already: what the checkpoint answers changes nothing of it.
  if (checkpointHere)
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  return SQLITE_OK;
}

void SqliteCheckpointer::run() {
  sqlite3* own = nullptr;
  // A connection reaches the journal only once it has read the file; until then its
  // checkpoints do nothing.
  if (sqlite3_open_v2(path_.c_str(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(own, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) !=
          SQLITE_OK) {
    sqlite3_close(own);
    std::lock_guard lock(mutex_);
    failed_ = true;  // the writer's commits checkpoint themselves from now on
    return;
  }
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return wanted_ || stopping_; });
      if (stopping_) break;
      wanted_ = false;
    }
    int log = 0, copied = 0;
    if (sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) !=
        SQLITE_OK)
      continue;
    // Caught up with a long journal: while no transaction is open (the writer waits for its
    // next packet), a restart checkpoint makes the next transaction write the journal from its
    // start again. It does not wait: with a transaction open it does nothing more.
    if (log >= kRestartPages && copied == log)
      sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
  }
  sqlite3_close(own);
}

}  // namespace imq::store::detail
