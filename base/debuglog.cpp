#include "base/debuglog.h"

#include <QLoggingCategory>

#include "base/codepage.h"

namespace imq {

namespace {
Q_LOGGING_CATEGORY(imqLog, "imq", QtInfoMsg)
}  // namespace

void LogDebug(std::string_view cp1252Text) {
  if (imqLog().isDebugEnabled()) qCDebug(imqLog, "%s", cp1252ToUtf8(cp1252Text).c_str());
}

}  // namespace imq
