#include "apps/server/store/pgquotestore.h"

#include <libpq-fe.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <thread>
#include <type_traits>
#include <unordered_set>

#include "apps/server/store/pgsession.h"
#include "apps/server/store/pgtext.h"
#include "apps/server/store/quotechange.h"
#include "apps/server/store/quotecolumns.h"
#include "base/refusals.h"

namespace imq::store::detail {

namespace {

// Runs this long or longer go to the server in one command; shorter ones row by row.
constexpr std::size_t kBulkRun = 4;

// Texts compare byte by byte (COLLATE "C"). A caseless key column's key is its upper case
// under "C", which folds ASCII letters only, kept in a generated column NAME_KEY.
std::string schemaSql(const std::string& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (";
  std::string keys, key;
  for (int c = 0; c < kColumnCount; ++c) {
    const auto& field = fieldOfColumn(c);
    const std::string name = columnName(c);
    sql += name;
    sql +=
        field.type == dataset::TFieldType::ftString ? " text COLLATE \"C\"" : " double precision";
    if (field.keyPosition != dataset::kNotInKey) sql += " NOT NULL";
    sql += ", ";
    if (field.caseless)
      keys += name + "_KEY text COLLATE \"C\" NOT NULL GENERATED ALWAYS AS (upper(" + name +
              ")) STORED, ";
    if (field.keyPosition != dataset::kNotInKey)
      key += (key.empty() ? "" : ", ") + name + (field.caseless ? "_KEY" : "");
  }
  return sql + keys + "PRIMARY KEY (" + key + "))";
}

// One row per import. The cleared date is the text "YYYY-MM-DD" as the client sent its pieces.
std::string historySchemaSql(const std::string& history) {
  return "CREATE TABLE IF NOT EXISTS " + history +
         " (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, started timestamptz NOT NULL, "
         "ended timestamptz, client text NOT NULL, file_name text NOT NULL, cleared_from text, "
         "rows_removed bigint NOT NULL DEFAULT 0, batches bigint NOT NULL DEFAULT 0, "
         "inserted bigint NOT NULL DEFAULT 0, modified bigint NOT NULL DEFAULT 0, "
         "outcome text NOT NULL DEFAULT 'running', error text NOT NULL DEFAULT '', "
         "incomplete_from text)";
}

std::uint64_t nameHash(const std::string& name) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// One advisory lock per table name, so that sessions starting together create it once.
std::string schemaLockKey(const std::string& table) {
  return std::to_string(static_cast<std::int64_t>(nameHash("imq quote table " + table)));
}

// The table's import lease is a session advisory lock on this key: every imq-server on the
// database meets on it, and the database lets go of it when the session ends however it ends.
std::uint64_t leaseKey(const std::string& table) {
  return nameHash("imq import lease " + table);
}

// A transaction that modifies or deletes rows of the table holds a transaction advisory lock on
// this key from its start: such transactions wait for each other, whatever order their
// commands' plans take the rows in, instead of deadlocking (insertions go in key order).
std::string writersLockKey(const std::string& table) {
  return std::to_string(static_cast<std::int64_t>(nameHash("imq quote writers " + table)));
}

// Each running import's session holds an advisory lock on (this space, the import's id), so that
// any session can tell a live import from one whose session is gone.
std::string importLockSpace(const std::string& table) {
  return std::to_string(nameHash("imq import " + table) & 0x7fffffff);
}

const std::string kKeyMatch =
    "q.ANETLBOV = s.ANETLBOV AND q.MEETLBOV = s.MEETLBOV AND q.DIETLBOV = s.DIETLBOV AND "
    "q.CDNEGOPAPEL_KEY = upper(s.CDNEGOPAPEL COLLATE \"C\")";

std::string isoUtc(const char* column) {
  return std::string("to_char(") + column +
         " AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";
}

struct Sql {
  Sql(const std::string& t, const std::string& h) {
    // "From this date on", spelt as the key's three ranges: the planner reads each one's size
    // from the statistics and takes the key for a few days of a store of many years (for a
    // row comparison it would only weigh the year, and scan the table).
    const std::string fromDate =
        " WHERE ANETLBOV > $1 OR (ANETLBOV = $1 AND MEETLBOV > $2) OR "
        "(ANETLBOV = $1 AND MEETLBOV = $2 AND DIETLBOV >= $3)";
    auto keyParams = [](int first) {
      auto p = [&](int i) { return "$" + std::to_string(first + i); };
      return "ANETLBOV = " + p(0) + " AND MEETLBOV = " + p(1) + " AND DIETLBOV = " + p(2) +
             " AND CDNEGOPAPEL_KEY = upper(" + p(3) + " COLLATE \"C\")";
    };
    insert = "INSERT INTO " + t + " (" + columnList() +
             ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)";
    update = "UPDATE " + t + " SET ";
    for (int c = 0; c < kColumnCount; ++c)
      update += std::string(c ? ", " : "") + columnName(c) + " = $" + std::to_string(c + 1);
    update += " WHERE " + keyParams(kColumnCount + 1);
    remove = "DELETE FROM " + t + " WHERE " + keyParams(1);
    copy = "COPY " + t + " (" + columnList() + ") FROM STDIN";
    std::string unnestAll = "unnest(";
    for (int c = 0; c < kColumnCount; ++c)
      unnestAll += std::string(c ? ", " : "") + "$" + std::to_string(c + 1) +
                   (c < kFirstNumberColumn ? "::text[]" : "::float8[]");
    unnestAll += ") AS s(" + columnList() + ")";
    bulkUpdate = "UPDATE " + t + " AS q SET ";
    for (int c = kTicker; c < kColumnCount; ++c)
      bulkUpdate += std::string(c != kTicker ? ", " : "") + columnName(c) + " = s." + columnName(c);
    bulkUpdate += " FROM " + unnestAll + " WHERE " + kKeyMatch;
    bulkDelete = "DELETE FROM " + t +
                 " AS q USING unnest($1::text[], $2::text[], $3::text[], $4::text[]) "
                 "AS s(ANETLBOV, MEETLBOV, DIETLBOV, CDNEGOPAPEL) WHERE " +
                 kKeyMatch;
    deleteFrom = "DELETE FROM " + t + fromDate;
    selectFrom = "SELECT " + quoteFieldList() + " FROM " + t + fromDate +
                 " ORDER BY ANETLBOV, MEETLBOV, DIETLBOV, CDNEGOPAPEL_KEY";
    count = "SELECT count(*) FROM " + t;
    latestDate = latestDateSql(t);
    startImport = "INSERT INTO " + h +
                  " (started, client, file_name) VALUES ($1::timestamptz, $2, $3) RETURNING id";
    recordClearing = "UPDATE " + h +
                     " SET cleared_from = $2, rows_removed = rows_removed + $3::bigint "
                     "WHERE id = $1::bigint";
    // Goes with the COMMIT as plain text: the three values are numbers written in.
    countBatch = "UPDATE " + h + " SET batches = batches + 1, inserted = inserted + ";
    history = "SELECT id, " + isoUtc("started") + ", " + isoUtc("ended") +
              ", client, file_name, cleared_from, rows_removed, batches, inserted, modified, "
              "outcome, error, incomplete_from FROM " +
              h + " ORDER BY id DESC LIMIT $1::integer";
    endImport = "UPDATE " + h +
                " SET outcome = $2, ended = $3::timestamptz, error = $4, incomplete_from = CASE "
                "WHEN $2 = 'completed' THEN NULL ELSE cleared_from END "
                "WHERE id = $1::bigint AND outcome = 'running'";
    takeOffIncomplete = "UPDATE " + h + " SET incomplete_from = NULL WHERE incomplete_from >= " +
                        "(SELECT cleared_from FROM " + h + " WHERE id = $1::bigint)";
    runningImports = "SELECT id FROM " + h + " WHERE outcome = 'running'";
    cutOff = "UPDATE " + h +
             " SET outcome = 'cutoff', ended = $2::timestamptz, error = $3, "
             "incomplete_from = cleared_from WHERE id = $1::bigint AND outcome = 'running'";
    // The running import of the session that holds the lease: the lease's lock and the import's
    // share that session's process id in pg_locks. $1, $2: the lease key's halves; $3: the
    // imports' lock space.
    leaseHolder = "SELECT h.client, h.file_name, " + isoUtc("h.started") +
                  " FROM pg_locks l JOIN pg_locks r ON r.pid = l.pid AND r.locktype = 'advisory' "
                  "AND r.objsubid = 2 AND r.granted AND r.database = l.database AND r.classid = "
                  "$3::bigint::oid JOIN " +
                  h +
                  " h ON h.id = r.objid::bigint AND h.outcome = 'running' WHERE l.locktype = "
                  "'advisory' AND l.objsubid = 1 AND l.granted AND l.database = (SELECT oid FROM "
                  "pg_database WHERE datname = current_database()) AND l.classid = $1::bigint::oid "
                  "AND l.objid = $2::bigint::oid ORDER BY h.id DESC LIMIT 1";
  }
  std::string insert, update, remove, copy, bulkUpdate, bulkDelete, deleteFrom, selectFrom, count,
      latestDate;
  std::string startImport, endImport, recordClearing, countBatch, history;
  std::string takeOffIncomplete, runningImports, cutOff, leaseHolder;
};

// A deadlock (40P01) or a serialization failure (40001): the transaction was rolled back and
// may simply be run again.
bool isRetryable(const PgError& e) {
  return e.sqlstate() == "40P01" || e.sqlstate() == "40001";
}

constexpr int kRetries = 5;

// The text form of one row's parameters, kept alive for the call.
class RowParams {
 public:
  void addRow(std::span<const dataset::PacketCell> row, const ColumnMap& map) {
    for (int c = 0; c < kColumnCount; ++c) {
      if (c < kFirstNumberColumn) {
        addText(textOf(map, row, c));
      } else if (const auto number = numberOf(map, row, c)) {
        numbers_[numberCount_].clear();
        appendNumber(numbers_[numberCount_], *number);
        params_.push_back(numbers_[numberCount_++].c_str());
      } else {
        params_.push_back(nullptr);
      }
    }
  }
  void addKey(std::span<const dataset::PacketCell> row, const ColumnMap& map) {
    for (int column : kKeyColumns) addText(textOf(map, row, column));
  }
  const PgParams& params() const { return params_; }

