/*
 * Measures an import of quotes done through the GUI screen, the command-line client or a pandas
 * script. inChild forks, runs a body and gets its Figures back over a pipe as raw bytes, so a
 * failure travels as text inside them, not as an exception. The screen and command-line runs each
 * start their own server, read its /proc counters while it is still alive, stop it, and then count
 * the rows straight from the store. The pandas run has no server and counts its rows with SQLite.
 */
#include "bench/importbench_runs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "base/codepage.h"
#include "base/messages.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "host/widgets/qthostui.h"

namespace imq::bench {

namespace {

double cpuOf(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6 +
         static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

// Answers each question with OK so that an unattended import does not wait for a user. Error texts
// are kept, and screenImport turns the first into the run's failure.
struct AnswerOk final : IMessageDialog {
  std::vector<std::string> errors;
  int show(std::string_view, TMsgDlgType, TMsgDlgButtons, int) override { return mrOk; }
  void showError(std::string_view text) override { errors.emplace_back(text); }
};

}  // namespace

double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

double cpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  // The command name sits in parentheses and may itself hold blanks or ')', so fields are counted
  // from the last ')'. Two characters on is the state, field 3; skipping 11 fields leaves utime
  // and stime, 14 and 15.
  auto close = all.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(all.substr(close + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  double utime = 0, stime = 0;
  fields >> utime >> stime;
  // Both values are in clock ticks: at 100 ticks a second, 250 ticks are 2.5 s.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakMb(pid_t pid) {
  std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
  std::string line;
  // The kernel gives the value in kB, and stod stops at the unit: 204800 kB gives 200.
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

void Figures::fail(const std::string& text) {
  ok = false;
  // A longer text is cut to 511 characters. The fixed array, unlike a std::string, keeps Figures
  // copyable byte by byte through the pipe.
  std::snprintf(error, sizeof error, "%s", text.c_str());
}

Figures inChild(const std::function<Figures()>& body) {
  // What the run before this one left for the disk is written first: a run that starts while
  // the kernel still writes back the last one's store would pay for both.
  sync();
  int pipefd[2];
  if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
  // Output still buffered at the fork would exist in both processes and be printed twice, as the
  // child flushes too.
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
    // Skips the exit handlers and static destructors inherited from the parent.
    _exit(0);
  }
  // With the parent's write end still open, read would never see end of file if the child died
  // before writing.
  close(pipefd[1]);
  Figures f;
  if (read(pipefd[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.fail("the run crashed");
  close(pipefd[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  // Negative means the body did not measure it.
  if (f.cpu < 0) f.cpu = cpuOf(usage);
  if (f.peak < 0) f.peak = usage.ru_maxrss / 1024.0;
  return f;
}

Figures screenImport(const std::string& path, const StoreOf& store) {
  Figures f;
  // Has to be set before QApplication is constructed, which picks the platform. A platform set by
  // the caller wins.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int argc = 1;
  char name[] = "import_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  AnswerOk dialog;
  setMessageDialog(&dialog);
  testing::ServerProcess server(store.serverArgs);
  SetWebServer("127.0.0.1", server.port());
  {
    host::ScreenModules modules{QStringLiteral(IMQ_PLUGIN_DIR)};
    host::MainWindow window{modules, QStringLiteral("127.0.0.1")};
    widgets::QtHostUi hostUi{&window};
    setHostUi(&hostUi);
    window.show();
    if (!window.openScreen(QStringLiteral("IMQ52800"))) {
      f.fail("the screen did not open");
      return f;
    }
    QWidget* screen = window.mdiArea()->subWindowList().first()->widget();
    screen->findChild<QLineEdit*>("edtArquivo")->setText(QString::fromStdString(path));
    // VmHWM never falls, so the level before the click is kept to compare with the peak after it.
    f.peakBefore = peakMb(0);
    const double cpuBefore = cpuSeconds(0), serverCpuBefore = cpuSeconds(server.pid());
    auto start = Clock::now();
    screen->findChild<widgets::TButtonFlat*>("sbtImportExport")->Click();
    f.wall = seconds(start);
    f.cpu = cpuSeconds(0) - cpuBefore;
    f.serverCpu = cpuSeconds(server.pid()) - serverCpuBefore;
    f.peak = peakMb(0);
    f.serverPeak = peakMb(server.pid());
    modules.unloadAll(window.mdiArea());
    setHostUi(nullptr);
  }
  server.stop(SIGTERM);
  f.rows = store::openQuoteStore(store.spec, store.table)->rowCount();
  if (!dialog.errors.empty()) {
    f.fail("import failed: " + cp1252ToUtf8(dialog.errors.front()));
    return f;
  }
  f.ok = true;
  return f;
}

Figures cliImport(const std::vector<std::string>& files, const StoreOf& store) {
  const std::string program = std::string(IMQ_BIN_DIR) + "/imq-import";
  Figures f;
  testing::ServerProcess server(store.serverArgs);
  const std::string address = "127.0.0.1:" + std::to_string(server.port());
  std::vector<std::string> args = {program, "--server", address};
  args.insert(args.end(), files.begin(), files.end());
  // These pointers lead into the strings of args, which must stay unchanged until execv.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const double serverCpuBefore = cpuSeconds(server.pid());
  auto start = Clock::now();
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) {
    int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    // Reached when execv fails; the parent then reports status 127.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  f.wall = seconds(start);
  f.cpu = cpuOf(usage);
  f.peak = usage.ru_maxrss / 1024.0;
  f.serverCpu = cpuSeconds(server.pid()) - serverCpuBefore;
  f.serverPeak = peakMb(server.pid());
  server.stop(SIGTERM);
  f.rows = store::openQuoteStore(store.spec, store.table)->rowCount();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    f.fail("imq-import ended with status " + std::to_string(WEXITSTATUS(status)));
    return f;
  }
  f.ok = true;
  return f;
}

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
  // Sums the children this process has waited for, so earlier ones would count too; a fresh
  // process from inChild starts at zero. ru_maxrss is that of the largest child, not a sum.
  getrusage(RUSAGE_CHILDREN, &usage);
  f.cpu = cpuOf(usage);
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
    // s is still null if the prepare failed, which finalize accepts.
    sqlite3_finalize(s);
  }
  sqlite3_close(h);
  f.ok = true;
  return f;
}

}  // namespace imq::bench
