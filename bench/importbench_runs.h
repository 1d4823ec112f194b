#pragma once
// The runs import_bench times, each in a process of its own so that its CPU time and peak
// memory are its own: the import through the screen, imq-import, the pandas script.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace imq::bench {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since);
// CPU seconds (user + system) a process has used so far (0: this one), or -1.
double cpuSeconds(pid_t pid);
// Peak resident memory of a process in MB (VmHWM; 0: this one), or -1.
double peakMb(pid_t pid);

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

  void fail(const std::string& text);
};

// Runs body in a child process and returns what it measured; CPU time and peak memory of the
// child are taken from the system when body leaves them unset. The disk's pending writes are
// flushed before the child starts.
Figures inChild(const std::function<Figures()>& body);

// Where the server of a run keeps its quotes: its arguments and how the run reads the rows
// back (openQuoteStore's spec and table).
struct StoreOf {
  std::vector<std::string> serverArgs;
  std::string spec, table = "quotes";
};

// The host's main window with the module's screen, the file's path typed in and Import clicked,
// against a server of its own. In a child (inChild): it makes its own QApplication.
Figures screenImport(const std::string& path, const StoreOf& store);

// imq-import FILES, in one run, against a server of its own.
Figures cliImport(const std::vector<std::string>& files, const StoreOf& store);

// The first of python3 on the path and the system's own that can import pandas, or empty.
std::string pandasPython();
// bench/pandas_import.py FILE DB.
Figures pandasRun(const std::string& python, const std::string& path, const std::string& db);

}  // namespace imq::bench
