// The whole import of a quotes file through the screen (offscreen) into imq-server on SQLite,
// next to the floor the same machine reaches for that work in the same run: reading the file
// three times, aggregating it, and inserting the aggregated rows straight into SQLite in key
// order. Prints wall times and peak memory of the client, the server and the floor.
//
//   import_bench [--import-only] [FILE]
//     FILE defaults to /tmp/imq-year.txt, generated as a yearly file if missing;
//     --import-only skips the floor (for profiling the import alone).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "engine/localaggregation.h"
#include "host/core/codepage.h"
#include "host/core/messages.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/qthostui.h"
#include "quotes/quotesfile.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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
    if (line.size() >= 2 && line[0] == '0' && line[1] == '1') ++n;
  file.close();
  return n;
}

void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// The floor: three reads, the aggregation, the rows into SQLite in key order. Returns seconds.
double floorRun(const std::string& path, const std::string& dbPath) {
  auto start = Clock::now();
  countQuoteLines(path);  // the period scan's pass
  countQuoteLines(path);  // the header check's pass
  imq::engine::QuoteRecordSets sets;
  auto summary = imq::engine::AggregateFileLocally(path, sets);  // the run's pass
  std::fprintf(stderr, "  floor: reads and aggregation %.2f s\n", seconds(start));

  struct Row {
    std::string key, ticker, name, year, month, day, bim, sem, tri;
    double avg, last;
  };
  std::vector<Row> rows;
  rows.reserve(summary.keys);
  auto& cds = sets.cdsImportacao;
  for (cds.First(); !cds.Eof(); cds.Next()) {
    Row r{{},
          sets.cdsImportacaoCDNEGOPAPEL->AsString(),
          sets.cdsImportacaoNMEMIPAPEL->AsString(),
          sets.cdsImportacaoANETLBOV->AsString(),
          sets.cdsImportacaoMEETLBOV->AsString(),
          sets.cdsImportacaoDIETLBOV->AsString(),
          sets.cdsImportacaoBIETLBOV->AsString(),
          sets.cdsImportacaoSEETLBOV->AsString(),
          sets.cdsImportacaoTRETLBOV->AsString(),
          sets.cdsImportacaoVRMEDPAPEL->AsFloat(),
          sets.cdsImportacaoVRULTPAPEL->AsFloat()};
    r.key = r.year + r.month + r.day + imq::cp1252UpperCase(r.ticker);
    rows.push_back(std::move(r));
  }
  sets.cdsImportacao.Close();
  sets.cdsMedia.Close();
  // Rows come day by day; the sort orders each day's tickers. Indices move, not rows.
  std::vector<uint32_t> order(rows.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return rows[a].key < rows[b].key; });

  std::fprintf(stderr, "  floor: rows taken out and sorted %.2f s\n", seconds(start));
  imq::store::openQuoteStore(dbPath);  // the store's own schema
  sqlite3* db = nullptr;
  check(sqlite3_open(dbPath.c_str(), &db), db, "open");
  check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr,
                     nullptr),
        db, "pragma");
  sqlite3_stmt* insert = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO quotes (CDNEGOPAPEL, NMEMIPAPEL, ANETLBOV, MEETLBOV, "
                           "DIETLBOV, BIETLBOV, SEETLBOV, TRETLBOV, VRMEDPAPEL, VRULTPAPEL) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr),
        db, "prepare");
  auto text = [&](int i, const std::string& s) {
    std::string u = imq::cp1252ToUtf8(s);
    sqlite3_bind_text(insert, i, u.data(), static_cast<int>(u.size()), SQLITE_TRANSIENT);
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i % 1000 == 0) check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    const Row& r = rows[order[i]];
    text(1, r.ticker), text(2, r.name), text(3, r.year), text(4, r.month), text(5, r.day);
    text(6, r.bim), text(7, r.sem), text(8, r.tri);
    sqlite3_bind_double(insert, 9, r.avg);
    sqlite3_bind_double(insert, 10, r.last);
    check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    if (i % 1000 == 999 || i + 1 == rows.size())
      check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return seconds(start);
}

