// The whole import of a quotes file through the screen (offscreen) into imq-server, next to the
// floor the same machine reaches for the same work in the same run, and next to a pandas
// script that does the same aggregation (read_fwf + groupby + to_sql).
//
// The floor is the cheapest way to get the same rows into the same store: the file read as
// often as the import reads it, the lines cut and converted as the import does, aggregated in
// a flat table of compact rows, and the rows inserted straight into the store's own table (its
// schema and connection settings), in the order the import's batches bring them, one
// transaction per batch of 1000 file lines. On PostgreSQL the floor is one COPY per batch.
//
// Each run is a child process of its own, so that its CPU time and peak memory are its own:
//   - SQLite: the floor, the import through the screen, imq-import (when built);
//   - PostgreSQL (when IMQ_PG_URL is set): the floor (COPY) and the import through the screen;
//   - pandas (when python3 can import it; apt-get install python3-pandas): bench/pandas_import.py.
//
//   import_bench [--import-only] [--reads N] [FILE]
//     FILE defaults to /tmp/imq-year.txt, generated as a yearly file if missing;
//     --import-only runs the import through the screen on SQLite alone (for profiling);
//     --reads N: how many times the import reads the file (checks and the run; default 2: the checks' one pass and the run);
//     --keep: leaves the stores in the work folder (named on the output) for a look.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "apps/server/store/pgtext.h"
#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/store/sqlitedb.h"
#include "apps/server/testing/serverprocess.h"
#include "engine/aggregation.h"
#include "base/codepage.h"
#include "base/messages.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/qthostui.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBatchLines = 1000;  // the import sends its changes after every 1000 file lines

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU seconds (user + system) a process has used so far, or -1.
double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Peak resident memory of a process in MB (VmHWM), or -1.
double peakMb(pid_t pid) {
  std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

void ensureYearFile(const std::string& path) {
  if (fs::exists(path) && fs::file_size(path) > 400'000'000) return;
  std::cout << "generating " << path << " (248 days x 7500 lines)..." << std::endl;
  std::string cmd =
      std::string("python3 ") + IMQ_GENERATOR + " --days 248 --per-day 7500 -o " + path;
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("generator failed");
}

std::int64_t countQuoteLines(const std::string& path) {
  imq::quotes::QuotesFile file(path);
  std::string_view line;
  std::int64_t n = 0;
  while (file.readLine(line))
    if (imq::quotes::RecordType(line) == imq::quotes::kQuoteType) ++n;
  file.close();
  return n;
}

// What one run measured. Plain data: it crosses a pipe from the child that ran it.
struct Figures {
  bool ok = false;
  double wall = -1;        // seconds
  double cpu = -1;         // the run's own process (the client), seconds
  double serverCpu = -1;   // the server's, when there is one
  double peak = -1;        // MB
  double peakBefore = -1;  // MB, the client's before the import started
  double serverPeak = -1;  // MB
  long long rows = -1;     // rows stored
  char error[512] = {};

  void fail(const std::string& text) {
    ok = false;
    std::snprintf(error, sizeof error, "%s", text.c_str());
  }
};

// Runs body in a child process and returns what it measured; CPU time and peak memory of the
// child are taken from the system when body leaves them unset.
Figures inChild(const std::function<Figures()>& body) {
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    close(pipefd[0]);
    Figures f;
    try {
      f = body();
    } catch (const std::exception& e) {
      f.fail(e.what());
    }
    (void)!write(pipefd[1], &f, sizeof f);
    std::fflush(nullptr);
    _exit(0);
  }
  close(pipefd[1]);
  Figures f;
  if (read(pipefd[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.fail("the run crashed");
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (f.cpu < 0)
    f.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
            usage.ru_stime.tv_usec / 1e6;
  if (f.peak < 0) f.peak = usage.ru_maxrss / 1024.0;
  return f;
}

// ---- The floor -------------------------------------------------------------------------------

// One ticker and day: the values the import stores for it, in a fixed-size record.
struct FloorRow {
  char year[4], month[2], day[2];
  char ticker[12], name[12];
  std::uint8_t yearSize, monthSize, daySize, tickerSize, nameSize;
  std::int32_t monthNumber;
  std::int32_t lines;
  std::uint32_t batch;  // the batch of the row's first line: the one that sends its insert
  double total;         // of the lines' average prices
  double last;
};

template <std::size_t N>
std::uint8_t put(char (&to)[N], std::string_view v) {
  const std::size_t n = v.size() < N ? v.size() : N;
  std::memcpy(to, v.data(), n);
  return static_cast<std::uint8_t>(n);
}

// The key as the import's lookups compare it: the date as it is, the ticker without regard to
// case. 8 + 12 bytes, zero padded.
struct FloorKey {
  std::uint64_t w[3] = {0, 0, 0};
  bool operator==(const FloorKey&) const = default;
};

FloorKey keyOf(std::string_view year, std::string_view month, std::string_view day,
               std::string_view ticker, std::string& folded) {
  char bytes[24] = {};
  std::memcpy(bytes, year.data(), std::min<std::size_t>(year.size(), 4));
  std::memcpy(bytes + 4, month.data(), std::min<std::size_t>(month.size(), 2));
  std::memcpy(bytes + 6, day.data(), std::min<std::size_t>(day.size(), 2));
  const std::size_t n = std::min<std::size_t>(ticker.size(), 12);
  bool ascii = true;
  for (std::size_t i = 0; i < n; ++i) {
    char c = ticker[i];
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    bytes[8 + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  if (!ascii) {
    folded = imq::cp1252UpperCase(ticker.substr(0, n));
    std::memcpy(bytes + 8, folded.data(), std::min<std::size_t>(folded.size(), 12));
  }
  FloorKey k;
  std::memcpy(k.w, bytes, sizeof k.w);
  return k;
}

std::uint64_t hashOf(const FloorKey& k) {
  std::uint64_t h = (k.w[0] ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ k.w[1]) * 0x94D049BB133111EBull;
  h = (h ^ k.w[2]) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

// The file aggregated as the import does it: rows in the order of their first line.
struct FloorRows {
  std::vector<FloorRow> rows;
  std::vector<FloorKey> keys;
  std::vector<std::uint32_t> buckets;  // open addressing; 0 empty, else row number + 1

  std::uint32_t find(const FloorKey& k, std::size_t& slot) const {
    const std::size_t mask = buckets.size() - 1;
    for (slot = hashOf(k) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t r = buckets[slot];
      if (r == 0 || keys[r - 1] == k) return r;
    }
  }
  void grow() {
    std::vector<std::uint32_t> old(buckets.size() ? buckets.size() * 2 : 1 << 16, 0);
    old.swap(buckets);
    const std::size_t mask = buckets.size() - 1;
    for (std::uint32_t r : old)
      if (r) {
        std::size_t s = hashOf(keys[r - 1]) & mask;
        while (buckets[s]) s = (s + 1) & mask;
        buckets[s] = r;
      }
  }
};

FloorRows aggregateForFloor(const std::string& path) {
  FloorRows out;
  out.grow();
  imq::quotes::QuotesFile file(path);
  imq::engine::RunState run;
  std::string folded;
  std::string_view line;
  std::int64_t lineNumber = 0;
  while (file.readLine(line)) {
    ++lineNumber;
    if (imq::quotes::RecordType(line) != imq::quotes::kQuoteType) continue;
    const imq::engine::QuoteValues q = imq::engine::PrepareQuote(line, run);
    const FloorKey key = keyOf(q.year, q.month, q.day, q.ticker, folded);
    std::size_t slot;
    if (const std::uint32_t r = out.find(key, slot)) {
      FloorRow& row = out.rows[r - 1];
      ++row.lines;
      row.total += q.average;
      row.last = q.last;
      continue;
    }
    FloorRow row{};
    row.yearSize = put(row.year, q.year);
    row.monthSize = put(row.month, q.month);
    row.daySize = put(row.day, q.day);
    row.tickerSize = put(row.ticker, q.ticker);
    row.nameSize = put(row.name, q.shortName);
    row.monthNumber = q.monthNumber;
    row.lines = 1;
    row.batch = static_cast<std::uint32_t>((lineNumber - 1) / kBatchLines);
    row.total = q.average;
    row.last = q.last;
    out.rows.push_back(row);
    out.keys.push_back(key);
    out.buckets[slot] = static_cast<std::uint32_t>(out.rows.size());
    if (out.rows.size() * 2 > out.buckets.size()) out.grow();
  }
  file.close();
  return out;
}

// The ten texts and numbers of a row in the store's column order (date first), UTF-8.
struct RowTexts {
  std::string_view text[imq::store::detail::kFirstNumberColumn];
  double average, last;
  imq::engine::PeriodLabels labels;
  std::string converted[imq::store::detail::kFirstNumberColumn];
};

void textsOf(const FloorRow& r, RowTexts& t) {
  using namespace imq::store::detail;
  t.labels = imq::engine::LabelsOfMonth(r.monthNumber);
  const std::string_view raw[kFirstNumberColumn] = {
      {r.year, r.yearSize},     {r.month, r.monthSize},   {r.day, r.daySize},
      {r.ticker, r.tickerSize}, {r.name, r.nameSize},     t.labels.bimester.view(),
      t.labels.semester.view(), t.labels.trimester.view()};
  for (int c = 0; c < kFirstNumberColumn; ++c) {
    if (imq::isAscii(raw[c])) {
      t.text[c] = raw[c];
    } else {
      t.converted[c].clear();
      imq::appendCp1252AsUtf8(t.converted[c], raw[c]);
      t.text[c] = t.converted[c];
    }
  }
  t.average = r.total / r.lines;
  t.last = r.last;
}

// The reads the import makes before its own: plain passes over the file.
void readPasses(const std::string& path, int reads) {
  for (int i = 1; i < reads; ++i) countQuoteLines(path);
}

Figures sqliteFloor(const std::string& path, const std::string& dbPath, int reads) {
  using namespace imq::store::detail;
  Figures f;
  auto start = Clock::now();
  readPasses(path, reads);
  FloorRows agg = aggregateForFloor(path);
  imq::store::openQuoteStore(dbPath);  // the store's own schema
  SqliteDb db(dbPath);                 // and its own connection settings
  std::string sql =
      "INSERT INTO quotes (" + columnList() + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  SqliteStatement insert(db.get(), sql, dbPath);
  RowTexts t;
  std::unique_ptr<SqliteTransaction> transaction;
  std::uint32_t batch = UINT32_MAX;
  for (const FloorRow& r : agg.rows) {
    if (r.batch != batch) {
      if (transaction) transaction->commit();
      transaction.reset();
      transaction = std::make_unique<SqliteTransaction>(db);
      batch = r.batch;
    }
    textsOf(r, t);
    for (int c = 0; c < kFirstNumberColumn; ++c) insert.bindText(c + 1, t.text[c]);
    insert.bindNumberOrNull(kAverage + 1, t.average);
    insert.bindNumberOrNull(kLast + 1, t.last);
    if (insert.step() != SQLITE_DONE) db.fail("inserting a row");
    insert.reset();
  }
  if (transaction) transaction->commit();
  f.wall = seconds(start);
  f.rows = static_cast<long long>(agg.rows.size());
  f.ok = true;
  return f;
}

Figures pgFloor(const std::string& path, const std::string& url, const std::string& table,
                int reads) {
  using namespace imq::store::detail;
  Figures f;
  auto start = Clock::now();
  readPasses(path, reads);
  FloorRows agg = aggregateForFloor(path);
  imq::store::openQuoteStore(url, table);  // the store's own schema
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(conn.get()));
  auto exec = [&](const std::string& sql, ExecStatusType want) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
    if (PQresultStatus(r.get()) != want)
      throw std::runtime_error(sql + ": " + PQerrorMessage(conn.get()));
  };
  exec("SET client_encoding TO 'UTF8'", PGRES_COMMAND_OK);
  const std::string copy = "COPY \"" + table + "\" (" + columnList() + ") FROM STDIN";
  RowTexts t;
  std::string data;
  auto send = [&] {
    exec("BEGIN", PGRES_COMMAND_OK);
    exec(copy, PGRES_COPY_IN);
    if (PQputCopyData(conn.get(), data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(conn.get(), nullptr) != 1)
      throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn.get()));
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQgetResult(conn.get()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn.get()));
    while (PGresult* more = PQgetResult(conn.get())) PQclear(more);
    exec("COMMIT", PGRES_COMMAND_OK);
    data.clear();
  };
  std::uint32_t batch = UINT32_MAX;
  for (const FloorRow& r : agg.rows) {
    if (r.batch != batch && !data.empty()) send();
    batch = r.batch;
    textsOf(r, t);
    for (int c = 0; c < kFirstNumberColumn; ++c) {
      const std::string text(t.text[c]);
      appendCopyText(data, &text);
      data += '\t';
    }
    appendCopyNumber(data, t.average);
    data += '\t';
    appendCopyNumber(data, t.last);
    data += '\n';
  }
  if (!data.empty()) send();
  f.wall = seconds(start);
  f.rows = static_cast<long long>(agg.rows.size());
  f.ok = true;
  return f;
}

void dropPgTable(const std::string& url, const std::string& table) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) return;
  PQclear(PQexec(conn.get(), ("DROP TABLE IF EXISTS \"" + table + "\"").c_str()));
}

