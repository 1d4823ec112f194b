// Quote store throughput: 200k synthetic quote rows in key order, sent through applyChanges in
// 1000-row change packets, against each database's own bulk path in the same run (SQLite: one
// prepared INSERT in 1000-row transactions; PostgreSQL: COPY of 1000 rows). PostgreSQL runs
// when IMQ_PG_URL is set. Prints rows per second; takes the best of a few rounds.
//
// Then the clearing on a store of several years (5 years of 9M rows by default): the latest
// stored date (GetDtMax), deleteFrom of the last day, and of a day after the last (nothing to
// delete), in milliseconds, with the plan each engine makes for the clearing.
//
//   store_bench [rows] [stored rows for the clearing, 0: none]

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "apps/server/store/quotestore.h"
#include "bench/syntheticrows.h"

namespace {

using imq::dataset::ChangePacket;
using imq::dataset::PacketChange;
using imq::dataset::PacketRow;

// Builds change packets in memory and times them through the store's applyChanges and through the
// database's own bulk path, then times reading the latest date and deleting by date on a larger
// store. main makes the packets once and passes them to benchSqlite and benchPostgres; the
// clearing functions fill their own tables with a single SQL statement and share benchClearing.
// All timing goes through seconds(), which also leaves the CPU time in lastCpuSeconds for the
// caller to read before the next call. The two contenders for insertion run in alternating rounds,
// each after an untimed step that empties its table.
constexpr int kPacketRows = 1000;
constexpr int kRounds = 5;

using imq::bench::syntheticRow;
const auto two = imq::bench::twoDigits;

// Starts a new packet at rows 0, 1000, 2000 and so on. main accepts only multiples of kPacketRows,
// so every packet is full.
std::vector<ChangePacket> insertPackets(int rows) {
  std::vector<ChangePacket> packets;
  for (int i = 0; i < rows; ++i) {
    if (i % kPacketRows == 0) packets.push_back({imq::store::quoteFields(), {}});
    packets.back().changes.push_back({PacketChange::Op::Insert, {}, syntheticRow(i)});
  }
  return packets;
}

// The same rows as a file sorted by ticker would bring them: each ticker's days in turn, so a
// packet's rows spread over the whole period.
std::vector<ChangePacket> tickerOrderPackets(int rows) {
  // Row d * 2000 + t is ticker t on day d. With 200000 rows there are 100 days, so the order runs
  // 0, 2000, 4000 up to 198000, then 1, 2001 and on; the first packet holds ten tickers with 100
  // days each.
  std::vector<int> order;
  const int days = rows / 2000;
  for (int t = 0; t < 2000; ++t)
    for (int d = 0; d < days; ++d) order.push_back(d * 2000 + t);
  std::vector<ChangePacket> packets;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k % kPacketRows == 0) packets.push_back({imq::store::quoteFields(), {}});
    packets.back().changes.push_back({PacketChange::Op::Insert, {}, syntheticRow(order[k])});
  }
  return packets;
}

// Each change carries the row as insertPackets made it for the old values, and the same row number
// with a second argument of 1.0 for the new ones. These packets therefore need a store already
// filled with the rows of insertPackets.
std::vector<ChangePacket> modifyPackets(int rows) {
  std::vector<ChangePacket> packets;
  for (int i = 0; i < rows; ++i) {
    if (i % kPacketRows == 0) packets.push_back({imq::store::quoteFields(), {}});
    packets.back().changes.push_back(
        {PacketChange::Op::Modify, syntheticRow(i), syntheticRow(i, 1.0)});
  }
  return packets;
}

// Returns a reference into the packet's own value, not a copy, so its data() stays valid as long
// as the packet does; the SQLite binding relies on that. A value of another type makes std::get
// throw.
const std::string& text(const imq::dataset::PacketValue& v) {
  return std::get<std::string>(v);
}
double number(const imq::dataset::PacketValue& v) {
  return std::get<double>(v);
}

