/*
 * Keeps quotes and the history of their imports in two tables of one SQLite file, and applies
 * change packets to them. Opening a store creates or extends the tables; statements are prepared
 * at first use and kept. A packet is read into one buffer and applied in key order in a single
 * transaction, with long runs of insertions grouped, and its counts go into the import's history
 * row in that same transaction. Who holds the import lease and which imports are open is kept in
 * memory, in a record shared by the process's sessions under a mutex; the sweep for abandoned
 * imports compares that record with the rows still marked running.
 */
#include "apps/server/store/sqlitequotestore.h"

#include <sqlite3.h>

#include <array>
#include <set>
#include <span>
#include <vector>

#include "apps/server/store/quotechange.h"
#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/sqlitecheckpointer.h"
#include "apps/server/store/sqlitedb.h"
#include "apps/server/store/sqliteleases.h"
#include "base/refusals.h"

namespace imq::store::detail {

namespace {

// The key is (year, month, day, ticker). Without a rowid the rows live in the key's own tree:
// one tree to write instead of two (measured ~10% faster here on rows in key order).
std::string schemaSql(const std::string& table) {
  // The key is gathered in column order while the columns are written. NOCASE on a key column
  // holds for the primary key too: with abc1 stored, ABC1 on the same date is a duplicate.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  std::string key;
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& field = fieldOfColumn(c);
    sql += columnName(c);
    sql += field.type == dataset::TFieldType::ftString ? " TEXT" : " REAL";
    if (field.keyPosition != dataset::kNotInKey) {
      sql += " NOT NULL";
      key += std::string(key.empty() ? "" : ", ") + columnName(c);
    }
    if (field.caseless) sql += " COLLATE NOCASE";
    sql += ", ";
  }
  return sql + "PRIMARY KEY (" + key + ")) WITHOUT ROWID";
}

// One row per import; times are ISO-8601 UTC texts, the cleared date "YYYY-MM-DD".
std::string historySchemaSql(const std::string& history) {
  // As an INTEGER PRIMARY KEY, id is the rowid itself, which startImport reads back after its
  // insertion. IF NOT EXISTS leaves an existing table as it is, so a column added here also needs
  // an ALTER TABLE in the store's constructor.
  return "CREATE TABLE IF NOT EXISTS " + history +
         " (id INTEGER PRIMARY KEY, started TEXT NOT NULL, ended TEXT, client TEXT NOT NULL, "
         "file_name TEXT NOT NULL, cleared_from TEXT, rows_removed INTEGER NOT NULL DEFAULT 0, "
         "batches INTEGER NOT NULL DEFAULT 0, inserted INTEGER NOT NULL DEFAULT 0, "
         "modified INTEGER NOT NULL DEFAULT 0, outcome TEXT NOT NULL DEFAULT 'running', "
         "error TEXT NOT NULL DEFAULT '', incomplete_from TEXT)";
}

// Runs of insertions go in this many rows to a statement: a fiftieth of the statements to bind,
// step and reset, and one cursor on the key's tree for all of them.
constexpr int kRowsPerInsert = 50;

// These values index statements_, so kStatementCount must stay last. A new one needs its text in
// statementSql, and its parameter numbers must match the method that binds them.
enum Statement {
  kInsert,
  kInsertRows,
  kUpdate,
  kUpdateValues,
  kDelete,
  kDeleteFrom,
  kSelectFrom,
  kCount,
  kLatestDate,
  kStartImport,
  kEndImport,
  kTakeOffIncomplete,
  kRecordClearing,
  kCountBatch,
  kHistory,
  kRunningImports,
  kCutOff,
  kLeaseHolder,
  kStatementCount
};

// An insertion of rows rows, row r's columns bound to ?(r * kColumnCount + 1) onwards.
std::string insertSql(const std::string& table, int rows) {
  // Parameters count from 1 across the rows: with 10 columns, row 2's column 3 would be ?24 (2 *
  // 10 + 3 + 1). rows times kColumnCount must stay within SQLite's limit on parameters.
  std::string sql = "INSERT INTO " + table + " (" + columnList() + ") VALUES ";
  for (int r = 0; r < rows; ++r) {
    sql += r ? ", (" : "(";
    for (int c = 0; c < kColumnCount; ++c)
      sql += (c ? ", ?" : "?") + std::to_string(r * kColumnCount + c + 1);
    sql += ")";
  }
  return sql;
}

// Both table names come already quoted and go into the text as they are.
std::string statementSql(Statement which, const std::string& table, const std::string& history) {
  // The key's columns equal to parameters first .. first + 3 (the ticker under NOCASE).
  auto keyAt = [](int first) {
    auto p = [&](int i) { return "?" + std::to_string(first + i); };
    return "ANETLBOV = " + p(0) + " AND MEETLBOV = " + p(1) + " AND DIETLBOV = " + p(2) +
           " AND CDNEGOPAPEL = " + p(3);
  };
  // A row value compares from left to right: from 2024, 02, 01 onward, 2024, 03, 01 is in and
  // 2023, 12, 31 is out. Comparing the three columns separately would lose rows such as 2025, 01,
  // 01.
  const std::string fromDate = " WHERE (ANETLBOV, MEETLBOV, DIETLBOV) >= (?1, ?2, ?3)";
  switch (which) {
    case kInsert:
      return insertSql(table, 1);
    case kInsertRows:
      return insertSql(table, kRowsPerInsert);
    case kUpdate: {
      // The new row takes ?1 to ?kColumnCount and the old key the four parameters after it, so a
      // modification may also change the key.
      std::string sql = "UPDATE " + table + " SET ";
      for (int c = 0; c < kColumnCount; ++c)
        sql += std::string(c ? ", " : "") + columnName(c) + " = ?" + std::to_string(c + 1);
      return sql + " WHERE " + keyAt(kColumnCount + 1);
    }
    case kUpdateValues: {
      // Only for a row whose key already holds the new key byte for byte: setting a key
      // column, even to its own value, makes SQLite move the row out of the key's tree and back.
      std::string sql = "UPDATE " + table + " SET ";
      // The key columns are not set here, but ?1 to ?4 still find the row. That relies on the four
      // key columns being the table's first, in keyAt's order, since bindRow numbers parameters by
      // column. With abc1 stored and ABC1 new, the BINARY comparison finds no row, and the full
      // update rewrites the ticker.
      for (int c = kName; c < kColumnCount; ++c)
        sql += std::string(c != kName ? ", " : "") + columnName(c) + " = ?" + std::to_string(c + 1);
      return sql + " WHERE " + keyAt(1) + " AND CDNEGOPAPEL = ?4 COLLATE BINARY";
    }
    case kDelete:
      return "DELETE FROM " + table + " WHERE " + keyAt(1);
    case kDeleteFrom:
      return "DELETE FROM " + table + fromDate;
    case kSelectFrom:
      return "SELECT " + quoteFieldList() + " FROM " + table + fromDate +
             " ORDER BY ANETLBOV, MEETLBOV, DIETLBOV, CDNEGOPAPEL";
    case kCount:
      return "SELECT count(*) FROM " + table;
    case kLatestDate:
      return latestDateSql(table);
    case kStartImport:
      return "INSERT INTO " + history + " (started, client, file_name) VALUES (?1, ?2, ?3)";
    case kEndImport:
      // The test for 'running' lets a row be closed once; a second closing changes no row, which
      // closeRow sees in the count. An import that did not complete leaves its period incomplete
      // from the date it cleared, or null when it cleared nothing.
      return "UPDATE " + history +
             " SET outcome = ?2, ended = ?3, error = ?4, incomplete_from = CASE WHEN ?2 = "
             "'completed' THEN NULL ELSE cleared_from END WHERE id = ?1 AND outcome = 'running'";
    case kTakeOffIncomplete:
      // A completed import makes whole the incomplete periods that begin on or after its own
      // cleared date. Cleared from 2024-01-01, it takes off a mark of 2024-03-15 but leaves one of
      // 2023-12-01. Without a cleared date the comparison is null and no mark goes.
      return "UPDATE " + history + " SET incomplete_from = NULL WHERE incomplete_from >= " +
             "(SELECT cleared_from FROM " + history + " WHERE id = ?1)";
    case kRecordClearing:
      // A second clearing by the same import replaces the date but adds to the rows removed.
      return "UPDATE " + history +
             " SET cleared_from = ?2, rows_removed = rows_removed + ?3 WHERE id = ?1";
    case kCountBatch:
      return "UPDATE " + history +
             " SET batches = batches + 1, inserted = inserted + ?2, modified = modified + ?3 "
             "WHERE id = ?1";
    case kHistory:
      // The order of these columns is what importHistory reads by number.
      return "SELECT id, started, ended, client, file_name, cleared_from, rows_removed, batches, "
             "inserted, modified, outcome, error, incomplete_from FROM " +
             history + " ORDER BY id DESC LIMIT ?1";
    case kRunningImports:
      return "SELECT id FROM " + history + " WHERE outcome = 'running'";
    case kCutOff:
      return "UPDATE " + history +
             " SET outcome = 'cutoff', ended = ?2, error = ?3, incomplete_from = cleared_from "
             "WHERE id = ?1 AND outcome = 'running'";
    case kLeaseHolder:
      return "SELECT client, file_name, started FROM " + history + " WHERE id = ?1";
    case kStatementCount:
      break;
  }
  return {};
}

// These are extended codes, which step returns because SqliteDb turns them on; otherwise both
// would arrive as plain SQLITE_CONSTRAINT.
bool isKeyViolation(int rc) {
  return rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE;
}

// One session on the store, with its own connection, statements and packet buffer. The connection
// is opened without SQLite's mutex, so one thread at a time may use a session; what sessions share
// is leases_, under its own mutex.
class SqliteQuoteStore final : public IQuoteStore {
 public:
  SqliteQuoteStore(const std::string& path, const std::string& table)
      : db_(path), table_("\"" + table + "\""), history_("\"" + historyTableName(table) + "\"") {
    // In one write transaction taken at once: sessions opening a new file together wait for
    // each other here instead of failing on a read lock turned write lock.
    db_.execWaiting("BEGIN IMMEDIATE", "starting to create the quote tables");
    // Begun and rolled back by hand, because SqliteTransaction starts with a plain exec, without
    // the retries of execWaiting.
    try {
      db_.exec(schemaSql(table_), "creating the quote table");
      db_.exec(historySchemaSql(history_), "creating the import history table");
      // A history table made without this column gets it here, and its earlier rows are marked
      // before the commit, so no other session sees the column without its marks.
      if (!historyHasColumn("incomplete_from")) {
        db_.exec("ALTER TABLE " + history_ + " ADD COLUMN incomplete_from TEXT",
                 "adding the incomplete periods to the import history");
        db_.exec(markEarlierIncompleteSql(history_), "marking the incomplete periods");
      }
      db_.exec("COMMIT", "creating the quote tables");
    } catch (...) {
      sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    // Looked up once the file exists, since the shared record is found by the file's device and
    // inode. It takes the table's bare name, not the quoted one.
    leases_ = sqliteTableLeases(path, table);
  }

  // Imports this session did not end stay 'running' in the file but leave the open set, so the
  // next sweep closes them as cut off. A lease still held is freed for other sessions.
  ~SqliteQuoteStore() override {
    const std::lock_guard lock(leases_->mutex);
    for (ImportId import : mine_) leases_->open.erase(import);
    if (leases_->holder == this) {
      leases_->holder = nullptr;
      leases_->holderImport = kNoImport;
    }
  }

  long long deleteFrom(const std::string& year, const std::string& month, const std::string& day,
                       ImportId import, const std::optional<LaterQuotesCheck>& check) override {
    // With nothing to check or record, the single DELETE is a transaction of its own.
    if (import == kNoImport && !check) return deleteOnly(year, month, day);
    SqliteTransaction transaction(db_);
    // Read in the deletion's own write transaction: what it found is what it deletes.
    if (check)
      if (const std::optional<QuoteDate> latest = latestDate())
        if (std::optional<StoreError> refused = check->refusalFor(*latest)) throw *refused;
    const long long removed = deleteOnly(year, month, day);
    if (import != kNoImport) {
      // A named string declared before the run, because it is bound without a copy and must
      // outlive the step.
      const std::string date = year + "-" + month + "-" + day;
      StatementRun run(statement(kRecordClearing));
      sqlite3_bind_int64(run->get(), 1, import);
      run->bindText(2, date);
      sqlite3_bind_int64(run->get(), 3, removed);
      if (run->step() != SQLITE_DONE) db_.fail("recording the clearing in the import history");
    }
    transaction.commit();
    return removed;
  }

  std::string dataPacketFrom(const std::string& year, const std::string& month,
                             const std::string& day) override {
    dataset::DataPacketWriter writer(quoteFields());
    // One row serves for the whole reading: the loop overwrites each of its cells, nulls included,
    // so nothing carries over from the row before.
    dataset::PacketRow row(kColumnCount);
    StatementRun run(statement(kSelectFrom));
    bindDate(*run, year, month, day);
    sqlite3_stmt* stmt = run->get();
    int rc;
    while ((rc = run->step()) == SQLITE_ROW) {
      for (int i = 0; i < kColumnCount; ++i) {
        // The query returns the columns in the packet's field order, not the table's, so the type
        // is looked up through the table column of field i. Text columns are those numbered below
        // kFirstNumberColumn.
        const bool isText = columnOfQuoteField()[i] < kFirstNumberColumn;
        // Nulls are sorted out first: read as a number a null would become 0, and read as text it
        // would give a null pointer.
        if (sqlite3_column_type(stmt, i) == SQLITE_NULL) {
          row[i] = std::monostate{};
        } else if (isText) {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
          row[i] = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        } else {
          row[i] = sqlite3_column_double(stmt, i);
        }
      }
      addStoredRow(writer, row);
    }
    // The loop ends on an error as well as at the last row; without this test a packet cut short
    // would pass for a full one.
    if (rc != SQLITE_DONE) db_.fail("reading the quotes from a date onward");
    return writer.finish();
  }

  void applyChanges(const dataset::ChangePacket& packet, ImportId import) override {
    // Both forms of packet are read into changes_, so the applying below is the same for either.
    changes_.read(packet);
    apply(import);
  }

  void applyChanges(const dataset::FlatChangePacket& packet, ImportId import) override {
    changes_.read(packet);
    apply(import);
  }

  long long rowCount() override {
    StatementRun run(statement(kCount));
    // A count gives one row even for an empty table, so any other answer is a failure.
    if (run->step() != SQLITE_ROW) db_.fail("counting the quotes");
    return sqlite3_column_int64(run->get(), 0);
  }

  std::optional<QuoteDate> latestDate() override {
    StatementRun run(statement(kLatestDate));
    const int rc = run->step();
    // No row means that the table holds no quotes.
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) db_.fail("reading the latest quote date");
    return QuoteDate{run->columnText(0), run->columnText(1), run->columnText(2)};
  }

