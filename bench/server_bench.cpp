// Throughput of imq-server: synthetic quote rows in key order (200k by default) sent as
// 1000-row insertion change packets through a real imq-server process (the connection
// component, the wire, the server's parse and its store), next to the same rows written
// straight into a table of the same schema by the database's own bulk path (SQLite: one
// prepared INSERT in 1000-row transactions; PostgreSQL: COPY of 1000 rows). PostgreSQL runs
// when IMQ_PG_URL is set. Also the store's applyChanges in this process on packets parsed
// beforehand. Best of a few rounds; prints rows per second.
//
//   server_bench [rows]

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/server/store/quotestore.h"
#include "base/consiste.h"
#include "dataset/packetcodec.h"
#include "protocol/rdmcontract.h"
#include "serverlink/remoterdm.h"

namespace {

using imq::dataset::PacketRow;
using Clock = std::chrono::steady_clock;

// Builds the rows and their JSON packets once, then feeds the same data to four timed paths per
// engine: a direct bulk write, applyChanges on parsed packets, parse plus applyChanges, and the
// whole trip through a child server process. Each path does its own setup before it starts its
// clock, so opening, connecting and preparing stay out of the figures. best() repeats a path
// kRounds times and keeps the lowest time, and report() turns the times into rates. Every round
// needs an empty store, so the lambdas in main pick a new file or drop the table before they call
// the path.
constexpr int kPacketRows = 1000;
constexpr int kRounds = 3;
constexpr int kTickersPerDay = 1000;

std::string twoDigits(int n) {
  return (n < 10 ? "0" : "") + std::to_string(n);
}

// Row i: trading day i / kTickersPerDay, ticker i % kTickersPerDay; in key order. Fields in
// store::quoteFields() order, texts in UTF-8.
PacketRow row(int i) {
  // Row 28005 traced: day 28, ticker BK00005, year 2000 + 28/336 = 2000, month 28/28 % 12 + 1 = 2,
  // day 28 % 28 + 1 = 1, so 2000-02-01. Months have 28 days and years 336, which keeps every date
  // a real one.
  int day = i / kTickersPerDay;
  char ticker[16];
  std::snprintf(ticker, sizeof ticker, "BK%05d", i % kTickersPerDay);
  // Runs from 10.00 to 19.76. 977 does not divide kTickersPerDay, so a ticker's price changes from
  // one day to the next: row 0 has 10.00, row 1000 has 10.23.
  double average = 10.0 + (i % 977) * 0.01;
  return {std::string(ticker),
          std::string("EMPRESA S\xC3\x83O"),
          std::to_string(2000 + day / 336),
          twoDigits(day / 28 % 12 + 1),
          twoDigits(day % 28 + 1),
          std::string("1oBim"),
          std::string("1oSem"),
          std::string("1oTri"),
          average,
          average + 0.25};
}

// The field list goes into the packet once; each insertion carries empty old values and the whole
// row as new values.
std::string insertPacketOf(const std::vector<PacketRow>& rows) {
  imq::dataset::ChangePacket packet{imq::store::quoteFields(), {}};
  for (const auto& r : rows)
    packet.changes.push_back({imq::dataset::PacketChange::Op::Insert, {}, r});
  return imq::dataset::writeChangePacket(packet);
}

// bin/imq-server on a free loopback port, stopped with SIGTERM at the end.
class ServerProcess {
 public:
  // Returns only once the server has printed its listening line, so port() is valid for any
  // constructed object; otherwise it throws.
  explicit ServerProcess(std::vector<std::string> args) {
    // Port 0 lets the system choose a free port, which is then read back from the server's first
    // line of output.
    args.insert(args.begin(),
                {std::string(IMQ_BIN_DIR) + "/imq-server", "--listen", "127.0.0.1:0"});
    // These pointers lead into the strings of args, so args must not change between here and
    // execv. The list is built before the fork, which leaves the child only system calls to make,
    // and execv needs the null at its end.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // Close-on-exec drops both pipe ends in the server, while the copy that dup2 puts on its
    // standard output does not inherit the flag and stays open.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDERR_FILENO);  // its log is not the benchmark's output
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;
    char buf[128];
    pollfd p{out[0], POLLIN, 0};
    // A line may arrive in pieces, so reading goes on until a newline. The 30 seconds limit each
    // wait, not the whole start. As the parent has closed its own write end, a server that exits
    // early shows up as end of file instead of a wait for the timeout.
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 30000) > 0) {
      ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, std::size_t(n));
    }
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) throw std::runtime_error("imq-server did not start");
    port_ = std::stoi(line.substr(prefix.size()));
  }
  // Waiting for the exit matters as much as the signal: the next round deletes the store's file or
  // drops its table, and the old server must be gone by then.
  ~ServerProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Takes the names from quoteFields(), so the list has the same order as the cells that are bound