// ---- The import through the screen -----------------------------------------------------------

struct AnswerOk final : imq::IMessageDialog {
  std::vector<std::string> errors;
  int show(std::string_view, imq::TMsgDlgType, imq::TMsgDlgButtons, int) override {
    return imq::mrOk;
  }
  void showError(std::string_view text) override { errors.emplace_back(text); }
};

// In a child: the host's main window with the module's screen, the file's path typed in and
// Import clicked, against a server of its own on serverArgs' store.
Figures screenImport(const std::string& path, std::vector<std::string> serverArgs,
                     const std::string& storeSpec, const std::string& table) {
  Figures f;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "import_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  AnswerOk dialog;
  imq::setMessageDialog(&dialog);
  imq::testing::ServerProcess server(std::move(serverArgs));
  imq::SetWebServer("127.0.0.1", server.port());
  {
    imq::host::ScreenModules modules{QStringLiteral(IMQ_PLUGIN_DIR)};
    imq::host::MainWindow window{modules, QStringLiteral("127.0.0.1")};
    imq::widgets::QtHostUi hostUi{&window};
    imq::setHostUi(&hostUi);
    window.show();
    if (!window.openScreen(QStringLiteral("IMQ52800"))) {
      f.fail("the screen did not open");
      return f;
    }
    QWidget* screen = window.mdiArea()->subWindowList().first()->widget();
    screen->findChild<QLineEdit*>("edtArquivo")->setText(QString::fromStdString(path));
    f.peakBefore = peakMb(0);
    const double cpuBefore = cpuSeconds(0), serverCpuBefore = cpuSeconds(server.pid());
    auto start = Clock::now();
    screen->findChild<imq::widgets::TButtonFlat*>("sbtImportExport")->Click();
    f.wall = seconds(start);
    f.cpu = cpuSeconds(0) - cpuBefore;
    f.serverCpu = cpuSeconds(server.pid()) - serverCpuBefore;
    f.peak = peakMb(0);
    f.serverPeak = peakMb(server.pid());
    modules.unloadAll(window.mdiArea());
    imq::setHostUi(nullptr);
  }
  server.stop(SIGTERM);
  f.rows = imq::store::openQuoteStore(storeSpec, table)->rowCount();
  if (!dialog.errors.empty()) {
    f.fail("import failed: " + imq::cp1252ToUtf8(dialog.errors.front()));
    return f;
  }
  f.ok = true;
  return f;
}