  ImportId startImport(const std::string& started, const std::string& client,
                       const std::string& fileName) override {
    // Opened and counted as open at once: a sweep never sees the row without its session.
    const std::lock_guard lock(leases_->mutex);
    StatementRun run(statement(kStartImport));
    run->bindText(1, started);
    run->bindText(2, client);
    run->bindText(3, fileName);
    if (run->step() != SQLITE_DONE) db_.fail("opening the import's history row");
    // The last rowid is the connection's own, so insertions by other sessions do not disturb it.
    const ImportId import = sqlite3_last_insert_rowid(db_.get());
    leases_->open.insert(import);
    mine_.insert(import);
    return import;
  }

  void endImport(ImportId import, ImportOutcome outcome, const std::string& ended,
                 const std::string& error) override {
    // The import has ended whether or not its row can be written: its lease goes either way.
    struct LetGo {
      SqliteQuoteStore& store;
      ImportId import;
      // Runs on every way out, after a failed closing too. It locks the leases' mutex, which is
      // not recursive; the lock taken at the end of endImport is declared after letGo and so is
      // released before this runs.
      ~LetGo() { store.releaseLease(import); }
    } letGo{*this, import};
    try {
      closeRow(import, outcome, ended, error);
    } catch (const StoreError& e) {
      // The disk is full: the room kept for this goes back to it, and the row is closed now.
      const std::shared_ptr<SqliteReserve> reserve =
          e.code() == refusal::kStoreFull ? sqliteReserve(db_.path()) : nullptr;
      // Rethrows the first failure when the disk was not full, when this process keeps no reserve
      // for the file, or when the reserve had no room to give.
      if (!reserve || !reserve->release()) throw;
      closeRow(import, outcome, ended, error);
      reserve->restore();
    }
    // Reached once the row is closed. After a failure the import stays in both sets, so a sweep
    // leaves its row alone until this session goes.
    const std::lock_guard lock(leases_->mutex);
    leases_->open.erase(import);
    mine_.erase(import);
  }

