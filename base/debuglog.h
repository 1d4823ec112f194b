#pragma once
// Notes for whoever looks into a problem, not for the user, who gets one message per failure:
// debug messages of Qt's logging category "imq", off unless turned on, e.g.
//   QT_LOGGING_RULES="imq.debug=true" imq-import FILE

#include <string_view>

#include "base/errors.h"

namespace imq {

// Writes the note (the module's 1252, written out as UTF-8) when the category's debug messages
// are on.
IMQ_EXPORT void LogDebug(std::string_view cp1252Text);

// Inside a catch block: the failure in hand, "context: what()", as a note of the debug log.
// For a failure the user hears of otherwise (the run's own message says what failed).
IMQ_EXPORT void LogDebugFailure(std::string_view cp1252Context) noexcept;

}  // namespace imq