 private:
  // libpq takes texts ending in NUL: a copy of each.
  void addText(std::optional<std::string_view> text) {
    if (!text) {
      params_.push_back(nullptr);
      return;
    }
    texts_[textCount_].assign(*text);
    params_.push_back(texts_[textCount_++].c_str());
  }
  PgParams params_;
  std::string texts_[kFirstNumberColumn + 4];
  std::string numbers_[4];
  int textCount_ = 0, numberCount_ = 0;
};

// A bulk command failed or touched fewer rows than it should: the packet is applied again row
// by row to find the change that fails.
struct NeedsRowByRow {};

class PgQuoteStore final : public IQuoteStore {
 public:
  PgQuoteStore(const std::string& url, const std::string& table)
      : session_(url),
        table_("\"" + table + "\""),
        sql_(table_, "\"" + historyTableName(table) + "\""),
        leaseKey_(std::to_string(static_cast<std::int64_t>(leaseKey(table)))),
        writersKey_(writersLockKey(table)),
        leaseClass_(std::to_string(leaseKey(table) >> 32)),
        leaseObject_(std::to_string(leaseKey(table) & 0xffffffffu)),
        importSpace_(importLockSpace(table)) {
    PgTransaction transaction(session_);
    const std::string key = schemaLockKey(table);
    session_.execParams("SELECT pg_advisory_xact_lock($1::bigint)", {key.c_str()},
                        "locking the schema");
    session_.exec(schemaSql(table_), "creating the quote table");
    const std::string history = "\"" + historyTableName(table) + "\"";
    session_.exec(historySchemaSql(history), "creating the import history table");
    const auto marks = session_.execParams(
        "SELECT 1 FROM pg_attribute WHERE attrelid = $1::regclass AND attname = "
        "'incomplete_from' AND NOT attisdropped",
        {history.c_str()}, "reading the import history's columns");
    if (PQntuples(marks.get()) == 0) {
      session_.exec("ALTER TABLE " + history + " ADD COLUMN incomplete_from text",
                    "adding the incomplete periods to the import history");
      session_.exec(markEarlierIncompleteSql(history), "marking the incomplete periods");
    }
    transaction.commit();
  }