// imq-import FILE against a server of its own on a fresh SQLite store.
Figures cliImport(const std::string& program, const std::string& path, const std::string& db) {
  Figures f;
  imq::testing::ServerProcess server({"--db", db});
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  const double serverCpuBefore = cpuSeconds(server.pid());
  auto start = Clock::now();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    execl(program.c_str(), program.c_str(), "--server", address.c_str(), path.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  f.wall = seconds(start);
  f.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  f.peak = usage.ru_maxrss / 1024.0;
  f.serverCpu = cpuSeconds(server.pid()) - serverCpuBefore;
  f.serverPeak = peakMb(server.pid());
  server.stop(SIGTERM);
  f.rows = imq::store::openQuoteStore(db)->rowCount();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    f.fail("imq-import ended with status " + std::to_string(WEXITSTATUS(status)));
    return f;
  }
  f.ok = true;
  return f;
}

// ---- pandas ----------------------------------------------------------------------------------

// The first of python3 on the path and the system's own that can import pandas, or empty.
std::string pandasPython() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (std::system((std::string(python) + " -c 'import pandas' >/dev/null 2>&1").c_str()) == 0)
      return python;
  return {};
}

Figures pandasRun(const std::string& python, const std::string& path, const std::string& db) {
  Figures f;
  const std::string cmd =
      python + " '" + IMQ_BENCH_DIR + "/pandas_import.py' '" + path + "' '" + db + "' >/dev/null";
  auto start = Clock::now();
  const int rc = std::system(cmd.c_str());
  f.wall = seconds(start);
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  f.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  f.peak = usage.ru_maxrss / 1024.0;
  if (rc != 0) {
    f.fail("pandas_import.py failed");
    return f;
  }
  sqlite3* h = nullptr;
  if (sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT count(*) FROM quotes", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
      f.rows = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  f.ok = true;
  return f;
}

// ---- Report ----------------------------------------------------------------------------------

void printFloor(const char* what, const Figures& f) {
  if (!f.ok) {
    std::printf("%s: failed: %s\n", what, f.error);
    return;
  }
  std::printf("%s: %.2f s (CPU %.2f s), peak %.0f MB, rows %lld\n", what, f.wall, f.cpu, f.peak,
              f.rows);
}

void printImport(const char* what, const Figures& f, const Figures* floor) {
  if (!f.ok) {
    std::printf("%s: failed: %s\n", what, f.error);
    return;
  }
  std::printf("%s: %.2f s, rows %lld\n", what, f.wall, f.rows);
  std::printf("  CPU: client %.2f s, server %.2f s (together %.2f s)\n", f.cpu, f.serverCpu,
              f.cpu + f.serverCpu);
  if (f.peakBefore >= 0)
    std::printf(
        "  client peak %.0f MB (%.0f MB before the import; goal < 250 MB), server peak "
        "%.0f MB\n",
        f.peak, f.peakBefore, f.serverPeak);
  else
    std::printf("  client peak %.0f MB (goal < 250 MB), server peak %.0f MB\n", f.peak,
                f.serverPeak);
  if (floor && floor->ok) {
    std::printf("  import / floor = %.2f (goal <= 1.2); CPU (client + server) / floor CPU = %.2f\n",
                f.wall / floor->wall, (f.cpu + f.serverCpu) / floor->cpu);
    if (f.rows != floor->rows)
      std::printf("  rows differ: import %lld, floor %lld\n", f.rows, floor->rows);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool importOnly = false, keep = false;
  int reads = 2;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--import-only") {
      importOnly = true;
    } else if (a == "--keep") {
      keep = true;
    } else if (a == "--reads" && i + 1 < argc) {
      reads = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--help" || a == "-h") {
      std::cout << "usage: import_bench [--import-only] [--reads N] [--keep] [FILE]\n";
      return 0;
    } else {
      path = a;
    }
  }
  if (path.empty()) {
    path = "/tmp/imq-year.txt";
    ensureYearFile(path);
  }
  fs::path work = fs::temp_directory_path() / ("imq-import-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  std::cout << "file: " << path << " (" << fs::file_size(path) / 1'000'000 << " MB, "
            << countQuoteLines(path) << " quote lines); the import reads it " << reads << " times"
            << std::endl;

  const std::string sqliteDb = (work / "server.sqlite").string();
  Figures sqliteImport = inChild([&] {
    return screenImport(path, {"--db", sqliteDb}, sqliteDb, "quotes");
  });
  if (importOnly) {
    printImport("import through the screen into imq-server (SQLite)", sqliteImport, nullptr);
    fs::remove_all(work);
    return sqliteImport.ok ? 0 : 1;
  }
  const std::string floorDb = (work / "floor.sqlite").string();
  Figures sqliteFloorFigures = inChild([&] { return sqliteFloor(path, floorDb, reads); });

  std::printf("\nSQLite\n");
  printFloor("floor (reads, aggregation, inserts per batch)", sqliteFloorFigures);
  printImport("import through the screen into imq-server", sqliteImport, &sqliteFloorFigures);

  const std::string cli = std::string(IMQ_BIN_DIR) + "/imq-import";
  Figures cliFigures;
  if (fs::exists(cli)) {
    const std::string cliDb = (work / "cli.sqlite").string();
    cliFigures = inChild([&] { return cliImport(cli, path, cliDb); });
    printImport("imq-import into imq-server", cliFigures, &sqliteFloorFigures);
  } else {
    std::printf("imq-import: skipped (%s is not built)\n", cli.c_str());
  }

  if (const char* url = std::getenv("IMQ_PG_URL"); url && *url) {
    const std::string suffix = std::to_string(getpid());
    const std::string floorTable = "imq_bench_floor_" + suffix;
    const std::string importTable = "imq_bench_import_" + suffix;
    Figures pgFloorFigures = inChild([&] { return pgFloor(path, url, floorTable, reads); });
    Figures pgImport = inChild([&] {
      return screenImport(path, {"--db", url, "--table", importTable}, url, importTable);
    });
    std::printf("\nPostgreSQL (%s)\n", imq::store::storeDisplayName(url).c_str());
    printFloor("floor (reads, aggregation, one COPY per batch)", pgFloorFigures);
    printImport("import through the screen into imq-server", pgImport, &pgFloorFigures);
    dropPgTable(url, floorTable);
    dropPgTable(url, importTable);
  } else {
    std::printf("\nPostgreSQL: skipped (IMQ_PG_URL is not set)\n");
  }

  if (const std::string python = pandasPython(); !python.empty()) {
    const std::string pandasDb = (work / "pandas.sqlite").string();
    Figures pandas = inChild([&] { return pandasRun(python, path, pandasDb); });
    std::printf("\npandas\n");
    printFloor("read_fwf + groupby + to_sql into SQLite", pandas);
    if (pandas.ok && sqliteImport.ok)
      std::printf("  pandas / import through the screen = %.2f (goal >= 2.5)\n",
                  pandas.wall / sqliteImport.wall);
    if (pandas.ok && cliFigures.ok)
      std::printf("  pandas / imq-import = %.2f (goal >= 2.5)\n", pandas.wall / cliFigures.wall);
  } else {
    std::printf(
        "\npandas: skipped (python3 cannot import pandas; apt-get install python3-pandas)\n");
  }
  if (keep)
    std::printf("\nthe stores are in %s\n", work.c_str());
  else
    fs::remove_all(work);
  return sqliteImport.ok && sqliteFloorFigures.ok ? 0 : 1;
}
