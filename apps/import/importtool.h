#pragma once
// imq-import's commands: importing files through the import engine into imq-server, checking
// them without a server, and listing the import history. Summaries go to out, errors and the
// progress line to err (or to whichever of the two is a terminal).

#include <QStringList>
#include <cstdio>
#include <exception>
#include <string>

#include "base/errors.h"

namespace imq::import {

enum ExitCode : int {
  kExitOk = 0,        // every file imported (checked)
  kExitRefused = 1,   // a file refused, or a line that does not convert
  kExitUsage = 2,     // wrong usage
  kExitServer = 3,    // the server unreachable or broken
  kExitBusy = 4,      // another import holds the store (the server's refusal import-running)
  kExitLater = 5,     // the store holds quotes after the file's last date (no --replace-later)
  kExitStopped = 130  // stopped by SIGINT or SIGTERM
};

// A file without its trailer, and no --accept-no-trailer: refused (exit status 1). what() is
// UTF-8.
class ENoTrailer : public Exception {
 public:
  using Exception::Exception;
  ~ENoTrailer() override;
};

// The exit status a failure stands for (the failure behind an incomplete import counts).
int exitCodeFor(const std::exception_ptr& failure);
// Its text for the console, in one line (UTF-8).
std::string failureText(const std::exception_ptr& failure);

struct ToolOptions;
class ImportQueue;
// Imports the queue's files one after the other, as imq-import FILE... does the command line's
// (the run's options, its summaries, its exit status; the files after one that fails are listed
// as not imported and not asked for).
int importQueue(const ToolOptions& options, ImportQueue& queue, std::FILE* out, std::FILE* err);

// The commands: imq-import FILE..., --check and --history; each returns its exit status.
int importFiles(const ToolOptions& options, std::FILE* out, std::FILE* err);
int checkFiles(const ToolOptions& options, std::FILE* out, std::FILE* err);
int listHistory(const ToolOptions& options, std::FILE* out, std::FILE* err);

// The whole program, each command after its options (importtool_run.cpp, beside the catch-up
// of catchup.h); arguments[0] is the program.
int runImportTool(const QStringList& arguments, std::FILE* out, std::FILE* err);

}  // namespace imq::import