// or copied under it.
std::string columnsOf() {
  std::string list;
  for (const auto& f : imq::store::quoteFields()) list += (list.empty() ? "" : ", ") + f.name;
  return list;
}

// The rows as the database takes them: texts and doubles in field order.
struct RowCells {
  std::vector<std::string> text;  // empty for the float fields
  std::vector<double> number;
};

// Both vectors get one entry per field, a placeholder in the one that does not apply, so a field's
// index works in either.
RowCells cellsOf(const PacketRow& r) {
  RowCells c;
  for (const auto& v : r) {
    if (auto* s = std::get_if<std::string>(&v)) {
      c.text.push_back(*s);
      c.number.push_back(0);
    } else {
      c.text.emplace_back();
      c.number.push_back(std::get<double>(v));
    }
  }
  return c;
}

// Takes the message from the connection, so it must run before another call on the same db
// replaces that message. SQLITE_DONE is what a finished INSERT step returns.
void sqliteCheck(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

double sqliteDirect(const std::string& path, const std::vector<PacketRow>& rows) {
  imq::store::openQuoteStore(path, "quotes");  // the schema the server uses
  sqlite3* db = nullptr;
  sqliteCheck(sqlite3_open(path.c_str(), &db), db, "open");
  // The synchronous setting belongs to the connection, not to the file, so it has to be set here
  // even though the store has already opened this database.
  sqliteCheck(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr,
                           nullptr, nullptr),
              db, "pragmas");
  const auto& fields = imq::store::quoteFields();
  std::string sql = "INSERT INTO quotes (" + columnsOf() + ") VALUES (";
  for (std::size_t i = 0; i < fields.size(); ++i) sql += (i ? ", ?" : "?");
  sql += ")";
  sqlite3_stmt* insert = nullptr;
  sqliteCheck(sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr), db, "prepare");
  // Converted before the clock starts, and left unchanged until the last step, because the texts
  // are bound without a copy.
  std::vector<RowCells> cells;
  for (const auto& r : rows) cells.push_back(cellsOf(r));

  auto start = Clock::now();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i % kPacketRows == 0) sqliteCheck(sqlite3_exec(db, "BEGIN", 0, 0, 0), db, "begin");
    // SQLite numbers parameters from 1, hence c + 1. SQLITE_STATIC tells it to read the text
    // straight from cells, which must therefore stay in place until the step has run.
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (fields[c].type == imq::dataset::PacketFieldType::Float)
        sqlite3_bind_double(insert, int(c + 1), cells[i].number[c]);
      else
        sqlite3_bind_text(insert, int(c + 1), cells[i].text[c].data(), int(cells[i].text[c].size()),
                          SQLITE_STATIC);
    }
    sqliteCheck(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    // The second condition closes a short last batch: with 2500 rows, commits follow rows 999,
    // 1999 and 2499.
    if (i % kPacketRows == kPacketRows - 1 || i + 1 == cells.size())
      sqliteCheck(sqlite3_exec(db, "COMMIT", 0, 0, 0), db, "commit");
  }
  // Read before the connection closes, so the work SQLite does at closing is not counted.
  double s = seconds(start);
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return s;
}

// Takes over the result and clears it in every case. The message can still be read afterwards
// because it belongs to the connection. PGRES_COPY_IN counts as success, being the answer to a
// COPY FROM STDIN.
void pgCheck(PGresult* r, PGconn* conn, const char* what) {
  auto st = PQresultStatus(r);
  bool ok = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN;
  PQclear(r);
  if (!ok) throw std::runtime_error(std::string(what) + ": " + PQerrorMessage(conn));
}

