/*
 * Builds quotes and change packets as test input, hands them to a store in either of two forms,
 * and reads the stored rows back as plain values to compare. A TestDatabase settles on its own
 * file or table when constructed, opens store sessions on it, and removes it when destroyed. Its
 * exec, planOf and terminateSessions make short-lived connections of their own to the same place,
 * so they do not depend on an open store session.
 */
#include "apps/server/store/tests/storetestutil.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <variant>

namespace imq::store::test {

Quote quote(const std::string& ticker, const std::string& year, const std::string& month,
            const std::string& day, double average) {
  // The texts are UTF-8, with C2 B0 as the degree sign. The literals are split after it because a
  // hex escape takes in every hex digit that follows: joined to "Bim", \xB0 would swallow the B.
  return {ticker,
          "EMPRESA SA",
          year,
          month,
          day,
          "1\xC2\xB0"
          "Bim",
          "1\xC2\xB0"
          "Sem",
          "1\xC2\xB0"
          "Tri",
          average,
          average + 0.5};
}

// A row carries no field names, so position alone ties a value to its field; readFrom takes rows
// apart in this same order, from the ticker at 0 to last at 9.
dataset::PacketRow rowOf(const Quote& q) {
  // A missing number travels as monostate and comes back from readFrom as nullopt, so it stays
  // distinct from 0.0.
  auto number = [](const std::optional<double>& v) -> dataset::PacketValue {
    if (v) return *v;
    return std::monostate{};
  };
  return {q.ticker,   q.name,     q.year,      q.month,           q.day,
          q.bimester, q.semester, q.trimester, number(q.average), number(q.last)};
}

std::string describe(const Quote& q) {
  return q.ticker + " " + q.day + "/" + q.month + "/" + q.year;
}

Changes& Changes::insert(const Quote& q) {
  // The two rows are the one before and the one after the change: an insert leaves the first
  // empty, a delete the second, and modify fills both.
  packet_.changes.push_back({dataset::PacketChange::Op::Insert, {}, rowOf(q)});
  return *this;
}

Changes& Changes::modify(const Quote& before, const Quote& after) {
  packet_.changes.push_back({dataset::PacketChange::Op::Modify, rowOf(before), rowOf(after)});
  return *this;
}

Changes& Changes::remove(const Quote& q) {
  packet_.changes.push_back({dataset::PacketChange::Op::Delete, rowOf(q), {}});
  return *this;
}

std::string readerName(Reader reader) {
  return reader == Reader::Packet ? "Packet" : "Wire";
}

void apply(IQuoteStore& store, const dataset::ChangePacket& packet, Reader reader,
           ImportId import) {
  if (reader == Reader::Packet) {
    store.applyChanges(packet, import);
    return;
  }
  dataset::FlatChangePacket flat;
  flat.read(dataset::writeChangePacket(packet));
  store.applyChanges(flat, import);
}

std::vector<Quote> readFrom(IQuoteStore& store, const std::string& year, const std::string& month,
                            const std::string& day) {
  const auto packet = dataset::parseDataPacket(store.dataPacketFrom(year, month, day));
  // The values are picked by index below, so a field list in another order would fill the quotes
  // wrongly without notice.
  if (packet.fields != quoteFields()) throw std::runtime_error("unexpected field list");
  // Any value that is not a string reads as empty text, so a null text and an empty one compare
  // equal in the tests.
  auto text = [](const dataset::PacketValue& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
  };
  auto number = [](const dataset::PacketValue& v) -> std::optional<double> {
    if (std::holds_alternative<double>(v)) return std::get<double>(v);
    return std::nullopt;
  };
  std::vector<Quote> quotes;
  for (const auto& r : packet.rows)
    quotes.push_back({text(r[0]), text(r[1]), text(r[2]), text(r[3]), text(r[4]), text(r[5]),
                      text(r[6]), text(r[7]), number(r[8]), number(r[9])});
  return quotes;
}

std::string engineName(Engine engine) {
  return engine == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

namespace {

// Atomic, so that databases made on several threads get different numbers.
std::atomic<int> databaseCounter{0};

void dropTable(const std::string& url, const std::string& table) {
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) == CONNECTION_OK) {
    // For a table that does not exist, IF EXISTS makes the server send a notice, which libpq
    // prints on stderr by default; the empty processor drops it.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PQclear(PQexec(conn,
                   ("DROP TABLE IF EXISTS \"" + table + "\", \"" + table + "_history\"").c_str()));
  }
  // Needed after a failed connection too, since PQconnectdb still allocates the object.
  PQfinish(conn);
}

}  // namespace