  // Both must match, because one session may have several imports open while the lease stands for
  // one of them.
  bool holdsLease(ImportId import) override {
    const std::lock_guard lock(leases_->mutex);
    return leases_->holder == this && leases_->holderImport == import;
  }

  // Does nothing unless this session holds the lease for this very import, so endImport may call
  // it for any import: when the lease is with import 8, ending import 7 leaves it there.
  void releaseLease(ImportId import) override {
    const std::lock_guard lock(leases_->mutex);
    if (leases_->holder == this && leases_->holderImport == import) {
      leases_->holder = nullptr;
      leases_->holderImport = kNoImport;
    }
  }

  // Returns nothing when the lease is granted, and otherwise who holds it. A session that already
  // holds it passes it on to the import given here.
  std::optional<LeaseHolder> takeLease(ImportId import, const std::string& now) override {
    {
      const std::lock_guard lock(leases_->mutex);
      // The holder's row is read with the mutex still held, so the lease cannot change hands
      // between the test and the answer.
      if (leases_->holder && leases_->holder != this) return holderOf(leases_->holderImport);
      leases_->holder = this;
      leases_->holderImport = import;
    }
    // Called after the block has released the mutex, as the sweep locks it again. The sweep
    // follows the granting, so rows left running by sessions that are gone are closed before the
    // new import goes on.
    closeAbandonedImports(now);
    return std::nullopt;
  }

