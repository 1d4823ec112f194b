// A yearly quotes file read as text and as the exchange's ZIP archive of it: the time of
// reading every line, of the check pass (on one thread and on several) and of the whole
// aggregation, and of the check and the aggregation one after the other, an import's whole work
// on the client (goal: the ZIP within 1.1x the text), each run in a child process of its own so
// its peak resident memory is its own; and whether the check's verdict on several threads is
// one thread's, field for field. Then two files that are one endless line (a sparse 8 GiB
// text file and a ZIP whose member inflates to 4 GiB without a line end): the time and the
// peak memory of the reader and of the check pass until they refuse the line.
//
//   zip_bench [FILE.txt]
//
// Without FILE it uses /tmp/imq-year.txt (generated as aggregation_bench does when missing).
// The archive, FILE.zip beside it (or under /tmp when the folder is not writable), is written
// with python3's zipfile (deflated) when missing or older than the text.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>

#include "engine/localaggregation.h"
#include "engine/quoterecordsets.h"
#include "quotes/filechecks.h"
#include "quotes/quotesfile.h"

namespace {

constexpr const char* kYearFile = "/tmp/imq-year.txt";
constexpr long long kYearFileSize = 459'420'494;

struct stat StatOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) st.st_size = -1;
  return st;
}

long long PeakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
  return -1;
}

bool Run(const std::string& command) {
  std::printf("%s\n", command.c_str());
  std::fflush(stdout);
  return std::system(command.c_str()) == 0;
}

using Clock = std::chrono::steady_clock;

enum class Work {
  ReadLines,
  CheckSerial,
  Check,
  Aggregate,
  CheckAndAggregate,
  RefuseEndlessLine,
  CheckEndlessLine
};

bool SameScan(const imq::quotes::FileScan& a, const imq::quotes::FileScan& b) {
  return a.header == b.header && a.lines == b.lines && a.quoteLines == b.quoteLines &&
         a.firstYear == b.firstYear && a.firstMonth == b.firstMonth && a.firstDay == b.firstDay &&
         a.lastYear == b.lastYear && a.lastMonth == b.lastMonth && a.lastDay == b.lastDay &&
         a.hasTrailer == b.hasTrailer && a.trailerCount == b.trailerCount &&
         a.problem == b.problem && a.problemLine == b.problemLine && a.digest == b.digest;
}

