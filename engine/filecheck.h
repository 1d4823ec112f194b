#pragma once
// The verdict on a quotes file before an import clears anything, the same for the import run and
// for imq-import --check, so that what one refuses the other refuses alike: the path check, one
// pass over the file (header, every quote line as the aggregation will read it, the trailer's
// count) and the period it covers.

#include <functional>
#include <string>

#include "base/messages.h"
#include "quotes/filechecks.h"

namespace imq::engine {

// What a file that passed its checks still needs from the caller.
enum class FileVerdict {
  Importable,
  NoTrailer,  // no trailer line: imported only when accepted (the trailer question)
};

struct FileCheck {
  quotes::FileScan scan;
  // The path and every line of the file passed: the scan's counts stand, whether or not the
  // file has a period.
  bool linesPassed = false;
};

// The header check: the file carries the header marker "COTAHIST", on a header line ("00")
// anywhere in it and on every one it has; raises EMensErro with "Arq_Inv" otherwise. Judged
// from the file's one pass (scan).
void Vd_Header(const quotes::FileScan& scan, const TMessages& msg);

// The checks before an import, in this order: the path check (quotes::Vd_Arquivo), the file's
// one pass (quotes::ScanFile), the header check (Vd_Header), every quote line as the
// aggregation will read it, and the period the pass found (the earliest date and the count of
// quote lines that the clearing, ImportEngine::ClearETL, starts from).
// displayPath is the path as the user gave it (1252), fileSystemPath the same name as the file
// system spells it (empty when it has none). A file that cannot be imported raises EMensErro
// with the message table's text ("Arq_INF", "Arq_Err", "Arq_Inv") or the scan's problem; when
// the fault is in the path or the file's lines, onFileRefused runs first (a file without a
// period is refused without it). check holds how far the checks got, on every path.
FileVerdict CheckImportFile(const std::string& displayPath, const std::string& fileSystemPath,
                            const TMessages& msg, FileCheck& check,
                            const std::function<void()>& onFileRefused = {});

}  // namespace imq::engine
