#pragma once
// imq-import's JSON documents (--json), one on standard output per run, in the conventions every
// document of the program keeps (docs/daily-import.md):
// - the top-level object has "version" (kJsonVersion) and "exitStatus", the run's exit status;
// - every error is an object {"code": a stable kebab-case code, "message": the one-line text in
//   the run's language, as standard error has it};
// - "file" is always the path as given on the command line.

#include <QJsonObject>
#include <cstdio>
#include <exception>
#include <string>

namespace imq::import {

inline constexpr int kJsonVersion = 1;

// {"version": 1, "exitStatus": exitStatus}, for the document's own members to be added to.
QJsonObject jsonDocument(int exitStatus);

// The stable code of a failure met on file (the path as given; empty: none), for scripts:
// "usage", "file-missing", "file-is-folder", "file-not-regular", "file-unreadable",
// "file-not-quotes", "file-bad-line", "file-no-trailer", "file-read-failed", "file-changed",
// "server-unreachable", a refusal's own code ("import-running", ... base/refusals.h) or
// "server-refused", "server-failed", "later-quotes", "import-incomplete", "stopped", "failed".
std::string failureCode(const std::exception_ptr& failure, const std::string& file);

// {"code": code, "message": message (UTF-8)}.
QJsonObject errorJson(const std::string& code, const std::string& message);

// One JSON document, indented, with its line end, flushed.
void printJson(std::FILE* out, const QJsonObject& document);

}  // namespace imq::import
