#include "apps/server/store/pgquotestore.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstdint>
#include <type_traits>
#include <unordered_set>

#include "apps/server/store/pgsession.h"
#include "apps/server/store/pgtext.h"
#include "apps/server/store/quotechange.h"
#include "apps/server/store/quotecolumns.h"

namespace imq::store::detail {

namespace {

// Runs this long or longer go to the server in one command; shorter ones row by row.
constexpr std::size_t kBulkRun = 4;

// Texts compare byte by byte (COLLATE "C"). The ticker's key is its upper case under "C",
// which folds ASCII letters only.
std::string schemaSql(const std::string& table) {
  return "CREATE TABLE IF NOT EXISTS " + table +
         " ("
         "ANETLBOV text COLLATE \"C\" NOT NULL, MEETLBOV text COLLATE \"C\" NOT NULL, "
         "DIETLBOV text COLLATE \"C\" NOT NULL, CDNEGOPAPEL text COLLATE \"C\" NOT NULL, "
         "NMEMIPAPEL text COLLATE \"C\", BIETLBOV text COLLATE \"C\", "
         "SEETLBOV text COLLATE \"C\", TRETLBOV text COLLATE \"C\", "
         "VRMEDPAPEL double precision, VRULTPAPEL double precision, "
         "CDNEGOPAPEL_KEY text COLLATE \"C\" NOT NULL GENERATED ALWAYS AS (upper(CDNEGOPAPEL)) "
         "STORED, "
         "PRIMARY KEY (ANETLBOV, MEETLBOV, DIETLBOV, CDNEGOPAPEL_KEY))";
}

// One advisory lock per table name, so that sessions starting together create it once.
std::string schemaLockKey(const std::string& table) {
  std::uint64_t hash = 1469598103934665603ull;
  for (char c : "imq quote table " + table) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return std::to_string(static_cast<std::int64_t>(hash));
}

std::string quoteFieldList() {
  std::string list;
  for (int column : columnOfQuoteField()) {
    if (!list.empty()) list += ", ";
    list += columnName(column);
  }
  return list;
}

const std::string kKeyMatch =
    "q.ANETLBOV = s.ANETLBOV AND q.MEETLBOV = s.MEETLBOV AND q.DIETLBOV = s.DIETLBOV AND "
    "q.CDNEGOPAPEL_KEY = upper(s.CDNEGOPAPEL COLLATE \"C\")";

struct Sql {
  explicit Sql(const std::string& t) {
    const std::string fromDate =
        " WHERE (ANETLBOV, MEETLBOV, DIETLBOV) >= "
        "($1 COLLATE \"C\", $2 COLLATE \"C\", $3 COLLATE \"C\")";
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
  }
  std::string insert, update, remove, copy, bulkUpdate, bulkDelete, deleteFrom, selectFrom, count;
};

// The text form of one row's parameters, kept alive for the call.
class RowParams {
 public:
  void addRow(const dataset::PacketRow& row, const ColumnMap& map) {
    for (int c = 0; c < kColumnCount; ++c) {
      if (c < kFirstNumberColumn) {
        const std::string* text = map.text(row, c);
        params_.push_back(text ? text->c_str() : nullptr);
      } else if (const auto number = map.number(row, c)) {
        numbers_[numberCount_].clear();
        appendNumber(numbers_[numberCount_], *number);
        params_.push_back(numbers_[numberCount_++].c_str());
      } else {
        params_.push_back(nullptr);
      }
    }
  }
  void addKey(const dataset::PacketRow& row, const ColumnMap& map) {
    for (int column : kKeyColumns) params_.push_back(map.text(row, column)->c_str());
  }
  const PgParams& params() const { return params_; }