// Process CPU seconds of the last seconds() call: for SQLite, which works in this process,
// a figure that the machine's other load disturbs far less than the wall clock.
double lastCpuSeconds = 0;

// Sets lastCpuSeconds as a side effect. std::clock counts the whole process, so work done in a
// PostgreSQL server is not in that figure, only in the wall time returned.
double seconds(const std::function<void()>& run) {
  const std::clock_t cpuStart = std::clock();
  const auto start = std::chrono::steady_clock::now();
  run();
  lastCpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of the fastest of kRounds runs; prepare() runs untimed before each.
double best(const std::function<void()>& prepare, const std::function<void()>& run) {
  // Larger than any real time, so the first round always replaces it.
  double fastest = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    prepare();
    fastest = std::min(fastest, seconds(run));
  }
  return fastest;
}

// Wall and CPU minima are kept apart, so the two figures of one contender may come from different
// rounds.
struct Pair {
  double first = 1e300, second = 1e300;
  double firstCpu = 1e300, secondCpu = 1e300;
};

// Two contenders in alternating rounds, so that both meet the same machine load.
Pair bestOfPair(const std::function<void()>& prepareFirst, const std::function<void()>& first,
                const std::function<void()>& prepareSecond, const std::function<void()>& second) {
  Pair fastest;
  for (int r = 0; r < kRounds; ++r) {
    prepareFirst();
    fastest.first = std::min(fastest.first, seconds(first));
    // Must follow directly on the seconds() call it belongs to, as the second contender's call
    // overwrites the value.
    fastest.firstCpu = std::min(fastest.firstCpu, lastCpuSeconds);
    prepareSecond();
    fastest.second = std::min(fastest.second, seconds(second));
    fastest.secondCpu = std::min(fastest.secondCpu, lastCpuSeconds);
  }
  return fastest;
}

// 200000 rows in 0.5 s print as 400000 rows/s.
void report(const char* engine, const char* what, int rows, double seconds) {
  std::printf("%-10s %-46s %9.0f rows/s  (%.3f s)\n", engine, what, rows / seconds, seconds);
}

// Ends the process at once, without unwinding, so the handler in main does not see these failures.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "store_bench: %s failed\n", what);
    std::exit(1);
  }
}

// The database's own path: the quote table's schema, one prepared INSERT, 1000-row transactions.
void sqliteDirect(const std::string& path, const std::vector<ChangePacket>& packets) {
  // Expects the quotes table to exist already and to be empty; the preparation step sees to both.
  // Opening and closing the connection are part of the timed run here.
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  // No column names are given, so ?1 to ?10 follow the table's own column order, which starts with
  // the date and not with the ticker.
  check(
      sqlite3_prepare_v2(db, "INSERT INTO quotes VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                         -1, &insert, nullptr) == SQLITE_OK,
      "prepare");
  // Packet field order -> table column order.
  const int column[] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9};
  for (const auto& packet : packets) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const auto& change : packet.changes) {
      const auto& row = change.newValues;
      // The texts are bound without a copy: SQLite reads them from the packet during the step, and
      // the packet does not change meanwhile.
      for (int f = 0; f < 8; ++f)
        sqlite3_bind_text(insert, column[f] + 1, text(row[f]).data(),
                          static_cast<int>(text(row[f]).size()), SQLITE_STATIC);
      sqlite3_bind_double(insert, 9, number(row[8]));
      sqlite3_bind_double(insert, 10, number(row[9]));
      check(sqlite3_step(insert) == SQLITE_DONE, "insert");
      sqlite3_reset(insert);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK, "commit");
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

