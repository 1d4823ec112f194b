// A quotes file made of any bytes, read line by line, checked as an import checks it and
// aggregated into the record sets as a run would. The check on one thread and the check in
// chunks of a few lines on several agree field for field. A line longer than the longest is
// refused with its number, by the reader and by the check alike; a line that does not convert is
// refused with its line number; a file the check passes aggregates without any failure (what
// the check lets through, the store takes); nothing else may go wrong, and what was aggregated
// adds up.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/localaggregation.h"
#include "fuzz/fuzzcheck.h"
#include "quotes/conversions.h"
#include "quotes/filechecks.h"
#include "quotes/quotesfile.h"

using namespace imq;

namespace {

// One file per process, rewritten for every input and removed when the process ends.
const std::string& filePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/imq-fuzz-quotes-" +
           std::to_string(::getpid()) + ".txt";
  }();
  // Registered after the path is built, so it runs before the path goes.
  [[maybe_unused]] static const bool removed = std::atexit([] { ::unlink(path.c_str()); }) == 0;
  return path;
}

void writeFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::open(filePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  FUZZ_CHECK(fd >= 0);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
  FUZZ_CHECK(::close(fd) == 0);
}

// Inputs are small, but an archive among them may inflate to millions of lines; those would
// take the target seconds each (the unit tests bound their memory), so they are passed over.
constexpr std::int64_t kMostLines = 200000;

// The file's lines, or -1 when it has more than kMostLines.
std::int64_t countLines(const std::string& path) {
  quotes::QuotesFile file(path);
  std::string_view line;
  std::int64_t n = 0;
  while (file.readLine(line)) {
    FUZZ_CHECK(file.lineNumber() == ++n);
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string_view::npos);
    if (n > kMostLines) return -1;
  }
  file.close();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  writeFile(data, size);
  std::int64_t lines = 0, tooLongAt = 0;
  try {
    lines = countLines(filePath());
  } catch (const quotes::ELineTooLong& e) {
    tooLongAt = e.lineNumber();
    FUZZ_CHECK(tooLongAt >= 1);
  } catch (const EInOutError&) {
    // What starts as a ZIP archive but holds no one readable member is refused as a file.
    return 0;
  }
  if (lines < 0) return 0;
  const bool archive = size >= 2 && data[0] == 'P' && data[1] == 'K';
  if (!archive) FUZZ_CHECK(lines <= static_cast<std::int64_t>(size));

  // A damaged archive may show only past a line too long for the line reader above, which
  // stopped there; the check pass reads ahead in blocks, so it may meet the damage first and
  // refuse the file as damaged instead. Either way the file is refused.
  quotes::FileScan scan, chunked;
  bool refusedSerial = false, refusedChunked = false;
  try {
    scan = quotes::ScanFile(filePath(), {.threads = 1});
  } catch (const EInOutError&) {
    refusedSerial = true;
  }
  try {
    // Cut into chunks of a few lines on several threads, the verdict is the same.
    chunked = quotes::ScanFile(filePath(), {.threads = 3, .chunkBytes = 97});
  } catch (const EInOutError&) {
    refusedChunked = true;
  }
  auto passes = [](const quotes::FileScan& s) {
    return s.header == quotes::FileScan::Header::Valid && s.problem.empty() && s.periodFound();
  };
  if (refusedSerial || refusedChunked) {
    FUZZ_CHECK(tooLongAt != 0);
    // The scan that met the long line first refuses the file for it, or for a first line that
    // is no header.
    for (const auto* s : {&scan, &chunked})
      if (s == &scan ? !refusedSerial : !refusedChunked) FUZZ_CHECK(!passes(*s));
    return 0;
  }
  FUZZ_CHECK(chunked.header == scan.header && chunked.lines == scan.lines &&
             chunked.quoteLines == scan.quoteLines && chunked.firstYear == scan.firstYear &&
             chunked.firstMonth == scan.firstMonth && chunked.firstDay == scan.firstDay &&
             chunked.lastYear == scan.lastYear && chunked.lastMonth == scan.lastMonth &&
             chunked.lastDay == scan.lastDay && chunked.hasTrailer == scan.hasTrailer &&
             chunked.trailerCount == scan.trailerCount && chunked.problem == scan.problem &&
             chunked.problemLine == scan.problemLine && chunked.digest == scan.digest);
  const bool scanPasses = passes(scan);
  if (tooLongAt != 0) {
    FUZZ_CHECK(!scanPasses);
    if (scan.header != quotes::FileScan::Header::Invalid) {
      FUZZ_CHECK(scan.lines == tooLongAt);
      FUZZ_CHECK(!scan.problem.empty() && scan.problemLine >= 0 && scan.problemLine <= tooLongAt);
    }
    return 0;
  }
  if (scan.header != quotes::FileScan::Header::Invalid) FUZZ_CHECK(scan.lines == lines);

  static engine::QuoteRecordSets sets;
  try {
    const engine::AggregationSummary s = engine::AggregateFileLocally(filePath(), sets);
    FUZZ_CHECK(s.lines == lines);
    FUZZ_CHECK(s.quoteLines <= s.lines);
    FUZZ_CHECK(s.run.inserted == s.keys);
    FUZZ_CHECK(s.run.inserted + s.run.grouped == s.quoteLines);
    FUZZ_CHECK(sets.cdsImportacao.RecordCount() == s.keys);
  } catch (const quotes::EPieceConvertError& e) {
    FUZZ_CHECK(!scanPasses);
    FUZZ_CHECK(e.lineNumber() >= 1 && e.lineNumber() <= lines);
  }
  return 0;
}