  long long deleteFrom(const std::string& year, const std::string& month, const std::string& day,
                       ImportId import, const std::optional<LaterQuotesCheck>& check) override {
    return retrying([&] {
      keepClaims(import);
      std::optional<PgTransaction> transaction;
      if (import != kNoImport || check) transaction.emplace(session_);
      // Read in the deletion's own transaction, under the lease: no other import writes the
      // table meanwhile, so what it found is what it deletes.
      if (check)
        if (const std::optional<QuoteDate> latest = latestDateOnce())
          if (std::optional<StoreError> refused = check->refusalFor(*latest)) throw *refused;
      // Planned with the date each time (unnamed): a plan made for any date would scan.
      const long long removed = PgSession::affected(
          session_.execPrepared("", sql_.deleteFrom, {year.c_str(), month.c_str(), day.c_str()},
                                "deleting the quotes from a date onward"));
      if (import != kNoImport) {
        const std::string id = std::to_string(import), date = year + "-" + month + "-" + day,
                          count = std::to_string(removed);
        session_.execPrepared("imq_record_clearing", sql_.recordClearing,
                              {id.c_str(), date.c_str(), count.c_str()},
                              "recording the clearing in the import history");
      }
      if (transaction) transaction->commit();
      return removed;
    });
  }

  std::string dataPacketFrom(const std::string& year, const std::string& month,
                             const std::string& day) override {
    return retrying([&] { return readFrom(year, month, day); });
  }

