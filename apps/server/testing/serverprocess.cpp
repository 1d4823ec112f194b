/*
 * Runs a server as a child process: the constructor starts it and returns once it has read the
 * port from the server's stdout, or throws. The methods share pid_, which is positive while the
 * child has still to be waited for and -1 once it has been. Stderr goes to a temporary file kept
 * until the destructor, so the log can be read after the server has ended. The store functions
 * make and remove a database place that is separate for each call.
 */
#include "apps/server/testing/serverprocess.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace imq::testing {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A name of the temporary folder (TMPDIR, else /tmp) ending in XXXXXX, for mkstemp and mkdtemp.
std::string temporaryPattern(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// The process id separates programs running at once, the counter calls within one, and the clock
// digits a later program that gets the same id: 4711_123456789_0.
std::string uniqueSuffix() {
  static std::atomic<int> counter{0};
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return std::to_string(::getpid()) + "_" + std::to_string(now % 1000000000) + "_" +
         std::to_string(counter++);
}

}  // namespace

std::string ServerProcess::defaultProgram() {
  return std::string(IMQ_BIN_DIR) + "/imq-server";
}

ServerProcess::ServerProcess(std::vector<std::string> arguments, std::string program) {
  if (program.empty()) program = defaultProgram();
  std::string logTemplate = temporaryPattern("imq-server-test.XXXXXX");
  // mkstemp writes the real name into logTemplate, so logPath_ is taken from it only afterwards.
  int logFd = ::mkstemp(logTemplate.data());
  if (logFd < 0) throw std::runtime_error("cannot create the server's log file");
  logPath_ = logTemplate;
  int out[2];
  // O_CLOEXEC closes both ends at exec, leaving the server only the copy that dup2 puts on its
  // stdout. As the parent closes its write end too, a server that exits early shows as end of file
  // in the read loop.
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(logFd);
    ::unlink(logPath_.c_str());
    throw std::runtime_error("cannot create a pipe");
  }

  std::vector<std::string> args = {program, "--listen", "127.0.0.1:0"};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // The pointers lead into the strings of args, which must not change from here to execv; the null
  // pointer marks the end of the list.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The argument list is ready before the fork, so the child only redirects its output and calls
  // execv. If that fails it exits with 127, and the parent finds no address line and throws.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(logFd, STDERR_FILENO);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(logFd);
  if (pid_ < 0) {
    ::close(out[0]);
    ::unlink(logPath_.c_str());
    throw std::runtime_error("cannot start " + program);
  }

  std::string line;
  // One deadline for all the reads together, so output that arrives in pieces cannot stretch the
  // wait.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (line.find('\n') == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now())
                                    .count());
    pollfd p{out[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
    char buf[256];
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  const std::string prefix = "listening on 127.0.0.1:";
  if (line.rfind(prefix, 0) != 0) {
    // This is the member, not the system call: it also waits for the child, so the log read next
    // is complete.
    kill();
    // No destructor runs for an object whose constructor throws: the log goes here.
    const std::string failure =
        "imq-server did not start (stdout: \"" + line + "\"); its log:\n" + log();
    ::unlink(logPath_.c_str());
    throw std::runtime_error(failure);
  }
  port_ = std::stoi(line.substr(prefix.size()));
}

ServerProcess::~ServerProcess() {
  // After an earlier stop pid_ is -1, and no signal goes to a number the system may have reused.
  if (pid_ > 0) stop(SIGTERM);
  ::unlink(logPath_.c_str());
}

int ServerProcess::stop(int signal) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, signal);
  return waitForExit();
}

int ServerProcess::waitForExit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  for (int i = 0; i < 200; ++i) {  // 20 s
    // With WNOHANG a running child gives 0 at once, so this checks every 100 ms.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return status;
    }
    ::usleep(100000);
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

void ServerProcess::kill() {
  stop(SIGKILL);
}

std::string ServerProcess::log() const {
  return readFile(logPath_);
}

namespace {

// The number of a "Name:   1234 kB" or "Name:   12" line of /proc/PID/status; 0 when the
// process is gone.
std::size_t statusNumber(pid_t pid, const std::string& name) {
  if (pid <= 0) return 0;
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name + ":", 0) == 0) return std::stoull(line.substr(name.size() + 1));
  // A child that has exited but not been waited for still has a status file, though without the Vm
  // lines, so its memory figures end here too.
  return 0;
}

// The kernel's kB are units of 1024 bytes: 1234 kB gives 1263616.
std::size_t statusBytes(pid_t pid, const std::string& name) {
  return statusNumber(pid, name) * 1024;
}

}  // namespace

std::size_t ServerProcess::residentBytes() const {
  return statusBytes(pid_, "VmRSS");
}

std::size_t ServerProcess::peakResidentBytes() const {
  return statusBytes(pid_, "VmHWM");
}

std::size_t ServerProcess::addressSpaceBytes() const {
  return statusBytes(pid_, "VmSize");
}

int ServerProcess::threads() const {
  return static_cast<int>(statusNumber(pid_, "Threads"));
}

TestStore makeTestStore(TestStore::Kind kind) {
  TestStore store{kind, {}, "quotes_t" + uniqueSuffix()};
  if (kind == TestStore::Kind::PostgreSQL) {
    const char* url = std::getenv("IMQ_PG_URL");
    if (url && *url) store.spec = url;
    return store;
  }
  std::string dirTemplate = temporaryPattern("imq-store-test.XXXXXX");
  if (!::mkdtemp(dirTemplate.data()))
    throw std::runtime_error("cannot create the folder " + dirTemplate);
  store.spec = dirTemplate + "/quotes.sqlite";
  return store;
}

void dropTestStore(const TestStore& store) {
  // PQconnectdb would take an empty string as a request for its default connection, not as no
  // database.
  if (store.spec.empty()) return;
  if (store.kind == TestStore::Kind::SQLite) {
    // The folder is the test's own: whatever the server or the test left in it goes with it.
    std::error_code ignored;
    // This removes the whole folder around the file, so the spec must be one from makeTestStore,
    // which puts each file in a new folder.
    std::filesystem::remove_all(std::filesystem::path(store.spec).parent_path(), ignored);
    return;
  }
  PGconn* conn = PQconnectdb(store.spec.c_str());
  if (PQstatus(conn) == CONNECTION_OK) {
    // The name is ours (letters, digits, underscores), so it is safe to put in the statement.
    // The import history lives beside the quotes.
    PGresult* r = PQexec(
        conn, ("DROP TABLE IF EXISTS " + store.table + ", " + store.table + "_history").c_str());
    PQclear(r);
  }
  PQfinish(conn);
}

}  // namespace imq::testing