void benchSqlite(int rows, const std::vector<ChangePacket>& inserts,
                 const std::vector<ChangePacket>& modifies) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("imq-store-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string storePath = (folder / "store.db").string();
  const std::string directPath = (folder / "direct.db").string();
  // The -wal and -shm files must go along with the database, or a new file of the same name would
  // meet the log of the old one. The store opened for its schema is a temporary and closes at the
  // end of its statement.
  auto fresh = [](const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    imq::store::openQuoteStore(path);  // the schema
  };

  // Lives outside the rounds, so that the store filled by the last one is still open for the row
  // count, the modifications and the read.
  std::unique_ptr<imq::store::IQuoteStore> store;
  const Pair times =
      bestOfPair([&] { fresh(directPath); }, [&] { sqliteDirect(directPath, inserts); },
                 [&] {
                   // Close the store before its file is deleted; only then can the new one open a
                   // new file under the same path.
                   store.reset();
                   fresh(storePath);
                   store = imq::store::openQuoteStore(storePath);
                 },
                 [&] {
                   for (const auto& p : inserts) store->applyChanges(p);
                 });
  const double direct = times.first, viaStore = times.second;
  check(store->rowCount() == rows, "row count");
  // Nothing is prepared between rounds: the same modifications are applied to the same rows each
  // time, so the number of rows stays as it was.
  const double modify = best([] {},
                             [&] {
                               for (const auto& p : modifies) store->applyChanges(p);
                             });
  std::string packet;
  // The empty date sorts before every stored one, so the packet holds the whole table.
  const double read = best([] {}, [&] { packet = store->dataPacketFrom("", "", ""); });
  // Rows out of key order: as they come (the database's own path), and sorted by applyChanges.
  const auto byTicker = tickerOrderPackets(rows);
  // Starts again from empty files, replacing the store used above; the modified rows are gone from
  // here on.
  const Pair tickerOrder =
      bestOfPair([&] { fresh(directPath); }, [&] { sqliteDirect(directPath, byTicker); },
                 [&] {
                   store.reset();
                   fresh(storePath);
                   store = imq::store::openQuoteStore(storePath);
                 },
                 [&] {
                   for (const auto& p : byTicker) store->applyChanges(p);
                 });

  report("SQLite", "prepared INSERT, 1000-row transactions", rows, direct);
  report("SQLite", "applyChanges, 1000 insertions a packet", rows, viaStore);
  // A ratio of speeds is the inverse ratio of times, so direct stands on top: 0.4 s direct against
  // 0.5 s in the store gives 80 %.
  std::printf("%-10s %-46s %9.0f %%\n", "SQLite", "applyChanges / direct", 100 * direct / viaStore);
  // The percentage divides direct by store, but the seconds in brackets come the other way round:
  // the store's first, then the direct path's.
  std::printf("%-10s %-46s %9.0f %%  (CPU %.3f s / %.3f s)\n", "SQLite",
              "applyChanges / direct, in CPU time", 100 * times.firstCpu / times.secondCpu,
              times.secondCpu, times.firstCpu);
  report("SQLite", "applyChanges, 1000 modifications a packet", rows, modify);
  report("SQLite", "dataPacketFrom, all rows", rows, read);
  report("SQLite", "prepared INSERT, rows in ticker order", rows, tickerOrder.first);
  report("SQLite", "applyChanges, rows in ticker order (sorted)", rows, tickerOrder.second);
  store.reset();
  std::filesystem::remove_all(folder);
}

// Reports an error and carries on, unlike check(), so callers that depend on the statement must
// test its effect themselves. The message already ends in a newline, so the format adds none.
void pgExec(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    std::fprintf(stderr, "store_bench: %s: %s", sql.c_str(), PQerrorMessage(conn));
  PQclear(result);
}

// Escapes the characters that COPY's text format gives a meaning: a tab turns into a backslash and
// a t, and a backslash is doubled. Without this, a tab inside a value would start a new column.
void appendCopy(std::string& out, const std::string& value) {
  for (char c : value) {
    if (c == '\\' || c == '\t' || c == '\n' || c == '\r') out.push_back('\\');
    out.push_back(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c);
  }
}

