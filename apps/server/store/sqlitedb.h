#pragma once
// A thin owner of a SQLite connection and its prepared statements, throwing StoreError.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace imq::store::detail {

// Runs attempt again while it answers SQLITE_BUSY or SQLITE_LOCKED, after a short randomized
// pause, until the sessions' busy timeout has passed; returns its last answer. For the waits
// that SQLite's busy handler does not cover.
int retryWhileBusy(const std::function<int()>& attempt);

// A store path SQLite may open or create: not empty, no NUL, not a folder; its missing folders
// are created. Raises StoreError saying what is wrong.
void checkStorePath(const std::string& path);

class SqliteStatement {
 public:
  // storePath only names the store in the failure's text.
  SqliteStatement(sqlite3* db, const std::string& sql, const std::string& storePath);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // Texts are bound without a copy: they must live until reset().
  void bindText(int index, std::string_view text);
  void bindTextOrNull(int index, const std::string* text);
  void bindNumberOrNull(int index, std::optional<double> number);
  // SQLITE_ROW, SQLITE_DONE or the (extended) error code; never throws.
  int step();
  // Ends the run and drops the bindings; safe to call at any time.
  void reset();
  sqlite3_stmt* get() const { return stmt_; }
  // Column i of the row in hand as text, with its bytes as stored; a NULL is empty.
  std::string columnText(int i) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement when the scope ends, so that no read stays open after a failure.
class StatementRun {
 public:
  explicit StatementRun(SqliteStatement& statement) : statement_(statement) {}
  ~StatementRun() { statement_.reset(); }
  StatementRun(const StatementRun&) = delete;
  StatementRun& operator=(const StatementRun&) = delete;
  SqliteStatement& operator*() { return statement_; }
  SqliteStatement* operator->() { return &statement_; }

 private:
  SqliteStatement& statement_;
};

class SqliteDb {
 public:
  // Opens (creating when missing, with 16 KiB pages) the file; WAL journal, synchronous NORMAL,
  // 10 s busy wait.
  explicit SqliteDb(const std::string& path);
  ~SqliteDb();
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;

  sqlite3* get() const { return db_; }
  const std::string& path() const { return path_; }
  void exec(const std::string& sql, std::string_view action);
  // The same, retried while another session holds a lock (retryWhileBusy).
  void execWaiting(const std::string& sql, std::string_view action);
  long long changes() const;
  std::string errorText() const;
  // StoreError("the quote store PATH: ACTION failed: ERROR"): store-full when the disk is full,
  // else store-failed.
  [[noreturn]] void fail(std::string_view action) const;

 private:
  sqlite3* db_ = nullptr;
  std::string path_;
};

// BEGIN IMMEDIATE (the write lock is taken at once, waiting as the busy timeout allows, so a
// write never fails half-way for a lock); rolled back unless committed.
class SqliteTransaction {
 public:
  explicit SqliteTransaction(SqliteDb& db);
  ~SqliteTransaction();
  SqliteTransaction(const SqliteTransaction&) = delete;
  SqliteTransaction& operator=(const SqliteTransaction&) = delete;
  void commit();

 private:
  SqliteDb& db_;
  bool open_ = true;
};

}  // namespace imq::store::detail
