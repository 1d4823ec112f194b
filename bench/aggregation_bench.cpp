// Reading, cutting and aggregating a yearly quotes file: lines per second of each stage and
// the process's peak resident memory.
//
//   aggregation_bench [FILE]
//
// Without FILE it uses /tmp/imq-year.txt, generating it first (about 460 MB) when it is
// missing or not of the generator's size.

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/aggregation.h"
#include "engine/localaggregation.h"
#include "engine/quoterecordsets.h"
#include "quotes/conversions.h"
#include "quotes/pieces.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace {

// What gen_cotahist.py --days 248 --per-day 7500 writes (seed 1).
constexpr const char* kYearFile = "/tmp/imq-year.txt";
constexpr long long kYearFileSize = 459'420'494;

long long FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string PeakRss() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return line.substr(6 + line.substr(6).find_first_not_of(" \t"));
  return "?";
}

using Clock = std::chrono::steady_clock;

void Report(const char* stage, std::int64_t lines, std::int64_t bytes, Clock::time_point start) {
  const double s = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("%-34s %9.3f s %12.0f lines/s %8.1f MB/s   peak RSS %s\n", stage, s, lines / s,
              bytes / s / 1e6, PeakRss().c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : kYearFile;
  if (argc <= 1 && FileSize(path) != kYearFileSize) {
    const std::string command =
        std::string("python3 '") + IMQ_GENERATOR + "' --days 248 --per-day 7500 -o '" + path + "'";
    std::printf("generating %s ...\n", path.c_str());
    std::fflush(stdout);
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "aggregation_bench: the generator failed: %s\n", command.c_str());
      return 1;
    }
  }
  const long long size = FileSize(path);
  std::printf("file %s, %lld bytes\n", path.c_str(), size);

  try {
    // (a) reading every line
    std::int64_t lines = 0, bytes = 0;
    auto start = Clock::now();
    {
      imq::quotes::QuotesFile file(path);
      std::string_view line;
      while (file.readLine(line)) {
        ++lines;
        bytes += static_cast<std::int64_t>(line.size());
      }
      file.close();
    }
    Report("(a) read lines", lines, size, start);

    // (b) cutting the pieces and converting month and prices
    std::int64_t quoteLines = 0;
    double checksum = 0.0;
    start = Clock::now();
    {
      imq::quotes::QuotesFile file(path);
      imq::engine::RunState run;
      std::string_view line;
      while (file.readLine(line)) {
        if (imq::quotes::RecordType(line) != imq::quotes::kQuoteType) continue;
        ++quoteLines;
        const auto q = imq::engine::PrepareQuote(line, run);
        checksum += q.average + q.last + static_cast<double>(q.ticker.size());
      }
      file.close();
    }
    Report("(b) cut pieces, convert", lines, size, start);

    // (c) the whole aggregation into both record sets
    start = Clock::now();
    imq::engine::QuoteRecordSets sets;
    const auto summary =
        imq::engine::AggregateFileLocally(path, sets, static_cast<int>(quoteLines));
    Report("(c) aggregate into record sets", lines, size, start);

    std::printf("lines %lld, quote lines %lld, keys %d, grouped %d, inserted %d (checksum %.0f)\n",
                static_cast<long long>(lines), static_cast<long long>(quoteLines), summary.keys,
                summary.run.grouped, summary.run.inserted, checksum);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "aggregation_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