  int closeAbandonedImports(const std::string& ended) override {
    // Under the lock, so that no import opens or ends between the reading and the closing.
    const std::lock_guard lock(leases_->mutex);
    std::vector<ImportId> abandoned;
    {
      StatementRun run(statement(kRunningImports));
      int rc;
      while ((rc = run->step()) == SQLITE_ROW) {
        const ImportId id = sqlite3_column_int64(run->get(), 0);
        // A running row that no session of the process has open has lost its session. With rows 3,
        // 5 and 7 running and 5 open, 3 and 7 are closed.
        if (!leases_->open.contains(id)) abandoned.push_back(id);
      }
      if (rc != SQLITE_DONE) db_.fail("reading the running imports");
    }
    if (abandoned.empty()) return 0;
    // The mutex comes first and the write transaction second, as in startImport. Code that waited
    // for the mutex inside a transaction could block against this until the busy timeout.
    SqliteTransaction transaction(db_);
    for (ImportId id : abandoned) {
      StatementRun run(statement(kCutOff));
      sqlite3_bind_int64(run->get(), 1, id);
      run->bindText(2, ended);
      run->bindText(3, kAbandonedError);
      if (run->step() != SQLITE_DONE) db_.fail("closing an abandoned import");
    }
    transaction.commit();
    return static_cast<int>(abandoned.size());
  }