// Names the columns in packet field order, so the rows need no reordering as they do for SQLite.
// After this the connection is in copy mode and takes no other statement until endCopy().
void startCopy(PGconn* conn, const std::string& table) {
  const std::string copy = "COPY " + table +
                           " (CDNEGOPAPEL, NMEMIPAPEL, ANETLBOV, MEETLBOV, DIETLBOV, BIETLBOV, "
                           "SEETLBOV, TRETLBOV, VRMEDPAPEL, VRULTPAPEL) FROM STDIN";
  PGresult* start = PQexec(conn, copy.c_str());
  check(PQresultStatus(start) == PGRES_COPY_IN, "COPY");
  PQclear(start);
}

// Row errors show up in the result fetched here, not while the data is sent. The remaining results
// must be read until null before the connection accepts another command.
void endCopy(PGconn* conn) {
  check(PQputCopyEnd(conn, nullptr) == 1, "copy end");
  PGresult* end = PQgetResult(conn);
  check(PQresultStatus(end) == PGRES_COMMAND_OK, "COPY result");
  PQclear(end);
  while (PGresult* more = PQgetResult(conn)) PQclear(more);
}

// The database's own path: COPY of each packet's rows, each its own transaction; or, with
// oneCopy, all rows in one COPY (a reference: no packet would be that large).
void pgDirect(PGconn* conn, const std::string& table, const std::vector<ChangePacket>& packets,
              bool oneCopy = false) {
  // One buffer for all packets: clear() empties it but keeps its memory in practice. Building the
  // text is part of the timed run.
  std::string data;
  char digits[32];
  if (oneCopy) startCopy(conn, table);
  for (const auto& packet : packets) {
    data.clear();
    for (const auto& change : packet.changes) {
      const auto& row = change.newValues;
      for (int f = 0; f < 8; ++f) {
        appendCopy(data, text(row[f]));
        data.push_back('\t');
      }
      // to_chars writes the shortest digits that read back as the same double, which fit well
      // within 32 characters. It adds no terminating null, so the end comes from the returned
      // pointer.
      data.append(digits, std::to_chars(digits, digits + sizeof digits, number(row[8])).ptr);
      data.push_back('\t');
      data.append(digits, std::to_chars(digits, digits + sizeof digits, number(row[9])).ptr);
      data.push_back('\n');
    }
    // With no BEGIN around it, each COPY commits by itself when it ends, which makes every packet
    // a transaction of its own.
    if (!oneCopy) startCopy(conn, table);
    check(PQputCopyData(conn, data.data(), static_cast<int>(data.size())) == 1, "copy data");
    if (!oneCopy) endCopy(conn);
  }
  if (oneCopy) endCopy(conn);
}

