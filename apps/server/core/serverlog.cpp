/*
 * Formats a log event as one line and writes it to stderr. Both logLine forms end in the same
 * locked write, while logLineText only builds the text, from the time it is given.
 */
#include "apps/server/core/serverlog.h"

#include <QDateTime>
#include <cstdio>
#include <mutex>

namespace imq::server {

namespace {

const char* levelWord(LogLevel level) {
  switch (level) {
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Info:
      break;
  }
  return "info";
}

}  // namespace

std::string logLineText(LogLevel level, const std::string& text, const QDateTime& at) {
  // The offset written out ("-03:00", "+00:00"), so the line says its own time wherever read.
  const QDateTime local = at.toOffsetFromUtc(at.offsetFromUtc());
  return local.toString(Qt::ISODate).toStdString() + " " + levelWord(level) +
         " imq-server: " + text;
}

void logLine(LogLevel level, const std::string& text) {
  static std::mutex mutex;
  // Built before the lock, so threads wait only for the write; two lines may then come out in
  // another order than their times.
  const std::string line = logLineText(level, text, QDateTime::currentDateTime()) + "\n";
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void logLine(const std::string& text) {
  logLine(LogLevel::Info, text);
}

}  // namespace imq::server