  // Newest imports first. SQLite takes a negative limit as no limit.
  std::vector<ImportRecord> importHistory(int limit) override {
    std::vector<ImportRecord> records;
    StatementRun run(statement(kHistory));
    sqlite3_bind_int(run->get(), 1, limit);
    sqlite3_stmt* stmt = run->get();
    auto text = [&](int i) { return run->columnText(i); };
    int rc;
    while ((rc = run->step()) == SQLITE_ROW) {
      ImportRecord r;
      r.id = sqlite3_column_int64(stmt, 0);
      r.started = text(1);
      // Null columns, such as the end of a running import, come back as empty texts.
      r.ended = text(2);
      r.client = text(3);
      r.fileName = text(4);
      r.clearedFrom = text(5);
      r.rowsRemoved = sqlite3_column_int64(stmt, 6);
      r.batches = sqlite3_column_int64(stmt, 7);
      r.inserted = sqlite3_column_int64(stmt, 8);
      r.modified = sqlite3_column_int64(stmt, 9);
      // An outcome text that has no known name is shown as running.
      r.outcome = importOutcomeNamed(text(10)).value_or(ImportOutcome::Running);
      r.error = text(11);
      r.incompleteFrom = text(12);
      records.push_back(std::move(r));
    }
    if (rc != SQLITE_DONE) db_.fail("reading the import history");
    return records;
  }