  void applyChanges(const dataset::ChangePacket& packet, ImportId import) override {
    changes_.read(packet);
    apply(import);
  }

  void applyChanges(const dataset::FlatChangePacket& packet, ImportId import) override {
    changes_.read(packet);
    apply(import);
  }

  long long rowCount() override {
    return retrying([&] {
      const auto result = session_.execPrepared("imq_count", sql_.count, {}, "counting the quotes");
      return std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
    });
  }

  std::optional<QuoteDate> latestDate() override {
    return retrying([&] { return latestDateOnce(); });
  }

  ImportId startImport(const std::string& started, const std::string& client,
                       const std::string& fileName) override {
    const ImportId import = retrying([&] {
      keepClaims(kNoImport);
      // The row's lock is taken before the row is seen: no sweep finds it without its session.
      PgTransaction transaction(session_);
      const auto result = session_.execPrepared("imq_start_import", sql_.startImport,
                                                {started.c_str(), client.c_str(), fileName.c_str()},
                                                "opening the import's history row");
      const std::string id = PQgetvalue(result.get(), 0, 0);
      session_.execPrepared("imq_claim_import", "SELECT pg_advisory_lock($1::integer, $2::integer)",
                            {importSpace_.c_str(), id.c_str()},
                            "claiming the import's history row");
      transaction.commit();
      return std::strtoll(id.c_str(), nullptr, 10);
    });
    mine_.insert(import);
    return import;
  }

  void endImport(ImportId import, ImportOutcome outcome, const std::string& ended,
                 const std::string& error) override {
    const std::string id = std::to_string(import);
    try {
      retrying([&] {
        PgTransaction transaction(session_);
        const long long closed = PgSession::affected(session_.execPrepared(
            "imq_end_import", sql_.endImport,
            {id.c_str(), importOutcomeName(outcome), ended.c_str(), error.c_str()},
            "closing the import's history row"));
        if (outcome == ImportOutcome::Completed) {
          if (closed != 1) throw closedAlready(import);
          session_.execPrepared("imq_take_off_incomplete", sql_.takeOffIncomplete, {id.c_str()},
                                "marking the periods the import made whole");
        }
        transaction.commit();
      });
    } catch (...) {
      // The import has ended all the same: its lease goes; its row stays this session's (its
      // lock held), for the caller to close again.
      try {
        releaseLease(import);
      } catch (...) {
      }
      throw;
    }
    retrying([&] {
      keepClaims(kNoImport);
      if (mine_.contains(import))
        session_.execPrepared("imq_unclaim_import",
                              "SELECT pg_advisory_unlock($1::integer, $2::integer)",
                              {importSpace_.c_str(), id.c_str()}, "letting go of the import");
    });
    releaseLease(import);
    mine_.erase(import);
    if (lostLease_ == import) lostLease_ = kNoImport;
  }

