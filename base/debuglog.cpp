#include "base/debuglog.h"

#include <QLoggingCategory>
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
    LogDebug(std::string(cp1252Context) + ": " +
             CurrentFailureText("a failure that is no std::exception"));
  } catch (...) {  // the note itself failed (no memory): it was only a note
  }
}

}  // namespace imq
