#include "base/debuglog.h"

#include <QLoggingCategory>
#include <exception>
#include <string>

#include "base/codepage.h"

namespace imq {

namespace {
Q_LOGGING_CATEGORY(imqLog, "imq", QtInfoMsg)
}  // namespace

void LogDebug(std::string_view cp1252Text) {
  if (imqLog().isDebugEnabled()) qCDebug(imqLog, "%s", cp1252ToUtf8(cp1252Text).c_str());
}

void LogDebugFailure(std::string_view cp1252Context) noexcept {
  try {
    if (!imqLog().isDebugEnabled()) return;
    std::string what;
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "a failure that is no std::exception";
    }
    LogDebug(std::string(cp1252Context) + ": " + what);
  } catch (...) {  // the note itself failed (no memory): it was only a note
  }
}

}  // namespace imq