void benchPostgres(const std::string& url, int rows, const std::vector<ChangePacket>& inserts,
                   const std::vector<ChangePacket>& modifies) {
  // The process id in the names keeps two runs on the same database from sharing tables.
  const std::string suffix = std::to_string(::getpid());
  const std::string storeTable = "bench_store_" + suffix, directTable = "bench_copy_" + suffix;
  PGconn* conn = PQconnectdb(url.c_str());
  check(PQstatus(conn) == CONNECTION_OK, "connecting to IMQ_PG_URL");
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  auto store = imq::store::openQuoteStore(url, storeTable);
  imq::store::openQuoteStore(url, directTable);  // the same schema

  // Tables are emptied by TRUNCATE between rounds, not dropped, so the store stays open
  // throughout.
  const Pair times = bestOfPair([&] { pgExec(conn, "TRUNCATE " + directTable); },
                                [&] { pgDirect(conn, directTable, inserts); },
                                [&] { pgExec(conn, "TRUNCATE " + storeTable); },
                                [&] {
                                  for (const auto& p : inserts) store->applyChanges(p);
                                });
  const double direct = times.first, viaStore = times.second;
  check(store->rowCount() == rows, "row count");
  // Run apart from the alternating pair, as a reference for what the commit after every packet
  // costs.
  const double oneCopy = best([&] { pgExec(conn, "TRUNCATE " + directTable); },
                              [&] { pgDirect(conn, directTable, inserts, true); });
  const double modify = best([] {},
                             [&] {
                               for (const auto& p : modifies) store->applyChanges(p);
                             });
  std::string packet;
  const double read = best([] {}, [&] { packet = store->dataPacketFrom("", "", ""); });

  report("PostgreSQL", "COPY, 1000 rows a transaction", rows, direct);
  report("PostgreSQL", "COPY, all rows in one transaction", rows, oneCopy);
  report("PostgreSQL", "applyChanges, 1000 insertions a packet", rows, viaStore);
  std::printf("%-10s %-46s %9.0f %%\n", "PostgreSQL", "applyChanges / direct",
              100 * direct / viaStore);
  report("PostgreSQL", "applyChanges, 1000 modifications a packet", rows, modify);
  // Both times are for the same number of rows, so the ratio of rates is insert time over modify
  // time: 1.0 s against 2.0 s gives 0.50.
  std::printf("%-10s %-46s %9.2f  (goal >= 0.5)\n", "PostgreSQL", "modify rate / insert rate",
              viaStore / modify);
  report("PostgreSQL", "dataPacketFrom, all rows", rows, read);
  store.reset();
  for (const auto& table : {storeTable, directTable})
    pgExec(conn, "DROP TABLE " + table + ", " + table + "_history");
  PQfinish(conn);
}

}  // namespace

// The clearing store: `rows` quotes over five years from 2004, 21 trading days a month, as many
// tickers a day as that makes.
struct YearsOfQuotes {
  // Rounds down to whole days: 5 * 12 * 21 is 1260 days, so 9000000 rows asked for give 7142
  // tickers a day and rows() returns 8998920. The minimum of one ticker means at least 1260 rows.
  explicit YearsOfQuotes(long long rows) : tickersPerDay(std::max(1LL, rows / (5 * 12 * 21))) {}
  long long tickersPerDay;
  long long rows() const { return tickersPerDay * 5 * 12 * 21; }
};

double milliseconds(const std::function<void()>& run) {
  return 1000 * seconds(run);
}

// Deletes the store's last day, once per round (each round the day before), and then from a
// day after the last; reports the fastest of each.
void benchClearing(const char* engine, imq::store::IQuoteStore& store, const YearsOfQuotes& years) {
  // The latest stored date (GetDtMax), read from the end of the key.
  double latest = 1e300;
  for (int r = 0; r < kRounds; ++r) {
    std::optional<imq::store::QuoteDate> date;
    latest = std::min(latest, milliseconds([&] { date = store.latestDate(); }));
    // The fill ends in the fifth year, 2004 + 4, with month 12 and day 21. This also shows that
    // the fill worked before anything is deleted.
    check(date == imq::store::QuoteDate{"2008", "12", "21"}, "reading the latest date");
  }
  std::printf("%-10s %-46s %9.3f ms  (of %lld rows)\n", engine, "latestDate (GetDtMax)", latest,
              years.rows());
  double lastDay = 1e300, nothing = 1e300;
  long long removed = 0;
  for (int r = 0; r < kRounds; ++r) {
    // Round 0 deletes day 21, round 1 day 20, down to 17 with five rounds. Later days are already
    // gone, so each deletion removes exactly one day. More than 21 rounds would run out of days in
    // December.
    const std::string day = two(21 - r);
    lastDay =
        std::min(lastDay, milliseconds([&] { removed = store.deleteFrom("2008", "12", day); }));
    check(removed == years.tickersPerDay, "clearing the last day");
    // No stored day is above 21, so the 30th lies past the end of the data whatever the round has
    // deleted.
    nothing =
        std::min(nothing, milliseconds([&] { removed = store.deleteFrom("2008", "12", "30"); }));
    check(removed == 0, "clearing after the last day");
  }
  std::printf("%-10s %-46s %9.1f ms  (%lld rows removed of %lld)\n", engine,
              "deleteFrom the last day", lastDay, years.tickersPerDay, years.rows());
  std::printf("%-10s %-46s %9.1f ms\n", engine, "deleteFrom after the last day", nothing);
}

