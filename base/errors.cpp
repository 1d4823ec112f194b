#include "base/errors.h"

#include <QtGlobal>
#include <cstring>
#include <exception>
#include <string_view>

#include "base/codepage.h"
#include "base/translate.h"

namespace imq {

Exception::~Exception() = default;
EConvertError::~EConvertError() = default;
EMensErro::~EMensErro() = default;
EServerResult::EServerResult(const std::string& message, std::string code,
                             std::vector<std::string> values)
    : Exception(message), code_(std::move(code)), values_(std::move(values)) {}
EServerResult::~EServerResult() = default;
EConnectionError::~EConnectionError() = default;
EDatabaseError::~EDatabaseError() = default;
EVariantError::~EVariantError() = default;
EInOutError::~EInOutError() = default;

namespace {
// "I/O error 2 (No such file or directory) opening '/x'" in the user's language; the system's
// error text stays as the system gives it.
std::string ioMessage(int errorCode, const std::string& path, const std::string& action) {
  struct Action {
    std::string_view given;
    const char* source;
  };
  static const Action actions[] = {{"opening", QT_TRANSLATE_NOOP("EInOutError", "ao abrir")},
                                   {"reading", QT_TRANSLATE_NOOP("EInOutError", "ao ler")},
                                   {"closing", QT_TRANSLATE_NOOP("EInOutError", "ao fechar")}};
  std::string doing = action;
  for (const Action& a : actions)
    if (a.given == action) doing = tr("EInOutError", a.source);
  return trArg("EInOutError", "Erro de E/S %1 (%2) %3 '%4'",
               {std::to_string(errorCode), std::strerror(errorCode), doing, path});
}
}  // namespace

EInOutError::EInOutError(int errorCode, std::string path, const std::string& action)
    : Exception(ioMessage(errorCode, path, action)), errorCode_(errorCode), path_(std::move(path)) {}

EInOutError::EInOutError(TextTag, int errorCode, std::string path, const std::string& text)
    : Exception(text), errorCode_(errorCode), path_(std::move(path)) {}

void logDroppedFailure(std::string_view context) noexcept {
  try {
    std::string what;
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "a failure that is no std::exception";
    }
    qWarning("IMQ52800: %s: %s", cp1252ToUtf8(context).c_str(), cp1252ToUtf8(what).c_str());
  } catch (...) {  // the log itself failed (no memory): nothing is left to tell it with
    std::fputs("IMQ52800: a failure could not be logged\n", stderr);
  }
}

EInOutError EInOutError::withText(int errorCode, std::string path, const std::string& text) {
  return EInOutError(TextTag{}, errorCode, std::move(path), text);
}

}  // namespace imq
