#pragma once
// A real imq-server started by a test: on a free loopback port (it prints the port it got),
// with the test's store. Stopped (SIGTERM, then SIGKILL) when destroyed.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace imq::testing {

class ServerProcess {
 public:
  // Starts bin/imq-server with --listen 127.0.0.1:0 and the arguments; waits until it prints
  // the address it listens on. Throws std::runtime_error (with the server's stderr) if not.
  explicit ServerProcess(std::vector<std::string> arguments, std::string program = {});
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Sends signal and waits for the exit; returns the exit status as waitpid reports it.
  int stop(int signal);
  // Waits for the process to end by itself (up to 20 s, then SIGKILL); the waitpid status.
  int waitForExit();
  // SIGKILL, as a crash would end it.
  void kill();
  // What the server wrote on stderr so far.
  std::string log() const;
  // Its resident memory now, and the most it has had since it started, in bytes (from
  // /proc/PID/status: VmRSS, VmHWM); 0 when it is not running.
  std::size_t residentBytes() const;
  std::size_t peakResidentBytes() const;
  // Its address space (VmSize) in bytes, and its threads, now; 0 when it is not running.
  std::size_t addressSpaceBytes() const;
  int threads() const;

  // The path of imq-server in the build tree.
  static std::string defaultProgram();

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string logPath_;
};

// The store for a test's server: a fresh SQLite file in a folder of its own under the temporary
// folder (TMPDIR, else /tmp), or (with IMQ_PG_URL set) the PostgreSQL database there with a
// table of the test's own.
struct TestStore {
  enum class Kind { SQLite, PostgreSQL };
  Kind kind;
  std::string spec;   // --db
  std::string table;  // --table
  // The server's arguments for it.
  std::vector<std::string> arguments() const { return {"--db", spec, "--table", table}; }
};

// A store for the running test; PostgreSQL only when IMQ_PG_URL is set (else nullopt-like:
// spec empty). Each call makes a store of its own.
TestStore makeTestStore(TestStore::Kind kind);
// Removes what makeTestStore made (the SQLite file's folder and all in it; the PostgreSQL table).
void dropTestStore(const TestStore& store);

}  // namespace imq::testing