void clearingSqlite(const YearsOfQuotes& years) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("imq-store-bench-c" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "years.db").string();
  // Creates the schema and closes again at the end of the statement; the fill below goes through a
  // plain connection.
  imq::store::openQuoteStore(path);
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "sqlite3_open");
  // The counter i runs from 0 to rows - 1 and is split into ticker, day, month and year by
  // division. With 7142 tickers, row 7142 is TK100000 on 2004-01-02, and the year turns at row
  // 1799784. The rows come out in date and ticker order, and the values must follow the table's
  // column order, since the INSERT names no columns.
  const std::string fill =
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
      std::to_string(years.rows()) + ") INSERT INTO quotes SELECT printf('%04d', 2004 + i / (" +
      std::to_string(years.tickersPerDay * 12 * 21) + ")), printf('%02d', i / (" +
      std::to_string(years.tickersPerDay * 21) + ") % 12 + 1), printf('%02d', i / " +
      std::to_string(years.tickersPerDay) + " % 21 + 1), 'TK' || (100000 + i % " +
      std::to_string(years.tickersPerDay) +
      "), 'EMPRESA SA', '1oBim', '1oSem', '1oTri', 10.0, 10.5 FROM n";
  const double load = seconds([&] {
    check(sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK, "filling");
  });
  std::printf("%-10s %-46s %9.1f s\n", "SQLite", "(filling the store of five years)", load);
  sqlite3_stmt* plan = nullptr;
  // EXPLAIN QUERY PLAN only describes the DELETE and removes nothing. The readable text of each
  // step is in column 3 of its output.
  sqlite3_prepare_v2(db,
                     "EXPLAIN QUERY PLAN DELETE FROM quotes WHERE (ANETLBOV, MEETLBOV, DIETLBOV) "
                     ">= ('2008', '12', '21')",
                     -1, &plan, nullptr);
  while (sqlite3_step(plan) == SQLITE_ROW)
    std::printf("%-10s plan: %s\n", "SQLite", sqlite3_column_text(plan, 3));
  sqlite3_finalize(plan);
  sqlite3_close(db);
  auto store = imq::store::openQuoteStore(path);
  benchClearing("SQLite", *store, years);
  // The store has to let go of the file before the folder is removed.
  store.reset();
  std::filesystem::remove_all(folder);
}

