#pragma once
// The checks that come before an import, as pure functions of the path and the file: the
// path check, and one pass over the file that checks the header, scans the period, counts the
// lines, converts every quote line as the aggregation will and checks its date, its texts and
// the trailer. Nothing here talks to a server or a screen; the import engine reads the verdict
// and decides what to report, where the focus goes and whether to clear.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/messages.h"

namespace imq::quotes {

// The path check: pathText (what the user sees) is not blank ("Arq_INF"), and fileSystemPath
// (the same name as the file system spells it; empty when it has no such spelling) names an
// existing regular file, taken as it is, untrimmed ("Arq_Err"; a folder counts as missing).
// Reports through MensErro, so it raises EMensErro. Moves no focus.
void Vd_Arquivo(std::string_view pathText, const std::string& fileSystemPath, const TMessages& msg);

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
  bool hasTrailer = false;        // a "99" line was found
  std::int64_t trailerCount = 0;  // the line count it carries
  // The first problem found with a line or with the trailer, as the user is to read it (code
  // page 1252), naming the file line number, the piece and its text. Empty: none.
  std::string problem;
  std::int64_t problemLine = 0;  // 0 for a problem of the whole file (the trailer's count)

  bool periodFound() const { return firstYear != "9999" && firstMonth != "99" && firstDay != "99"; }
};

// Reads the whole file once, holding one line at a time. Every quote line is checked as the
// import will use it: month and both prices must convert as the aggregation converts them;
// the date must be a real calendar day (year 0001-9999); the ticker and short name pieces
// must hold no control bytes (the store refuses them). The trailer is the line "99" with the
// marker COTAHIST, the file's total line count in characters 32-42 (11 digits), and must be
// the last line. Raises only for input/output failures (EInOutError).
FileScan ScanFile(const std::string& path);

}  // namespace imq::quotes