 private:
  bool historyHasColumn(const char* column) {
    SqliteStatement info(db_.get(), "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2",
                         db_.path());
    // Takes the quotes off again, since the name is bound here as a value: a quoted name of 8
    // characters gives the 6 from position 1.
    const std::string history = historyTableName(table_.substr(1, table_.size() - 2));
    info.bindText(1, history);
    info.bindText(2, column);
    const int rc = info.step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) db_.fail("reading the import history's columns");
    // One row means that the column is there, none that it is not.
    return rc == SQLITE_ROW;
  }

  // Writes the outcome and takes off the periods made whole in one transaction, so neither is
  // stored without the other. endImport may call it twice: a failed first try is rolled back
  // whole.
  void closeRow(ImportId import, ImportOutcome outcome, const std::string& ended,
                const std::string& error) {
    SqliteTransaction transaction(db_);
    StatementRun run(statement(kEndImport));
    sqlite3_bind_int64(run->get(), 1, import);
    run->bindText(2, importOutcomeName(outcome));
    run->bindText(3, ended);
    run->bindText(4, error);
    if (run->step() != SQLITE_DONE) db_.fail("closing the import's history row");
    if (outcome == ImportOutcome::Completed) {
      // Completing needs a row that was still running: if a sweep has cut it off, no row changes,
      // and the throw rolls back before any period is marked whole. The other outcomes accept a
      // row closed already. The count must be read before the next statement replaces it.
      if (db_.changes() != 1) throw closedAlready(import);
      StatementRun whole(statement(kTakeOffIncomplete));
      sqlite3_bind_int64(whole->get(), 1, import);
      if (whole->step() != SQLITE_DONE) db_.fail("marking the periods the import made whole");
    }
    transaction.commit();
  }

  // The lease's holder as its history row names it.
  LeaseHolder holderOf(ImportId import) {
    // Takes no lock itself, as takeLease calls it with the mutex held. When the row is missing,
    // the holder comes back with its fields as constructed.
    StatementRun run(statement(kLeaseHolder));
    sqlite3_bind_int64(run->get(), 1, import);
    LeaseHolder holder;
    const int rc = run->step();
    if (rc == SQLITE_ROW) {
      holder = {run->columnText(0), run->columnText(1), run->columnText(2)};
    } else if (rc != SQLITE_DONE) {
      db_.fail("reading who holds the import lease");
    }
    return holder;
  }

  // Opens no transaction, so it commits by itself when called alone and otherwise belongs to the
  // one deleteFrom has open. The count is read straight after the step, before another statement
  // can change it.
  long long deleteOnly(const std::string& year, const std::string& month, const std::string& day) {
    StatementRun run(statement(kDeleteFrom));
    bindDate(*run, year, month, day);
    if (run->step() != SQLITE_DONE) db_.fail("deleting the quotes from a date onward");
    return db_.changes();
  }