void clearingPostgres(const std::string& url, const YearsOfQuotes& years) {
  const std::string table = "bench_years_" + std::to_string(::getpid());
  // Opened first because this creates the table that the fill needs.
  auto store = imq::store::openQuoteStore(url, table);
  PGconn* conn = PQconnectdb(url.c_str());
  check(PQstatus(conn) == CONNECTION_OK, "connecting to IMQ_PG_URL");
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  const std::string perDay = std::to_string(years.tickersPerDay);
  // Crosses years, months, days and tickers. generate_series includes its upper bound, so the ends
  // are 4, 11, 20 and one less than the tickers a day, for 5 * 12 * 21 * tickers rows.
  const std::string fill =
      "INSERT INTO " + table +
      " (ANETLBOV, MEETLBOV, DIETLBOV, CDNEGOPAPEL, NMEMIPAPEL, BIETLBOV, SEETLBOV, TRETLBOV, "
      "VRMEDPAPEL, VRULTPAPEL) SELECT (2004 + y)::text, lpad((m + 1)::text, 2, '0'), "
      "lpad((d + 1)::text, 2, '0'), 'TK' || (100000 + t), 'EMPRESA SA', '1oBim', '1oSem', "
      "'1oTri', 10.0, 10.5 FROM generate_series(0, 4) y, generate_series(0, 11) m, "
      "generate_series(0, 20) d, generate_series(0, " +
      std::to_string(years.tickersPerDay - 1) + ") t";
  const double load = seconds([&] {
    pgExec(conn, fill);
    // Gives the planner current statistics after the bulk fill, so that the plans below rest on
    // the real number of rows and spread of dates. Its time counts as part of the load.
    pgExec(conn, "ANALYZE " + table);
  });
  std::printf("%-10s %-46s %9.1f s\n", "PostgreSQL", "(filling the store of five years)", load);
  // Plain EXPLAIN plans the statement without running it, so the rows stay. Each line of the plan
  // is one row of the result.
  PGresult* plan =
      PQexec(conn, ("EXPLAIN DELETE FROM " + table +
                    " WHERE ANETLBOV > '2008' OR (ANETLBOV = '2008' AND MEETLBOV > '12') OR "
                    "(ANETLBOV = '2008' AND MEETLBOV = '12' AND DIETLBOV >= '21')")
                       .c_str());
  for (int i = 0; i < PQntuples(plan); ++i)
    std::printf("%-10s plan: %s\n", "PostgreSQL", PQgetvalue(plan, i, 0));
  PQclear(plan);
  // The row comparison that the store used before, for comparison (rolled back).
  double rowComparison = 1e300;
  // The rollback puts the last day back, so each round deletes the same rows and benchClearing
  // still finds the store whole. Only the DELETE is timed, not BEGIN or ROLLBACK.
  for (int r = 0; r < kRounds; ++r) {
    pgExec(conn, "BEGIN");
    rowComparison = std::min(rowComparison, milliseconds([&] {
                               pgExec(conn, "DELETE FROM " + table +
                                                " WHERE (ANETLBOV, MEETLBOV, DIETLBOV) >= "
                                                "('2008', '12', '21')");
                             }));
    pgExec(conn, "ROLLBACK");
  }
  std::printf("%-10s %-46s %9.1f ms\n", "PostgreSQL", "the last day by a row comparison",
              rowComparison);
  benchClearing("PostgreSQL", *store, years);
  store.reset();
  pgExec(conn, "DROP TABLE " + table + ", " + table + "_history");
  PQfinish(conn);
}

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
  const long long storedRows = argc > 2 ? std::atoll(argv[2]) : 9000000;
  // An argument that is not a number reads as 0 and ends here too. The upper limit is 2000 tickers
  // times 28 days times 12 months, or 672000 rows.
  if (rows <= 0 || rows % kPacketRows != 0 || rows > 2000 * 28 * 12) {
    std::fprintf(stderr, "usage: store_bench [rows, a multiple of 1000 up to 672000]\n");
    return 2;
  }
  // Built once, outside every measurement, and passed on by const reference, so both engines get
  // exactly the same packets.
  const auto inserts = insertPackets(rows);
  const auto modifies = modifyPackets(rows);
  std::printf("%d rows in key order, %d-row packets, best of %d rounds\n", rows, kPacketRows,
              kRounds);
  try {
    const char* url = std::getenv("IMQ_PG_URL");
    const bool postgres = url && *url;
    benchSqlite(rows, inserts, modifies);
    if (postgres)
      benchPostgres(url, rows, inserts, modifies);
    else
      std::printf("PostgreSQL: IMQ_PG_URL not set, skipped\n");
    // A second argument of 0 skips this part, and so does one that is not a number.
    if (storedRows > 0) {
      const YearsOfQuotes years(storedRows);
      std::printf("Clearing on a store of %lld rows over five years (%lld tickers a day)\n",
                  years.rows(), years.tickersPerDay);
      clearingSqlite(years);
      if (postgres) clearingPostgres(url, years);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "store_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