TestDatabase::TestDatabase(Engine engine) : engine_(engine) {
  // The process id keeps test programs running at once apart, and the counter the databases within
  // one: 4711_0, then 4711_1.
  const std::string unique =
      std::to_string(::getpid()) + "_" + std::to_string(databaseCounter.fetch_add(1));
  if (engine == Engine::Sqlite) {
    // mkdtemp replaces the X's in the string itself, so pattern holds the real folder name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "imq-store-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    spec_ = folder_ + "/quotes.db";
    table_ = "quotes";
  } else {
    const char* url = std::getenv("IMQ_PG_URL");
    if (!url || !*url) {
      // spec_ and table_ stay empty; the destructor checks this flag and then drops nothing.
      available_ = false;
      return;
    }
    spec_ = url;
    table_ = "quotes_test_" + unique;
  }
}

TestDatabase::~TestDatabase() {
  if (!available_) return;
  if (engine_ == Engine::Sqlite) {
    // With an error_code, remove_all does not throw on a file system error; an exception leaving a
    // destructor would end the test program.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  } else {
    dropTable(spec_, table_);
  }
}

int TestDatabase::terminateSessions() const {
  PGconn* conn = PQconnectdb(spec_.c_str());
  // Stays -1 when the connection or the query fails, which tells that apart from 0, no session
  // matched.
  int terminated = -1;
  if (PQstatus(conn) == CONNECTION_OK) {
    // The double quotes are part of the pattern: they keep a table whose name ends in _1 from
    // matching statements on one that ends in _10.
    const std::string pattern = "%\"" + table_ + "\"%";
    const char* params[] = {pattern.c_str()};
    // Leaving out pg_backend_pid() keeps this connection alive to receive the count.
    PGresult* result = PQexecParams(conn,
                                    "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                                    "WHERE pid <> pg_backend_pid() AND query LIKE $1",
                                    1, nullptr, params, nullptr, nullptr, 0);
    if (PQresultStatus(result) == PGRES_TUPLES_OK) terminated = std::atoi(PQgetvalue(result, 0, 0));
    PQclear(result);
  }
  PQfinish(conn);
  return terminated;
}

bool TestDatabase::exec(const std::string& sql) const {
  if (engine_ == Engine::Sqlite) {
    sqlite3* db = nullptr;
    bool done = sqlite3_open(spec_.c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Runs after a failed open as well, because SQLite usually hands out a handle even then;
    // closing a null one does nothing.
    sqlite3_close(db);
    return done;
  }
  PGconn* conn = PQconnectdb(spec_.c_str());
  bool done = false;
  if (PQstatus(conn) == CONNECTION_OK) {
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    PGresult* result = PQexec(conn, sql.c_str());
    // A statement that returns no rows ends as COMMAND_OK, a SELECT as TUPLES_OK.
    done = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    PQclear(result);
  }
  PQfinish(conn);
  return done;
}

// The result is empty when connecting or explaining fails, so a test should look for a text it
// expects, not only for the absence of one.
std::string TestDatabase::planOf(const std::string& sql) const {
  std::string plan;
  if (engine_ == Engine::Sqlite) {
    sqlite3* db = nullptr;
    if (sqlite3_open(spec_.c_str(), &db) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      // Each row holds id, parent, an unused column and the detail text, hence column 3. If the
      // statement does not compile, stmt stays null and finalizing it does nothing.
      if (sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr) ==
          SQLITE_OK)
        while (sqlite3_step(stmt) == SQLITE_ROW)
          plan += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)) + std::string("\n");
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return plan;
  }
  PGconn* conn = PQconnectdb(spec_.c_str());
  if (PQstatus(conn) == CONNECTION_OK) {
    // Without current statistics the planner works from default guesses about the table's size and
    // values, and could choose another plan than for the rows the test stored.
    PQclear(PQexec(conn, ("ANALYZE \"" + table_ + "\"").c_str()));
    PGresult* result = PQexec(conn, ("EXPLAIN " + sql).c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK)
      for (int i = 0; i < PQntuples(result); ++i)
        plan += PQgetvalue(result, i, 0) + std::string("\n");
    PQclear(result);
  }
  PQfinish(conn);
  return plan;
}

std::unique_ptr<IQuoteStore> TestDatabase::open() const {
  return openQuoteStore(spec_, table_);
}

}  // namespace imq::store::test
