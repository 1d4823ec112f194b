/*
 * Opens a SQLite connection set up for write-ahead logging and wraps its statements and
 * transactions. The setup, exec and fail turn SQLite's error codes into StoreError, while
 * SqliteStatement::step hands back the raw code for its caller to judge. SqliteDb checks the path,
 * opens the file and switches the journal before it is usable; statements and transactions then
 * work on that connection and must end before it closes. Lock waits come in two layers: SQLite's
 * own busy handler, and retryWhileBusy around calls which that handler does not cover.
 */
#include "apps/server/store/sqlitedb.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "apps/server/store/quotestore.h"
#include "base/refusals.h"

namespace imq::store::detail {

namespace {

constexpr int kBusyTimeoutMs = 10000;
// New files get this page size (measured here: fewer, fuller pages for the quote table's rows
// in key order); an existing file keeps the one it was made with.
constexpr int kPageSize = 16384;

// The low byte of an extended code is its primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xFF is 5, SQLITE_BUSY.
bool isBusy(int rc) {
  return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
}

}  // namespace

void checkStorePath(const std::string& path) {
  if (path.empty()) throw StoreError("no quote store file was given");
  if (path.find('\0') != std::string::npos)
    throw StoreError("the quote store path contains a NUL character");
  namespace fs = std::filesystem;
  // With an error_code these calls report instead of throwing, so a file that does not exist yet
  // simply counts as no folder and passes.
  std::error_code ec;
  const fs::path file(path);
  if (fs::is_directory(file, ec))
    throw StoreError("the quote store " + path + " is a folder, not a database file");
  const fs::path folder = file.parent_path();
  // A bare file name has an empty parent path: there is no folder to create.
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec)
      throw StoreError("cannot create the folder " + folder.string() +
                       " of the quote store: " + ec.message());
  }
}

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql,
                                 const std::string& storePath) {
  // The length counts the closing NUL too, which spares SQLite a copy of the text. PERSISTENT
  // tells it that the statement will be kept for long.
  if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()) + 1,
                         SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
    // The message is copied first, since later calls on the connection may overwrite it.
    // Finalizing a null statement does nothing.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw StoreError("the quote store " + storePath + ": " + error);
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

void SqliteStatement::bindText(int index, std::string_view text) {
  // A null pointer would bind SQL null, and an empty view may have one.
  sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                    SQLITE_STATIC);
}

void SqliteStatement::bindTextOrNull(int index, const std::string* text) {
  if (text)
    bindText(index, *text);
  else
    sqlite3_bind_null(stmt_, index);
}

void SqliteStatement::bindNumberOrNull(int index, std::optional<double> number) {
  if (number)
    sqlite3_bind_double(stmt_, index, *number);
  else
    sqlite3_bind_null(stmt_, index);
}

// The bytes are counted after the text is fetched, because fetching may convert the value.
// Building the string by length keeps a NUL inside the text.
std::string SqliteStatement::columnText(int i) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
  return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)))
              : std::string();
}

int SqliteStatement::step() {
  return sqlite3_step(stmt_);
}

// The run must end first: SQLite refuses to bind to a statement in the middle of one. The code
// sqlite3_reset returns only repeats the last step's error, so it is dropped.
void SqliteStatement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int retryWhileBusy(const std::function<int()>& attempt) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  // Seeded by the thread's id, so that threads waiting for one lock tend not to retry in step.
  thread_local std::minstd_rand random(
      static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
  for (;;) {
    const int rc = attempt();
    // The deadline is looked at after the attempt, so there is at least one, and the last may run
    // past it by its own busy wait.
    if (!isBusy(rc) || std::chrono::steady_clock::now() >= deadline) return rc;
    // random() % 16 gives 0 to 15, so the pause is 1 to 16 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1 + random() % 16));
  }
}

SqliteDb::SqliteDb(const std::string& path) : path_(path) {
  checkStorePath(path);
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A failed open usually still leaves a handle, which carries the message and has to be closed;
  // without one the text comes from the code alone.
  if (rc != SQLITE_OK) {
    const std::string error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw StoreError("cannot open the quote store " + path + ": " + error);
  }
  // The destructor does not run for a constructor that throws, so the handler closes the
  // connection. The journal statement is gone by then, as sqlite3_close refuses while a statement
  // is left.
  try {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // Must come before the switch to WAL, after which the page size can no longer be changed.
    execWaiting("PRAGMA page_size=" + std::to_string(kPageSize), "setting the page size");
    // Sessions opening a new file together meet here: the switch takes the file's exclusive
    // lock and SQLite does not wait for it through the busy handler.
    SqliteStatement journal(db_, "PRAGMA journal_mode=WAL", path_);
    const int step = retryWhileBusy([&] {
      journal.reset();
      return journal.step();
    });
    const char* mode = step == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(journal.get(), 0))
                           : nullptr;
    // SQLite may answer with the mode it kept instead of an error, so the mode's name is checked
    // as well. The text belongs to the statement and is used before the reset.
    if (!mode) fail("switching to a write-ahead journal");
    if (std::string_view(mode) != "wal")
      throw StoreError("the quote store " + path + " cannot use a write-ahead journal (mode " +
                       mode + ")");
    journal.reset();
    execWaiting("PRAGMA synchronous=NORMAL", "setting the synchronous mode");
  } catch (...) {
    sqlite3_close(db_);
    throw;
  }
}

SqliteDb::~SqliteDb() {
  sqlite3_close(db_);
}

void SqliteDb::exec(const std::string& sql, std::string_view action) {
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(action);
}

void SqliteDb::execWaiting(const std::string& sql, std::string_view action) {
  const int rc =
      retryWhileBusy([&] { return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr); });
  if (rc != SQLITE_OK) fail(action);
}

long long SqliteDb::changes() const {
  return sqlite3_changes64(db_);
}

std::string SqliteDb::errorText() const {
  return sqlite3_errmsg(db_);
}

// Reads the connection's last error, so it has to be called before anything else uses the
// connection.
void SqliteDb::fail(std::string_view action) const {
  const std::string what =
      "the quote store " + path_ + ": " + std::string(action) + " failed: " + errorText();
  if ((sqlite3_errcode(db_) & 0xFF) == SQLITE_FULL)
    throw StoreError(what, refusal::kStoreFull, {path_});
  throw StoreError(what, refusal::kStoreFailed, {path_, errorText()});
}

SqliteTransaction::SqliteTransaction(SqliteDb& db) : db_(db) {
  db_.exec("BEGIN IMMEDIATE", "starting a transaction");
}

SqliteTransaction::~SqliteTransaction() {
  // The result is ignored: after some errors, such as a full disk, SQLite has rolled back already
  // and this finds no transaction.
  if (open_) sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteTransaction::commit() {
  // When this throws, open_ stays true and the destructor rolls back.
  db_.exec("COMMIT", "committing the transaction");
  open_ = false;
}

}  // namespace imq::store::detail