  // Prepares a statement at its first use and keeps it for the session. There is one object for
  // each Statement value, so a run of it must end before the same one is started again.
  SqliteStatement& statement(Statement which) {
    auto& slot = statements_[which];
    if (!slot)
      slot = std::make_unique<SqliteStatement>(db_.get(), statementSql(which, table_, history_),
                                               db_.path());
    return *slot;
  }

  static void bindDate(SqliteStatement& stmt, const std::string& year, const std::string& month,
                       const std::string& day) {
    stmt.bindText(1, year);
    stmt.bindText(2, month);
    stmt.bindText(3, day);
  }

  void apply(ImportId import) {
    // An empty packet still counts as a batch when it belongs to an import, so it is skipped only
    // without one.
    if (changes_.empty() && import == kNoImport) return;
    SqliteTransaction transaction(db_);
    // In key order the rows go into the key's tree the way it is laid out.
    const auto& order = changes_.order();
    // For a modification followed by 60 insertions, change 0 goes alone, 1 to 50 go in one
    // statement, and 51 to 60 go singly, being fewer than kRowsPerInsert. An error thrown for any
    // change undoes the whole packet.
    for (std::size_t k = 0; k < order.size();) {
      const auto next = std::span(order).subspan(k);
      if (!insertionsAhead(next)) {
        apply(changes_[order[k]]);
        ++k;
        continue;
      }
      // A failed statement takes back what it did; its rows one by one name the one that fails.
      if (!insertedTogether(next))
        for (int r = 0; r < kRowsPerInsert; ++r) apply(changes_[next[r]]);
      k += kRowsPerInsert;
    }
    // Counted before the commit, so that the history's numbers and the rows they describe are
    // stored together or not at all.
    countBatch(import);
    transaction.commit();
  }

  // The packet's changes in its import's history row, in the packet's own transaction.
  void countBatch(ImportId import) {
    if (import == kNoImport) return;
    const ChangeCounts counts = countChanges(changes_);
    StatementRun run(statement(kCountBatch));
    sqlite3_bind_int64(run->get(), 1, import);
    sqlite3_bind_int64(run->get(), 2, counts.inserted);
    sqlite3_bind_int64(run->get(), 3, counts.modified);
    if (run->step() != SQLITE_DONE) db_.fail("counting the changes in the import history");
  }

  // Binds the row's columns to parameters first onwards, one for each table column, so that
  // several rows can follow one another in a statement. A cell without a value is bound as null,
  // which matters because the parameter would otherwise be left to chance.
  void bindRow(SqliteStatement& stmt, int first, std::span<const dataset::PacketCell> row) {
    const ColumnMap& map = changes_.map();
    for (int c = 0; c < kColumnCount; ++c) {
      if (c < kFirstNumberColumn) {
        if (const auto text = textOf(map, row, c))
          stmt.bindText(first + c, *text);
        else
          stmt.bindTextOrNull(first + c, nullptr);
      } else {
        stmt.bindNumberOrNull(first + c, numberOf(map, row, c));
      }
    }
  }

  // Key cells must have a value: the text is taken without a test. The order of kKeyColumns has to
  // match the four comparisons in keyAt.
  void bindKey(SqliteStatement& stmt, int first, std::span<const dataset::PacketCell> row) {
    const ColumnMap& map = changes_.map();
    for (std::size_t k = 0; k < kKeyColumns.size(); ++k)
      stmt.bindText(first + static_cast<int>(k), *textOf(map, row, kKeyColumns[k]));
  }

  // True when the next kRowsPerInsert changes of the order are all insertions.
  bool insertionsAhead(std::span<const std::size_t> next) const {
    if (next.size() < static_cast<std::size_t>(kRowsPerInsert)) return false;
    for (int r = 0; r < kRowsPerInsert; ++r)
      if (changes_[next[r]].op != dataset::PacketChange::Op::Insert) return false;
    return true;
  }

