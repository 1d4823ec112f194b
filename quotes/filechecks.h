#pragma once
// The checks that come before an import, as pure functions of the path and the file: the
// path check, and one pass over the file that checks the header, scans the period, counts the
// lines, converts every quote line as the aggregation will and checks its date, its texts and
// the trailer. Nothing here talks to a server or a screen; the import engine reads the verdict
// and decides what to report, where the focus goes and whether to clear.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "quotes/quotesfile.h"

namespace imq::quotes {

// The path check: pathText (what the user sees) is not blank ("Arq_INF"), and fileSystemPath
// (the same name as the file system spells it; empty when it has no such spelling) names an
// existing regular file that opens for reading, taken as it is, untrimmed ("Arq_Err", followed
// by why: "Caminho do arquivo inválido: arquivo ou pasta inexistente", "...: é uma pasta, não
// um arquivo", "...: não é um arquivo comum, mas um pipe", "...: permissão negada").
// Reports through MensErro, so it raises EMensErro. Moves no focus.
void Vd_Arquivo(std::string_view pathText, const std::string& fileSystemPath, const TMessages& msg);

// What the path check finds of a path as the file system spells it: None, it names a regular
// file that opens for reading; else why not (error: the system's errno behind Missing and
// Unreadable, for its text). Unspellable: empty, or with a NUL.
enum class PathFault {
  None,
  Unspellable,
  Missing,
  Folder,
  Pipe,
  Device,
  Socket,
  NotRegular,
  Unreadable
};
struct PathState {
  PathFault fault = PathFault::None;
  int error = 0;
};
PathState CheckPath(const std::string& fileSystemPath);

// What one pass over the file found.
struct FileScan {
  enum class Header { Missing, Valid, Invalid };

  // Missing: no "00" line. Invalid: a "00" line whose marker (characters 3-10) is not exactly
  // COTAHIST; the scan stops at that line and the other fields hold what was read by then.
  Header header = Header::Missing;
  std::int64_t lines = 0;       // every line of the file
  std::int32_t quoteLines = 0;  // lines of type "01" (inNumReg)
  // Earliest quote date, compared as text; the starting values mean no quote line was seen.
  std::string firstYear = "9999", firstMonth = "99", firstDay = "99";
  // Latest quote date, compared as text as the aggregation moves its latest date; the starting
  // values mean no quote line was seen.
  std::string lastYear = "0000", lastMonth = "00", lastDay = "00";
  // The file's last line that is not empty is a "99" line: its last section is closed.
  bool hasTrailer = false;
  std::int64_t trailerCount = 0;  // the line count that line carries (0 when unreadable)
  // The first problem found, in line order, with a line, a trailer or a section, as the user
  // is to read it (code page 1252), naming the file line number, the piece and its text.
  // Empty: none, or the file holds no quote date to start the period with (periodFound()
  // false, and the file is refused as a whole) unless a line too long ended the scan.
  std::string problem;
  // 0 for a problem of the whole file (the count of a file of one section)
  std::int64_t problemLine = 0;
  // QuotesFile::digest() of the whole file as the scan read it: an import that read other
  // bytes did not import the file that was checked. Meaningful when the scan read to the end.
  std::uint64_t digest = 0;

  bool periodFound() const { return firstYear != "9999" && firstMonth != "99" && firstDay != "99"; }
};

// Reads the whole file once, holding one line at a time. Every quote line is checked as the
// import and the store will use it: it must reach the end of its last price (121 characters);
// month and both prices must convert as the aggregation converts them (a price's magnitude at
// most kMaxPrice, so no day's running total leaves the finite range); the date must be a real
// calendar day (year 0001-9999); the ticker code must not be blank and neither it nor the
// short name may hold control bytes (the store refuses them).
//
// The file is one section or several in a row (the exchange's daily files joined): each runs
// from its header (the file's first line for the first) to its trailer, the line "99" with the
// marker COTAHIST and the section's line count in characters 32-42 (11 digits). After a
// trailer only empty lines may follow, up to the next section's header. A line longer than
// QuotesFile::kMaxLineLength ends the scan as a problem of its line. Raises only for other
// input/output failures (EInOutError).
//
// The file is read in chunks of whole lines that are checked on several threads while the next
// ones are read, and put together in file order: the verdict is the same, field for field, as
// one thread's (options.threads 1), whatever the chunks' size.
struct ScanOptions {
  static constexpr unsigned kMaxThreads = 8;
  // The processors this process may use (UsableCpus), from 1 to kMaxThreads.
  static unsigned defaultThreads();

  unsigned threads = 0;  // 0: defaultThreads()
  std::size_t chunkBytes = 2 << 20;
};
FileScan ScanFile(const std::string& path, const ScanOptions& options = {});

}  // namespace imq::quotes