  bool holdsLease(ImportId import) override {
    // A reconnection since lost the lease; keepClaims says so at the write itself.
    return leaseHeld_ && leaseImport_ == import && claimsConnection_ == session_.connections();
  }

  void releaseLease(ImportId import) override {
    if (leaseImport_ != import) return;
    retrying([&] {
      keepClaims(kNoImport);
      if (leaseHeld_)
        session_.execPrepared("imq_release_lease", "SELECT pg_advisory_unlock($1::bigint)",
                              {leaseKey_.c_str()}, "letting go of the import lease");
      leaseHeld_ = false;
    });
    leaseImport_ = kNoImport;
  }

  std::optional<LeaseHolder> takeLease(ImportId import, const std::string& now) override {
    for (int attempt = 1;; ++attempt) {
      const bool taken = retrying([&] {
        keepClaims(import);
        if (leaseHeld_) return true;
        const auto result =
            session_.execPrepared("imq_take_lease", "SELECT pg_try_advisory_lock($1::bigint)",
                                  {leaseKey_.c_str()}, "taking the import lease");
        leaseHeld_ = std::string_view(PQgetvalue(result.get(), 0, 0)) == "t";
        return leaseHeld_;
      });
      if (taken) {
        leaseImport_ = import;
        closeAbandonedImports(now);
        return std::nullopt;
      }
      if (std::optional<LeaseHolder> holder = leaseHolder()) return holder;
      // Its holder let go of it between the two looks: try again.
      if (attempt == 5) return LeaseHolder{"?", "?", "?"};
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * attempt));
    }
  }

  int closeAbandonedImports(const std::string& ended) override {
    return retrying([&] {
      keepClaims(kNoImport);
      std::vector<std::string> running;
      session_.forEachRow(
          "imq_running_imports", sql_.runningImports, {}, "reading the running imports",
          [&](const PGresult* result) { running.emplace_back(PQgetvalue(result, 0, 0)); });
      int closed = 0;
      for (const std::string& id : running) {
        if (mine_.contains(std::strtoll(id.c_str(), nullptr, 10))) continue;
        // A lock that can be taken is one that no live session holds.
        const PgParams row = {importSpace_.c_str(), id.c_str()};
        const auto probe = session_.execPrepared(
            "imq_probe_import", "SELECT pg_try_advisory_lock($1::integer, $2::integer)", row,
            "looking whether an import's session lives");
        if (std::string_view(PQgetvalue(probe.get(), 0, 0)) != "t") continue;
        // Held by this session until let go: even when the closing fails, or other sessions
        // would take the import for a live one.
        auto letGo = [&] {
          session_.execPrepared("imq_unprobe_import",
                                "SELECT pg_advisory_unlock($1::integer, $2::integer)", row,
                                "letting go of an abandoned import");
        };
        try {
          closed += static_cast<int>(PgSession::affected(session_.execPrepared(
              "imq_cut_off", sql_.cutOff, {id.c_str(), ended.c_str(), kAbandonedError},
              "closing an abandoned import")));
        } catch (...) {
          if (!session_.broken()) letGo();
          throw;
        }
        letGo();
      }
      return closed;
    });
  }

  std::vector<ImportRecord> importHistory(int limit) override {
    const std::string count = std::to_string(limit);
    return retrying([&] {
      std::vector<ImportRecord> records;
      session_.forEachRow(
          "imq_history", sql_.history, {count.c_str()}, "reading the import history",
          [&](const PGresult* result) {
            auto text = [&](int i) {
              return PQgetisnull(result, 0, i)
                         ? std::string()
                         : std::string(PQgetvalue(result, 0, i),
                                       static_cast<std::size_t>(PQgetlength(result, 0, i)));
            };
            auto number = [&](int i) {
              return std::strtoll(PQgetvalue(result, 0, i), nullptr, 10);
            };
            ImportRecord r;
            r.id = number(0);
            r.started = text(1);
            r.ended = text(2);
            r.client = text(3);
            r.fileName = text(4);
            r.clearedFrom = text(5);
            r.rowsRemoved = number(6);
            r.batches = number(7);
            r.inserted = number(8);
            r.modified = number(9);
            r.outcome = importOutcomeNamed(text(10)).value_or(ImportOutcome::Running);
            r.error = text(11);
            r.incompleteFrom = text(12);
            records.push_back(std::move(r));
          });
      return records;
    });
  }