 private:
  PgParams params_;
  std::string numbers_[4];
  int numberCount_ = 0;
};

// A bulk command failed or touched fewer rows than it should: the packet is applied again row
// by row to find the change that fails.
struct NeedsRowByRow {};

class PgQuoteStore final : public IQuoteStore {
 public:
  PgQuoteStore(const std::string& url, const std::string& table)
      : session_(url), table_("\"" + table + "\""), sql_(table_) {
    PgTransaction transaction(session_);
    const std::string key = schemaLockKey(table);
    session_.execParams("SELECT pg_advisory_xact_lock($1::bigint)", {key.c_str()},
                        "locking the schema");
    session_.exec(schemaSql(table_), "creating the quote table");
    transaction.commit();
  }

  long long deleteFrom(const std::string& year, const std::string& month,
                       const std::string& day) override {
    return reconnecting([&] {
      return PgSession::affected(session_.execPrepared("imq_delete_from", sql_.deleteFrom,
                                                       {year.c_str(), month.c_str(), day.c_str()},
                                                       "deleting the quotes from a date onward"));
    });
  }

  std::string dataPacketFrom(const std::string& year, const std::string& month,
                             const std::string& day) override {
    return reconnecting([&] { return readFrom(year, month, day); });
  }

  void applyChanges(const dataset::ChangePacket& packet) override {
    const ColumnMap map(packet.fields);
    checkChanges(packet, map);
    if (packet.changes.empty()) return;
    reconnecting([&] { apply(packet, map); });
  }

  long long rowCount() override {
    return reconnecting([&] {
      const auto result = session_.execPrepared("imq_count", sql_.count, {}, "counting the quotes");
      return std::strtoll(PQgetvalue(result.get(), 0, 0), nullptr, 10);
    });
  }

 private:
  using Op = dataset::PacketChange::Op;

  // A session may sit idle for long; when its connection was lost meanwhile (a restart of
  // the database server), the work is done once more on a new connection. Repeating is safe:
  // an open transaction dies with its connection, a lost COMMIT throws PgCommitUncertain,
  // which is not repeated, and a lost one-statement deletion only deletes the same rows again.
  template <typename Work>
  std::invoke_result_t<Work> reconnecting(Work work) {
    session_.ensureConnected();
    try {
      return work();
    } catch (const PgError&) {
      if (!session_.broken()) throw;
    }
    session_.ensureConnected();
    return work();
  }