// Runs one measurement in a child; it prints its own line. Returns its seconds, or -1.
double Measure(const char* what, const std::string& path, Work work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    double seconds = -1;
    std::int64_t lines = 0;
    try {
      const auto start = Clock::now();
      if (work == Work::CheckSerial || work == Work::Check || work == Work::CheckAndAggregate) {
        const auto scan =
            imq::quotes::ScanFile(path, {.threads = work == Work::CheckSerial ? 1u : 0u});
        if (!scan.problem.empty()) throw std::runtime_error(scan.problem);
        lines = scan.lines;
      }
      if (work == Work::Aggregate || work == Work::CheckAndAggregate) {
        imq::engine::QuoteRecordSets sets;
        lines = imq::engine::AggregateFileLocally(path, sets).lines;
      } else if (work == Work::CheckSerial || work == Work::Check) {
      } else if (work == Work::ReadLines) {
        imq::quotes::QuotesFile file(path);
        std::string_view line;
        while (file.readLine(line)) ++lines;
        file.close();
      } else if (work == Work::RefuseEndlessLine) {
        imq::quotes::QuotesFile file(path);
        std::string_view line;
        try {
          while (file.readLine(line)) ++lines;
          throw std::runtime_error("the endless line was read whole");
        } catch (const imq::quotes::ELineTooLong&) {
          lines = 1;
        }
      } else {
        const imq::quotes::FileScan scan = imq::quotes::ScanFile(path);
        if (scan.problemLine != 1) throw std::runtime_error("the check passed the endless line");
        lines = scan.lines;
      }
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (work != Work::RefuseEndlessLine && work != Work::CheckEndlessLine)
        std::printf("%-28s %8.3f s %12.0f lines/s   peak RSS %6lld MB\n", what, seconds,
                    lines / seconds, PeakRssKb() / 1024);
      else
        std::printf("%-28s %8.3f s %20s   peak RSS %6lld MB\n", what, seconds, "",
                    PeakRssKb() / 1024);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "zip_bench: %s\n", e.what());
    }
    std::fflush(stdout);
    (void)!::write(fds[1], &seconds, sizeof seconds);
    ::_exit(seconds < 0 ? 1 : 0);
  }
  ::close(fds[1]);
  double seconds = -1;
  if (::read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = argc > 1 ? argv[1] : kYearFile;
  if (argc <= 1 && StatOf(text).st_size != kYearFileSize &&
      !Run(std::string("python3 '") + IMQ_GENERATOR + "' --days 248 --per-day 7500 -o '" + text +
           "'"))
    return 1;
  std::string zip = text.substr(0, text.rfind('.')) + ".zip";
  if (::access(zip.substr(0, zip.rfind('/') + 1).c_str(), W_OK) != 0)
    zip = "/tmp/" + zip.substr(zip.rfind('/') + 1);
  const auto textStat = StatOf(text);
  if (textStat.st_size < 0) {
    std::fprintf(stderr, "zip_bench: no file %s\n", text.c_str());
    return 1;
  }
  const auto zipStat = StatOf(zip);
  if (zipStat.st_size < 0 || zipStat.st_mtime < textStat.st_mtime) {
    // Written aside and renamed, so a half-written archive is never taken for a whole one.
    const std::string script =
        "import sys, os, zipfile\n"
        "t = sys.argv[2] + '.part'\n"
        "with zipfile.ZipFile(t, 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    z.write(sys.argv[1], os.path.basename(sys.argv[1]).upper())\n"
        "os.replace(t, sys.argv[2])\n";
    if (!Run("python3 -c \"" + script + "\" '" + text + "' '" + zip + "'")) return 1;
  }
  std::printf("text %s, %lld bytes\nzip  %s, %lld bytes\n", text.c_str(),
              static_cast<long long>(textStat.st_size), zip.c_str(),
              static_cast<long long>(StatOf(zip).st_size));

  std::printf("check threads: %u\n", imq::quotes::ScanOptions::defaultThreads());
  const double readText = Measure("read lines, .txt", text, Work::ReadLines);
  const double readZip = Measure("read lines, .zip", zip, Work::ReadLines);
  const double serialText = Measure("check, 1 thread, .txt", text, Work::CheckSerial);
  const double serialZip = Measure("check, 1 thread, .zip", zip, Work::CheckSerial);
  const double checkText = Measure("check, .txt", text, Work::Check);
  const double checkZip = Measure("check, .zip", zip, Work::Check);
  const double aggText = Measure("aggregate, .txt", text, Work::Aggregate);
  const double aggZip = Measure("aggregate, .zip", zip, Work::Aggregate);
  const double wholeText = Measure("check + aggregate, .txt", text, Work::CheckAndAggregate);
  const double wholeZip = Measure("check + aggregate, .zip", zip, Work::CheckAndAggregate);
  if (readText < 0 || readZip < 0 || serialText < 0 || serialZip < 0 || checkText < 0 ||
      checkZip < 0 || aggText < 0 || aggZip < 0 || wholeText < 0 || wholeZip < 0)
    return 1;
  std::printf("check on several threads: %.2fx faster than on one (.txt), %.2fx (.zip)\n",
              serialText / checkText, serialZip / checkZip);
  std::printf(
      "zip / txt: read lines %.2fx, check %.2fx, aggregate %.2fx, check + aggregate %.2fx "
      "(goal: within 1.1x)\n",
      readZip / readText, checkZip / checkText, aggZip / aggText, wholeZip / wholeText);
  // One endless line: sparse, so it takes no disk; the archive is written once and kept.
  const std::string endless = "/tmp/imq-endless-line.txt";
  const std::string endlessZip = "/tmp/imq-endless-line.zip";
  const int fd = ::open(endless.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ::ftruncate(fd, 8LL << 30) != 0) return 1;
  ::close(fd);
  if (StatOf(endlessZip).st_size < 0) {
    const std::string script =
        "import sys, os, zipfile\n"
        "t = sys.argv[1] + '.part'\n"
        "with zipfile.ZipFile(t, 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
        "    with z.open('ENDLESS.TXT', 'w', force_zip64=True) as f:\n"
        "        b = b'0' * (1 << 20)\n"
        "        for i in range(4096): f.write(b)\n"
        "os.replace(t, sys.argv[1])\n";
    if (!Run("python3 -c \"" + script + "\" '" + endlessZip + "'")) return 1;
  }
  std::printf("endless line: %s (8 GiB, sparse), %s (%lld bytes, 4 GiB inflated)\n",
              endless.c_str(), endlessZip.c_str(),
              static_cast<long long>(StatOf(endlessZip).st_size));
  const bool refused =
      Measure("endless line refused, .txt", endless, Work::RefuseEndlessLine) >= 0 &&
      Measure("endless line refused, .zip", endlessZip, Work::RefuseEndlessLine) >= 0 &&
      Measure("endless line checked, .txt", endless, Work::CheckEndlessLine) >= 0 &&
      Measure("endless line checked, .zip", endlessZip, Work::CheckEndlessLine) >= 0;
  ::unlink(endless.c_str());
  if (!refused) return 1;

  // Last, as it leaves this process larger than the children it forks.
  for (const std::string& path : {text, zip}) {
    const bool same = SameScan(imq::quotes::ScanFile(path, {.threads = 1}),
                               imq::quotes::ScanFile(path, {.threads = 0}));
    std::printf("verdicts on 1 thread and on %u agree on %s: %s\n",
                imq::quotes::ScanOptions::defaultThreads(), path.c_str(), same ? "yes" : "NO");
    if (!same) return 1;
  }

  return 0;
}