 private:
  using Op = dataset::PacketChange::Op;

  // What the database keeps for this session (its imports' locks, the lease) died with the
  // connection it had before a reconnection: the imports' locks are taken again; the lease is
  // lost, and with it the right of its import to clear and write (import: the one at work, if
  // any; lease-lost once it is the one that held it).
  void keepClaims(ImportId import) {
    if (claimsConnection_ != session_.connections()) {
      claimsConnection_ = session_.connections();
      if (leaseHeld_) lostLease_ = leaseImport_;
      leaseHeld_ = false;
      for (ImportId mine : mine_) {
        const std::string id = std::to_string(mine);
        session_.execPrepared(
            "imq_claim_import", "SELECT pg_advisory_lock($1::integer, $2::integer)",
            {importSpace_.c_str(), id.c_str()}, "claiming the import's history row again");
      }
    }
    if (import != kNoImport && import == lostLease_)
      throw StoreError(
          "the import lost the store's lease: the server's connection to the database broke while "
          "it ran, so nothing more of it is stored",
          refusal::kLeaseLost);
  }

  std::optional<QuoteDate> latestDateOnce() {
    const auto result = session_.execPrepared("imq_latest_date", sql_.latestDate, {},
                                              "reading the latest quote date");
    if (PQntuples(result.get()) == 0) return std::nullopt;
    return QuoteDate{PQgetvalue(result.get(), 0, 0), PQgetvalue(result.get(), 0, 1),
                     PQgetvalue(result.get(), 0, 2)};
  }

  // Who holds the lease, by its session's running import; nullopt when no session holds it.
  std::optional<LeaseHolder> leaseHolder() {
    return retrying([&]() -> std::optional<LeaseHolder> {
      const auto result =
          session_.execPrepared("imq_lease_holder", sql_.leaseHolder,
                                {leaseClass_.c_str(), leaseObject_.c_str(), importSpace_.c_str()},
                                "reading who holds the import lease");
      if (PQntuples(result.get()) == 0) return std::nullopt;
      return LeaseHolder{PQgetvalue(result.get(), 0, 0), PQgetvalue(result.get(), 0, 1),
                         PQgetvalue(result.get(), 0, 2)};
    });
  }

  // A session may sit idle for long; when its connection was lost meanwhile (a restart of
  // the database server), the work is done once more on a new connection. Repeating is safe:
  // an open transaction dies with its connection, a lost COMMIT throws PgCommitUncertain,
  // which is not repeated, and a lost one-statement deletion only deletes the same rows again.
  // A deadlock or serialization failure rolled the work's transaction back: it is run again a
  // few times, after a short randomized pause that lets the other transaction finish.
  template <typename Work>
  std::invoke_result_t<Work> retrying(Work work) {
    bool reconnected = false;
    for (int attempt = 1;; ++attempt) {
      session_.ensureConnected();
      try {
        return work();
      } catch (const PgError& e) {
        if (session_.broken()) {
          if (reconnected) throw;
          reconnected = true;
        } else if (!isRetryable(e) || attempt > kRetries) {
          throw;
        } else {
          std::uniform_int_distribution<int> pause(1, 10 << attempt);
          std::this_thread::sleep_for(std::chrono::milliseconds(pause(random_)));
        }
      }
    }
  }

  std::string readFrom(const std::string& year, const std::string& month, const std::string& day) {
    dataset::DataPacketWriter writer(quoteFields());
    dataset::PacketRow row(kColumnCount);
    const auto& columns = columnOfQuoteField();
    session_.forEachRow("", sql_.selectFrom, {year.c_str(), month.c_str(), day.c_str()},
                        "reading the quotes from a date onward", [&](const PGresult* result) {
                          for (int i = 0; i < kColumnCount; ++i) {
                            if (PQgetisnull(result, 0, i)) {
                              row[i] = std::monostate{};
                              continue;
                            }
                            const char* value = PQgetvalue(result, 0, i);
                            const int length = PQgetlength(result, 0, i);
                            if (columns[i] < kFirstNumberColumn) {
                              row[i] = std::string(value, static_cast<std::size_t>(length));
                            } else {
                              double number = 0;
                              std::from_chars(value, value + length, number);
                              row[i] = number;
                            }
                          }
                          addStoredRow(writer, row);
                        });
    return writer.finish();
  }