  std::string readFrom(const std::string& year, const std::string& month, const std::string& day) {
    dataset::DataPacketWriter writer(quoteFields());
    dataset::PacketRow row(kColumnCount);
    const auto& columns = columnOfQuoteField();
    session_.forEachRow("imq_select_from", sql_.selectFrom,
                        {year.c_str(), month.c_str(), day.c_str()},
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

  void apply(const dataset::ChangePacket& packet, const ColumnMap& map) {
    try {
      PgTransaction transaction(session_);
      applyInBulk(packet, map);
      transaction.commit();
      return;
    } catch (const NeedsRowByRow&) {
    }
    PgTransaction transaction(session_);
    for (std::size_t i = 0; i < packet.changes.size(); ++i) applyOne(i + 1, packet.changes[i], map);
    transaction.commit();
  }

  // Runs of insertions go in by COPY, runs of modifications that keep their key and runs of
  // deletions by one command each; anything else row by row, in the packet's order.
  void applyInBulk(const dataset::ChangePacket& packet, const ColumnMap& map) {
    const auto& changes = packet.changes;
    std::size_t i = 0;
    while (i < changes.size()) {
      const Op op = changes[i].op;
      std::size_t end = i;
      if (op == Op::Insert) {
        while (end < changes.size() && changes[end].op == Op::Insert) ++end;
      } else {
        // A run touches each key once, so the rows it touches must number the run's changes.
        std::unordered_set<std::string> keys;
        while (end < changes.size() && changes[end].op == op) {
          const auto& change = changes[end];
          const QuoteKey key = keyOf(map, change.oldValues);
          if (op == Op::Modify && !sameKey(key, keyOf(map, change.newValues))) break;
          if (!keys.insert(foldedKey(key)).second) break;
          ++end;
        }
      }
      if (end - i < kBulkRun) {
        applyOne(i + 1, changes[i], map);
        ++i;
        continue;
      }
      if (op == Op::Insert)
        copyInserts(changes, i, end, map);
      else if (op == Op::Modify)
        bulkUpdate(changes, i, end, map);
      else
        bulkDelete(changes, i, end, map);
      i = end;
    }
  }

  void copyInserts(const std::vector<dataset::PacketChange>& changes, std::size_t begin,
                   std::size_t end, const ColumnMap& map) {
    copyBuffer_.clear();
    for (std::size_t i = begin; i < end; ++i) {
      const auto& row = changes[i].newValues;
      for (int c = 0; c < kColumnCount; ++c) {
        if (c) copyBuffer_.push_back('\t');
        if (c < kFirstNumberColumn)
          appendCopyText(copyBuffer_, map.text(row, c));
        else
          appendCopyNumber(copyBuffer_, map.number(row, c));
      }
      copyBuffer_.push_back('\n');
    }
    try {
      session_.copyIn(sql_.copy, copyBuffer_, "inserting quotes");
    } catch (const PgError&) {
      if (session_.broken()) throw;
      throw NeedsRowByRow{};
    }
  }

  void bulkUpdate(const std::vector<dataset::PacketChange>& changes, std::size_t begin,
                  std::size_t end, const ColumnMap& map) {
    ArrayLiteral arrays[kColumnCount];
    for (std::size_t i = begin; i < end; ++i) {
      const auto& row = changes[i].newValues;
      for (int c = 0; c < kColumnCount; ++c) {
        if (c < kFirstNumberColumn)
          arrays[c].addText(map.text(row, c));
        else
          arrays[c].addNumber(map.number(row, c));
      }
    }
    PgParams params;
    for (auto& array : arrays) params.push_back(array.finish().c_str());
    runBulk("imq_bulk_update", sql_.bulkUpdate, params, end - begin, "modifying quotes");
  }

  void bulkDelete(const std::vector<dataset::PacketChange>& changes, std::size_t begin,
                  std::size_t end, const ColumnMap& map) {
    ArrayLiteral arrays[kKeyColumns.size()];
    for (std::size_t i = begin; i < end; ++i)
      for (std::size_t k = 0; k < kKeyColumns.size(); ++k)
        arrays[k].addText(map.text(changes[i].oldValues, kKeyColumns[k]));
    PgParams params;
    for (auto& array : arrays) params.push_back(array.finish().c_str());
    runBulk("imq_bulk_delete", sql_.bulkDelete, params, end - begin, "deleting quotes");
  }

  void runBulk(const char* name, const std::string& sql, const PgParams& params,
               std::size_t expected, const char* action) {
    long long touched = 0;
    try {
      touched = PgSession::affected(session_.execPrepared(name, sql, params, action));
    } catch (const PgError&) {
      if (session_.broken()) throw;
      throw NeedsRowByRow{};
    }
    if (touched != static_cast<long long>(expected)) throw NeedsRowByRow{};
  }

  void applyOne(std::size_t number, const dataset::PacketChange& change, const ColumnMap& map) {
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
      if (session_.broken()) throw;
      if (e.sqlstate() == "23505") throw StoreError(alreadyStoredText(number, change, map));
      throw StoreError(databaseErrorText(number, change, map, e.error()));
    }
    if (change.op != Op::Insert && touched == 0)
      throw StoreError(notStoredText(number, change, map));
  }

  PgSession session_;
  std::string table_;
  Sql sql_;
  std::string copyBuffer_;
};

}  // namespace

std::unique_ptr<IQuoteStore> openPgQuoteStore(const std::string& url, const std::string& table) {
  return std::make_unique<PgQuoteStore>(url, table);
}

}  // namespace imq::store::detail