double pgDirect(const std::string& url, const std::string& table,
                const std::vector<PacketRow>& rows) {
  imq::store::openQuoteStore(url, table);
  PGconn* conn = PQconnectdb(url.c_str());
  if (PQstatus(conn) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(conn));
  const auto& fields = imq::store::quoteFields();
  // The COPY text of every batch, made before the clock starts.
  std::vector<std::string> batches;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i % kPacketRows == 0) batches.emplace_back();
    RowCells c = cellsOf(rows[i]);
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f) batches.back() += '\t';
      if (fields[f].type == imq::dataset::PacketFieldType::Float) {
        char buf[32];
        // 17 significant digits are enough for a double to come back unchanged.
        std::snprintf(buf, sizeof buf, "%.17g", c.number[f]);
        batches.back() += buf;
      } else {
        // Texts go in unescaped, which suits only values such as those of row(), with no tab,
        // newline or backslash in them.
        batches.back() += c.text[f];
      }
    }
    batches.back() += '\n';
  }
  const std::string copy = "COPY " + table + " (" + columnsOf() + ") FROM STDIN";
  auto start = Clock::now();
  for (const auto& batch : batches) {
    pgCheck(PQexec(conn, "BEGIN"), conn, "begin");
    pgCheck(PQexec(conn, copy.c_str()), conn, "copy");
    if (PQputCopyData(conn, batch.data(), int(batch.size())) != 1 ||
        PQputCopyEnd(conn, nullptr) != 1)
      throw std::runtime_error(PQerrorMessage(conn));
    // The outcome of the COPY, such as a rejected row, arrives here and not from the put calls.
    // The results must then be read until null before the connection takes the COMMIT.
    pgCheck(PQgetResult(conn), conn, "copy end");
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    pgCheck(PQexec(conn, "COMMIT"), conn, "commit");
  }
  double s = seconds(start);
  PQfinish(conn);
  return s;
}

// The store's own applyChanges in this process, on packets parsed before the clock starts:
// what the server does for a packet less the wire and the parse.
// With parseIt, the parse of each packet is timed too: the server's work less the wire.
double storeInProcess(const std::string& spec, const std::string& table,
                      const std::vector<imq::OleVariant>& packets, bool parseIt) {
  auto store = imq::store::openQuoteStore(spec, table);
  std::vector<imq::dataset::ChangePacket> parsed;
  // With parseIt this list stays empty, and each packet is parsed inside the timed loop just
  // before it is applied.
  if (!parseIt)
    for (const auto& p : packets) parsed.push_back(imq::dataset::parseChangePacket(p.packetJson()));
  auto start = Clock::now();
  if (parseIt)
    for (const auto& p : packets)
      store->applyChanges(imq::dataset::parseChangePacket(p.packetJson()));
  else
    for (const auto& p : parsed) store->applyChanges(p);
  return seconds(start);
}

// Every packet through a real imq-server on the store given (its arguments).
double throughServer(const std::vector<std::string>& storeArgs,
                     const std::vector<imq::OleVariant>& packets) {
  // Declared before the connection, so it is destroyed after it: the client side goes away first,
  // then the server is stopped.
  ServerProcess process(storeArgs);
  imq::net::TNetConnection net("netImpBov");
  net.SetServerName(imq::protocol::kServerObjectName);
  net.SetHost("127.0.0.1");
  net.SetPort(process.port());
  net.SetConnected(true);
  imq::serverlink::RemoteRdmImpBovespa rdm(net);
  // The year goes second, between month and day. This clearing runs before the clock starts.
  imq::OleVariant m("01"), y("0001"), d("01");  // the earliest date: clears everything
  imq::CheckResultServ(rdm.SetDelDtSup(m, y, d), true, 0);
  auto start = Clock::now();
  for (const auto& packet : packets) imq::CheckResultServ(rdm.SetDadosEtl(packet), true, 0);
  return seconds(start);
}

// IF EXISTS lets this run before the first round, when there is no table yet; the empty notice
// processor hides the notice PostgreSQL sends in that case. The store's _history table goes with
// the main one.
void dropPgTable(const std::string& url, const std::string& table) {
  PGconn* conn = PQconnectdb(url.c_str());
  PQsetNoticeProcessor(
      conn, [](void*, const char*) {}, nullptr);
  if (PQstatus(conn) == CONNECTION_OK)
    PQclear(PQexec(conn, ("DROP TABLE IF EXISTS " + table + ", " + table + "_history").c_str()));
  PQfinish(conn);
}

struct Timings {
  double direct, store, parseAndStore, server;  // seconds for all rows
};