  void apply(ImportId import) {
    if (changes_.empty() && import == kNoImport) return;
    retrying([&] {
      keepClaims(import);
      applyOnce(import);
    });
  }

  // A packet costs the database two exchanges when it is all insertions: its BEGIN goes with
  // the COPY, and its count in the history with the COMMIT.
  // A packet that modifies or deletes takes the writers' lock with its BEGIN.
  void applyOnce(ImportId import) {
    const ChangeCounts counts = countChanges(changes_);
    const std::string begin = counts.inserted < static_cast<long long>(changes_.size())
                                  ? "BEGIN; SELECT pg_advisory_xact_lock(" + writersKey_ + ")"
                                  : "BEGIN";
    try {
      PgTransaction transaction(session_, begin);
      applyInBulk();
      transaction.commit(countBatchSql(import, counts));
      return;
    } catch (const NeedsRowByRow&) {
    }
    PgTransaction transaction(session_, begin);
    for (std::size_t i : changes_.order()) applyOne(changes_[i]);
    transaction.commit(countBatchSql(import, counts));
  }

  // The packet's changes in its import's history row, in the packet's own transaction; empty
  // outside an import.
  std::string countBatchSql(ImportId import, const ChangeCounts& counts) const {
    if (import == kNoImport) return {};
    return sql_.countBatch + std::to_string(counts.inserted) + ", modified = modified + " +
           std::to_string(counts.modified) + " WHERE id = " + std::to_string(import);
  }

  // A run of modifications or deletions touches each key once, so the rows it touches must
  // number the run's changes: in key order a key's changes are neighbours; otherwise a set
  // of the keys seen tells.
  class RunKeys {
   public:
    explicit RunKeys(const QuoteChanges& changes) : changes_(changes) {}
    // False when the change's key is in the run already.
    bool add(const QuoteChange& change) {
      if (changes_.keyOrdered() && change.key.packed) {
        const bool fresh = !last_ || comparePacked(last_->key, change.key) != 0;
        last_ = &change;
        return fresh;
      }
      return seen_.insert(foldedKey(keyOf(changes_.map(), change.oldValues))).second;
    }

   private:
    const QuoteChanges& changes_;
    const QuoteChange* last_ = nullptr;
    std::unordered_set<std::string> seen_;
  };

  // Runs of insertions go in by COPY, runs of modifications that keep their key and runs of
  // deletions by one command each; anything else row by row, in the order to apply them.
  void applyInBulk() {
    const auto& order = changes_.order();
    auto at = [&](std::size_t k) -> const QuoteChange& { return changes_[order[k]]; };
    const ColumnMap& map = changes_.map();
    std::size_t i = 0;
    while (i < order.size()) {
      const Op op = at(i).op;
      std::size_t end = i;
      if (op == Op::Insert) {
        while (end < order.size() && at(end).op == Op::Insert) ++end;
      } else {
        RunKeys keys(changes_);
        while (end < order.size() && at(end).op == op) {
          const auto& change = at(end);
          if (op == Op::Modify &&
              !sameKey(keyOf(map, change.oldValues), keyOf(map, change.newValues)))
            break;
          if (!keys.add(change)) break;
          ++end;
        }
      }
      if (end - i < kBulkRun) {
        applyOne(at(i));
        ++i;
        continue;
      }
      const std::span<const std::size_t> run(order.data() + i, end - i);
      if (op == Op::Insert)
        copyInserts(run);
      else if (op == Op::Modify)
        bulkUpdate(run);
      else
        bulkDelete(run);
      i = end;
    }
  }

  void copyInserts(std::span<const std::size_t> run) {
    const ColumnMap& map = changes_.map();
    copyBuffer_.clear();
    for (std::size_t i : run) {
      const auto row = changes_[i].newValues;
      for (int c = 0; c < kColumnCount; ++c) {
        if (c) copyBuffer_.push_back('\t');
        if (c < kFirstNumberColumn)
          appendCopyText(copyBuffer_, textOf(map, row, c));
        else
          appendCopyNumber(copyBuffer_, numberOf(map, row, c));
      }
      copyBuffer_.push_back('\n');
    }
    try {
      session_.copyIn(sql_.copy, copyBuffer_, "inserting quotes");
    } catch (const PgError& e) {
      if (session_.broken() || isRetryable(e)) throw;
      throw NeedsRowByRow{};
    }
  }

