#include "engine/filecheck.h"

#include "base/consiste.h"

namespace imq::engine {

void Vd_Header(const quotes::FileScan& scan, const TMessages& msg) {
  if (scan.header != quotes::FileScan::Header::Valid) MensErro(msg.Msg("Arq_Inv"), true);
}

FileVerdict CheckImportFile(const std::string& displayPath, const std::string& fileSystemPath,
                            const TMessages& msg, FileCheck& check,
                            const std::function<void()>& onFileRefused) {
  check = {};
  quotes::FileScan& scan = check.scan;
  try {
    quotes::Vd_Arquivo(displayPath, fileSystemPath, msg);
    // The whole file is checked before the server is asked to clear anything: a file that
    // cannot be imported in full must leave the stored quotes as they are.
    scan = quotes::ScanFile(fileSystemPath);
    Vd_Header(scan, msg);
    if (!scan.problem.empty()) MensErro(scan.problem, true);
  } catch (...) {
    if (onFileRefused) onFileRefused();
    throw;
  }
  check.linesPassed = true;
  if (!scan.periodFound()) MensErro(msg.Msg("Arq_Inv"), true);
  return scan.hasTrailer ? FileVerdict::Importable : FileVerdict::NoTrailer;
}

}  // namespace imq::engine