struct AnswerOk final : imq::IMessageDialog {
  std::vector<std::string> errors;
  int show(std::string_view, imq::TMsgDlgType, imq::TMsgDlgButtons, int) override {
    return imq::mrOk;
  }
  void showError(std::string_view text) override { errors.emplace_back(text); }
};

}  // namespace

int main(int argc, char** argv) {
  bool importOnly = false;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--import-only")
      importOnly = true;
    else
      path = argv[i];
  }
  if (path.empty()) {
    path = "/tmp/imq-year.txt";
    ensureYearFile(path);
  }
  fs::path work = fs::temp_directory_path() / ("imq-import-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  std::cout << "file: " << path << " (" << fs::file_size(path) / 1'000'000 << " MB, "
            << countQuoteLines(path) << " quote lines)" << std::endl;

  // The floor runs in a child of its own, so that its memory is measured apart.
  double floorSeconds = -1, floorPeak = -1;
  if (!importOnly) {
    int pipefd[2];
    if (pipe(pipefd) != 0) return 1;
    pid_t child = fork();
    if (child == 0) {
      close(pipefd[0]);
      double t = floorRun(path, (work / "floor.sqlite").string());
      (void)!write(pipefd[1], &t, sizeof t);
      _exit(0);
    }
    close(pipefd[1]);
    (void)!read(pipefd[0], &floorSeconds, sizeof floorSeconds);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    floorPeak = usage.ru_maxrss / 1024.0;
  }

  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  AnswerOk dialog;
  imq::setMessageDialog(&dialog);
  std::string db = (work / "server.sqlite").string();
  imq::testing::ServerProcess server({"--db", db});
  imq::SetWebServer("127.0.0.1", server.port());
  imq::host::ScreenModules modules{QStringLiteral(IMQ_PLUGIN_DIR)};
  imq::host::MainWindow window{modules, QStringLiteral("127.0.0.1")};
  imq::ui::QtHostUi hostUi{&window};
  imq::setHostUi(&hostUi);
  window.show();
  if (!window.openScreen(QStringLiteral("IMQ52800"))) return 1;
  QWidget* screen = window.mdiArea()->subWindowList().first()->widget();
  screen->findChild<QLineEdit*>("edtArquivo")->setText(QString::fromStdString(path));
  double clientPeakBefore = peakMb(0);
  double clientCpuBefore = cpuSeconds(0), serverCpuBefore = cpuSeconds(server.pid());
  auto start = Clock::now();
  screen->findChild<imq::ui::TButtonFlat*>("sbtImportExport")->Click();
  double importSeconds = seconds(start);
  double clientCpu = cpuSeconds(0) - clientCpuBefore;
  double serverCpu = cpuSeconds(server.pid()) - serverCpuBefore;
  double clientPeak = peakMb(0);
  double serverPeak = peakMb(server.pid());
  long long stored = imq::store::openQuoteStore(db)->rowCount();
  modules.unloadAll(window.mdiArea());
  imq::setHostUi(nullptr);
  server.stop(SIGTERM);
  fs::remove_all(work);

  if (!dialog.errors.empty()) {
    std::cout << "import failed: " << imq::cp1252ToUtf8(dialog.errors.front()) << "\n";
    return 1;
  }
  std::printf("floor (3 reads + aggregation + direct SQLite insert): %.2f s, peak %.0f MB\n",
              floorSeconds, floorPeak);
  std::printf("import through the screen into imq-server (SQLite):  %.2f s\n", importSeconds);
  std::printf("  CPU during the import: client %.2f s, server %.2f s\n", clientCpu, serverCpu);
  std::printf("  client peak %.0f MB (%.0f MB before the import), server peak %.0f MB, rows "
              "stored %lld\n",
              clientPeak, clientPeakBefore, serverPeak, stored);
  std::printf("  import / floor = %.2f (goal <= 1.5), client peak goal < 300 MB\n",
              importSeconds / floorSeconds);
  return 0;
}