  // Those insertions in one statement; false when it failed.
  bool insertedTogether(std::span<const std::size_t> next) {
    StatementRun run(statement(kInsertRows));
    for (int r = 0; r < kRowsPerInsert; ++r)
      bindRow(*run, 1 + r * kColumnCount, changes_[next[r]].newValues);
    // Autocommit being on again below shows that SQLite has rolled back the transaction; single
    // insertions after that would each commit on their own.
    if (run->step() == SQLITE_DONE) return true;
    // Some failures (a full disk) end the whole transaction: nothing is applied one by one then.
    if (sqlite3_get_autocommit(db_.get())) db_.fail("inserting quotes");
    // Just the statement was undone and the transaction is still open. The caller inserts the rows
    // singly, and the first that fails, say on a key stored already, raises the error that names
    // it.
    return false;
  }

  // A modification that keeps its key, applied to a stored row whose ticker has the new
  // ticker's very bytes, needs only the other values set. False when no such row was found.
  bool updatedInPlace(const QuoteChange& change) {
    const ColumnMap& map = changes_.map();
    // With a changed key the row has to move within the tree, which is the full update's work.
    if (!sameKey(keyOf(map, change.oldValues), keyOf(map, change.newValues))) return false;
    StatementRun run(statement(kUpdateValues));
    bindRow(*run, 1, change.newValues);
    if (run->step() != SQLITE_DONE) return false;  // the full update will tell why
    // No row changes when none is stored under the key or when its ticker differs in case. The
    // full update then settles which it was.
    return db_.changes() == 1;
  }

  // Applies one change inside the packet's transaction and throws when it cannot. A modification
  // tries the cheaper update first and falls through to the full one.
  void apply(const QuoteChange& change) {
    using Op = dataset::PacketChange::Op;
    if (change.op == Op::Modify && updatedInPlace(change)) return;
    const Statement which = change.op == Op::Insert   ? kInsert
                            : change.op == Op::Modify ? kUpdate
                                                      : kDelete;
    StatementRun run(statement(which));
    if (change.op == Op::Insert) {
      bindRow(*run, 1, change.newValues);
    } else if (change.op == Op::Modify) {
      bindRow(*run, 1, change.newValues);
      // The row is looked up by its old key, bound after the new values because kUpdate numbers
      // its parameters that way.
      bindKey(*run, kColumnCount + 1, change.oldValues);
    } else {
      bindKey(*run, 1, change.oldValues);
    }
    const int rc = run->step();
    const ColumnMap& map = changes_.map();
    if (rc == SQLITE_DONE) {
      // SQLite sees no error in an update or deletion that matches nothing, so the count tells
      // that the row is not stored.
      if (change.op != Op::Insert && db_.changes() == 0) throw notStoredError(change, map);
      return;
    }
    // A modification can end here too, when its new key belongs to another row.
    if (isKeyViolation(rc)) throw alreadyStoredError(change, map);
    if ((rc & 0xFF) == SQLITE_FULL) db_.fail("applying a change");  // no change of its own
    throw databaseError(change, map, db_.errorText());
  }

  // Declared first, so destroyed last: the members below use the connection until their own end,
  // and sqlite3_close refuses while a prepared statement is left.
  SqliteDb db_;
  // Set on the connection before the constructor's body creates the tables, and gone, its thread
  // joined, before the connection closes.
  SqliteCheckpointer checkpointer_{db_.get(), db_.path()};
  std::string table_;
  std::string history_;
  // Indexed by Statement; a slot is null until statement() first needs it.
  std::array<std::unique_ptr<SqliteStatement>, kStatementCount> statements_;
  // Shared with the process's other sessions on this table; its fields are read and written under
  // its mutex.
  std::shared_ptr<SqliteTableLeases> leases_;
  std::set<ImportId> mine_;  // the imports this session has open
  QuoteChanges changes_;     // the packet being applied
};

}  // namespace

std::unique_ptr<IQuoteStore> openSqliteQuoteStore(const std::string& path,
                                                  const std::string& table) {
  return std::make_unique<SqliteQuoteStore>(path, table);
}

}  // namespace imq::store::detail