// A rate is rows over seconds: 200000 rows in 0.5 s direct and 1.0 s in the store print as 400000
// and 200000 rows/s, 50% of direct.
void report(const char* engine, std::size_t rows, const Timings& t) {
  double directRate = rows / t.direct, storeRate = rows / t.store,
         parsedRate = rows / t.parseAndStore, serverRate = rows / t.server;
  std::printf("%-10s direct bulk path:                 %8.0f rows/s\n", engine, directRate);
  std::printf("%-10s store applyChanges, in process:   %8.0f rows/s  (%.0f%% of direct)\n", engine,
              storeRate, 100.0 * storeRate / directRate);
  std::printf("%-10s parse + applyChanges, in process: %8.0f rows/s  (%.0f%% of direct)\n", engine,
              parsedRate, 100.0 * parsedRate / directRate);
  std::printf(
      "%-10s through imq-server:               %8.0f rows/s  (%.0f%% of direct, %.0f%% "
      "of the store in process)\n",
      engine, serverRate, 100.0 * serverRate / directRate, 100.0 * serverRate / storeRate);
  // Shows the SQLite figures before the PostgreSQL rounds begin, even when the output goes to a
  // pipe or a file.
  std::fflush(stdout);
}

// run must return its own measured seconds; whatever it does outside that measurement, such as
// making a new file, costs nothing here.
double best(const std::function<double()>& run) {
  double s = 1e300;
  for (int i = 0; i < kRounds; ++i) s = std::min(s, run());
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
  std::vector<PacketRow> rows;
  rows.reserve(count);
  for (int i = 0; i < count; ++i) rows.push_back(row(i));

  auto encodeStart = Clock::now();
  std::vector<imq::OleVariant> packets;
  std::size_t bytes = 0;
  // The last packet may be short: 2500 rows make packets of 1000, 1000 and 500.
  for (int i = 0; i < count; i += kPacketRows) {
    std::vector<PacketRow> batch(rows.begin() + i, rows.begin() + std::min(count, i + kPacketRows));
    packets.push_back(imq::OleVariant::packet(insertPacketOf(batch)));
    bytes += packets.back().packetJson().size();
  }
  std::printf("%d rows in %zu packets of %d, %.1f MB of JSON (encoded at %.0f rows/s)\n", count,
              packets.size(), kPacketRows, bytes / 1e6, count / seconds(encodeStart));

  try {
    auto dir =
        std::filesystem::temp_directory_path() / ("imq-server-bench-" + std::to_string(::getpid()));
    int round = 0;
    // Empties the folder first, which also removes what the previous round's database left beside
    // its file. The counter runs on across all the SQLite paths, so no name comes twice: direct0
    // to direct2, store3 to store8, server9 to server11.
    auto freshFile = [&](const char* name) {
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
      return (dir / (name + std::to_string(round++) + ".sqlite")).string();
    };
    double direct = best([&] { return sqliteDirect(freshFile("direct"), rows); });
    Timings t;
    t.direct = direct;
    t.store = best([&] { return storeInProcess(freshFile("store"), "quotes", packets, false); });
    t.parseAndStore =
        best([&] { return storeInProcess(freshFile("store"), "quotes", packets, true); });
    t.server = best([&] { return throughServer({"--db", freshFile("server")}, packets); });
    std::filesystem::remove_all(dir);
    report("SQLite", rows.size(), t);

    // An empty variable counts as unset.
    if (const char* url = std::getenv("IMQ_PG_URL"); url && *url) {
      const std::string suffix = std::to_string(::getpid());
      const std::string directTable = "bench_direct_" + suffix,
                        serverTable = "bench_server_" + suffix;
      double pgDirectTime = best([&] {
        dropPgTable(url, directTable);
        return pgDirect(url, directTable, rows);
      });
      // Hides the SQLite timings of the outer scope, so the two reports cannot mix their figures.
      Timings t;
      t.direct = pgDirectTime;
      // Dropped before each round, since opening the store on the old table would leave the
      // previous round's rows in it.
      t.store = best([&] {
        dropPgTable(url, serverTable);
        return storeInProcess(url, serverTable, packets, false);
      });
      t.parseAndStore = best([&] {
        dropPgTable(url, serverTable);
        return storeInProcess(url, serverTable, packets, true);
      });
      t.server = best([&] {
        dropPgTable(url, serverTable);
        return throughServer({"--db", url, "--table", serverTable}, packets);
      });
      dropPgTable(url, directTable);
      dropPgTable(url, serverTable);
      report("PostgreSQL", rows.size(), t);
    } else {
      std::printf("PostgreSQL skipped: IMQ_PG_URL not set\n");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "server_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