  void bulkUpdate(std::span<const std::size_t> run) {
    const ColumnMap& map = changes_.map();
    ArrayLiteral arrays[kColumnCount];
    for (std::size_t i : run) {
      const auto row = changes_[i].newValues;
      for (int c = 0; c < kColumnCount; ++c) {
        if (c < kFirstNumberColumn)
          arrays[c].addText(textOf(map, row, c));
        else
          arrays[c].addNumber(numberOf(map, row, c));
      }
    }
    PgParams params;
    for (auto& array : arrays) params.push_back(array.finish().c_str());
    runBulk("imq_bulk_update", sql_.bulkUpdate, params, run.size(), "modifying quotes");
  }

  void bulkDelete(std::span<const std::size_t> run) {
    const ColumnMap& map = changes_.map();
    ArrayLiteral arrays[kKeyColumns.size()];
    for (std::size_t i : run)
      for (std::size_t k = 0; k < kKeyColumns.size(); ++k)
        arrays[k].addText(textOf(map, changes_[i].oldValues, kKeyColumns[k]));
    PgParams params;
    for (auto& array : arrays) params.push_back(array.finish().c_str());
    runBulk("imq_bulk_delete", sql_.bulkDelete, params, run.size(), "deleting quotes");
  }

  void runBulk(const char* name, const std::string& sql, const PgParams& params,
               std::size_t expected, const char* action) {
    long long touched = 0;
    try {
      touched = PgSession::affected(session_.execPrepared(name, sql, params, action));
    } catch (const PgError& e) {
      if (session_.broken() || isRetryable(e)) throw;
      throw NeedsRowByRow{};
    }
    if (touched != static_cast<long long>(expected)) throw NeedsRowByRow{};
  }

  void applyOne(const QuoteChange& change) {
    const ColumnMap& map = changes_.map();
    RowParams params;
    const char* name;
    const std::string* sql;
    if (change.op == Op::Insert) {
      params.addRow(change.newValues, map);
      name = "imq_insert";
      sql = &sql_.insert;
    } else if (change.op == Op::Modify) {
      params.addRow(change.newValues, map);
      params.addKey(change.oldValues, map);
      name = "imq_update";
      sql = &sql_.update;
    } else {
      params.addKey(change.oldValues, map);
      name = "imq_delete";
      sql = &sql_.remove;
    }
    long long touched = 0;
    try {
      touched = PgSession::affected(session_.execPrepared(name, *sql, params.params(), "a change"));
    } catch (const PgError& e) {
      if (session_.broken() || isRetryable(e)) throw;
      if (e.sqlstate() == "23505") throw alreadyStoredError(change, map);
      if (e.sqlstate() == "53100") throw;  // the disk: no change of its own
      throw databaseError(change, map, e.error());
    }
    if (change.op != Op::Insert && touched == 0) throw notStoredError(change, map);
  }

  PgSession session_;
  std::string table_;
  Sql sql_;
  const std::string leaseKey_;    // the lease's advisory lock key
  const std::string writersKey_;  // of the transactions that modify or delete
  const std::string leaseClass_;  // its halves as pg_locks shows them (classid, objid)
  const std::string leaseObject_;
  const std::string importSpace_;  // the first key of the imports' locks
  std::set<ImportId> mine_;        // the imports this session opened and has not ended
  bool leaseHeld_ = false;
  ImportId leaseImport_ = kNoImport;  // the import the lease was taken for
  ImportId lostLease_ = kNoImport;    // the import whose lease a reconnection lost
  int claimsConnection_ = 1;          // the connection the locks were taken on
  std::string copyBuffer_;
  QuoteChanges changes_;  // the packet being applied
  std::minstd_rand random_{std::random_device{}()};
};

}  // namespace

std::unique_ptr<IQuoteStore> openPgQuoteStore(const std::string& url, const std::string& table) {
  return std::make_unique<PgQuoteStore>(url, table);
}

}  // namespace imq::store::detail
