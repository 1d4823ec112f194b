#pragma once
// The server's log: one line per event on stderr, whole lines even from many threads. Each line
// starts with the local time in ISO 8601 with its offset from UTC and a severity word:
//   2026-12-19T06:35:43-03:00 info imq-server: listening on 127.0.0.1:52800 ...
//   2026-12-19T06:35:43-03:00 warning imq-server: the TLS certificate ... expired on ...
// Lines name connections by their peer address; packet contents are never logged.

#include <string>

class QDateTime;

namespace imq::server {

enum class LogLevel { Info, Warning, Error };

void logLine(LogLevel level, const std::string& text);
// An event of the Info level.
void logLine(const std::string& text);

// The line as written for text at that time (without its line end): for the tests.
std::string logLineText(LogLevel level, const std::string& text, const QDateTime& at);

}  // namespace imq::server
