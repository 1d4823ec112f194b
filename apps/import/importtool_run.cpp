/*
 * Turns the argument list into one command and its exit status. Parsing comes first and has its
 * own handler, so a bad option ends with kExitUsage and a hint before any command starts. The mode
 * then picks a single command, whose return value is passed on unchanged.
 */
#include "apps/import/importtool.h"

#include <cstdio>
#include <exception>

#include "apps/import/catchup.h"
#include "apps/import/importoptions.h"
#include "apps/import/tooltext.h"
#include "base/version.h"

namespace imq::import {

int runImportTool(const QStringList& arguments, std::FILE* out, std::FILE* err) {
  ToolOptions options;
  try {
    options = parseToolOptions(arguments);
  } catch (const std::exception& e) {
    std::fprintf(
        err, "imq-import: %s\n%s\n", e.what(),
        utr(QT_TRANSLATE_NOOP("imq-import", "Use imq-import --help para ver as opções.")).c_str());
    return kExitUsage;
  }
  try {
    switch (options.mode) {
      case ToolOptions::Mode::Help:
        std::fprintf(out, "%s", options.helpText.toStdString().c_str());
        return kExitOk;
      case ToolOptions::Mode::Version:
        std::fprintf(out, "imq-import %s\n", IMQ_VERSION);
        return kExitOk;
      case ToolOptions::Mode::Check:
        return checkFiles(options, out, err);
      case ToolOptions::Mode::History:
        return listHistory(options, out, err);
      case ToolOptions::Mode::Import:
        return options.catchUp ? catchUp(options, out, err) : importFiles(options, out, err);
    }
  } catch (...) {
    // Takes what a command lets through, such as listHistory's failures without --json; those a
    // command reports itself come back as a plain status.
    const std::exception_ptr failure = std::current_exception();
    std::fprintf(err, "imq-import: %s\n", failureText(failure).c_str());
    return exitCodeFor(failure);
  }
  // Each case returns, so only a mode outside them gets here.
  return kExitOk;
}

}  // namespace imq::import
