/*
 * Builds the texts the exception types carry and reads back the text of a failure in flight. An
 * errno value becomes a phrase in the user's language by way of a table, and the I/O error's
 * constructor sets that phrase into a larger message with the action and the path. The helpers
 * that describe the current failure rethrow it to learn its type, so they belong inside a catch
 * block. Messages are code page 1252, so paths and the C library's words are converted from UTF-8
 * first.
 */
#include "base/errors.h"

#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>

#include "base/codepage.h"
#include "base/debuglog.h"
#include "base/translate.h"

namespace imq {

// Each destructor is defined here and not in its class, so the class's virtual table and type
// information are emitted in this one library instead of in every library that includes the
// header.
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

std::string SystemErrorText(int errorCode) {
  struct Known {
    int code;
    const char* source;
  };
  // QT_TRANSLATE_NOOP only marks a text for Qt's translation tools and leaves it as it is. The
  // translation happens in tr at the lookup, so the table can be built once and kept.
  static const Known known[] = {
      {ENOENT, QT_TRANSLATE_NOOP("SystemError", "arquivo ou pasta inexistente")},
      {EACCES, QT_TRANSLATE_NOOP("SystemError", "permissão negada")},
      {EPERM, QT_TRANSLATE_NOOP("SystemError", "operação não permitida")},
      {EISDIR, QT_TRANSLATE_NOOP("SystemError", "é uma pasta")},
      {ENOTDIR, QT_TRANSLATE_NOOP("SystemError", "uma parte do caminho não é uma pasta")},
      {ENAMETOOLONG, QT_TRANSLATE_NOOP("SystemError", "nome de arquivo longo demais")},
      {ELOOP, QT_TRANSLATE_NOOP("SystemError", "links simbólicos demais no caminho")},
      {EIO, QT_TRANSLATE_NOOP("SystemError", "erro de entrada e saída do dispositivo")},
      {ENOSPC, QT_TRANSLATE_NOOP("SystemError", "não há espaço livre no dispositivo")},
      {EMFILE, QT_TRANSLATE_NOOP("SystemError", "arquivos abertos demais")},
      {ENFILE, QT_TRANSLATE_NOOP("SystemError", "arquivos abertos demais no sistema")},
      {EROFS, QT_TRANSLATE_NOOP("SystemError", "sistema de arquivos só para leitura")},
      {ENOMEM, QT_TRANSLATE_NOOP("SystemError", "memória insuficiente")},
      {ENXIO, QT_TRANSLATE_NOOP("SystemError", "dispositivo inexistente")},
      {ENODEV, QT_TRANSLATE_NOOP("SystemError", "dispositivo inexistente")},
      {EFBIG, QT_TRANSLATE_NOOP("SystemError", "arquivo grande demais")},
      {EOVERFLOW, QT_TRANSLATE_NOOP("SystemError", "arquivo grande demais")},
      {EINVAL, QT_TRANSLATE_NOOP("SystemError", "argumento inválido")},
      {EBUSY, QT_TRANSLATE_NOOP("SystemError", "dispositivo ou recurso ocupado")},
      {ETXTBSY, QT_TRANSLATE_NOOP("SystemError", "arquivo ocupado")},
      {EAGAIN, QT_TRANSLATE_NOOP("SystemError", "recurso temporariamente indisponível")},
      {EINTR, QT_TRANSLATE_NOOP("SystemError", "chamada interrompida")},
      {ESTALE, QT_TRANSLATE_NOOP("SystemError", "arquivo de rede obsoleto (NFS)")},
      {EDQUOT, QT_TRANSLATE_NOOP("SystemError", "a cota de disco acabou")},
      {ENOTCONN, QT_TRANSLATE_NOOP("SystemError", "o dispositivo não está conectado")},
      {ETIMEDOUT, QT_TRANSLATE_NOOP("SystemError", "o tempo de espera acabou")},
  };
  // The codes are compared one by one and the first match wins; a code without a row goes on to
  // the numbered text below.
  for (const Known& k : known)
    if (k.code == errorCode) return tr("SystemError", k.source);
  // The C library's text is in its locale's language, which need not be the run's: the user
  // reads the error's number, the log the C library's words.
  LogDebug("IMQ52800: system error " + std::to_string(errorCode) + ": " +
           utf8ToCp1252(std::strerror(errorCode)));
  // Code 32, which has no row, gives "erro 32 do sistema" before translation.
  return trArg("SystemError", "erro %1 do sistema", {std::to_string(errorCode)});
}

namespace {
// "Erro de E/S 2 (arquivo ou pasta inexistente) ao abrir '/x'" in the user's language, all of
// it 1252.
std::string ioMessage(int errorCode, const std::string& path, const std::string& action) {
  // Pairs the English word a caller passes, compared letter for letter, with the Portuguese source
  // text that is translated for the message.
  struct Action {
    std::string_view given;
    const char* source;
  };
  static const Action actions[] = {{"opening", QT_TRANSLATE_NOOP("EInOutError", "ao abrir")},
                                   {"reading", QT_TRANSLATE_NOOP("EInOutError", "ao ler")},
                                   {"closing", QT_TRANSLATE_NOOP("EInOutError", "ao fechar")}};
  // An action without a row goes into the message as the caller wrote it, untranslated.
  std::string doing = action;
  for (const Action& a : actions)
    if (a.given == action) doing = tr("EInOutError", a.source);
  // Only the path needs converting: the system's text is 1252 already, and a second conversion
  // would garble its accents.
  return trArg("EInOutError", "Erro de E/S %1 (%2) %3 '%4'",
               {std::to_string(errorCode), SystemErrorText(errorCode), doing, utf8ToCp1252(path)});
}
}  // namespace

// The base class is initialized before the members, so the message is built from path while it
// still holds its text; only afterwards is path moved into path_. The stored path stays as given,
// in UTF-8.
EInOutError::EInOutError(int errorCode, std::string path, const std::string& action)
    : Exception(ioMessage(errorCode, path, action)),
      errorCode_(errorCode),
      path_(std::move(path)) {}

// The tag tells this constructor from the public one, whose other parameters are nearly the same.
// The text becomes what() unchanged, with neither number nor path added.
EInOutError::EInOutError(TextTag, int errorCode, std::string path, const std::string& text)
    : Exception(text), errorCode_(errorCode), path_(std::move(path)) {}

// With no exception being handled, the bare throw would end the program through std::terminate.
// The rethrown failure is caught again right here, so the caller's handler goes on as before, and
// the text is returned as a copy that outlives the exception.
std::string CurrentFailureText(std::string_view unknown) {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return std::string(unknown);
  }
}

void logDroppedFailure(std::string_view context) noexcept {
  // Building and converting the strings can itself throw, and an exception leaving a noexcept
  // function would end the program, so all the work sits inside the try.
  try {
    const std::string what = CurrentFailureText("a failure that is no std::exception");
    qWarning("IMQ52800: %s: %s", cp1252ToUtf8(context).c_str(), cp1252ToUtf8(what).c_str());
  } catch (...) {  // the log itself failed (no memory): nothing is left to tell it with
    std::fputs("IMQ52800: a failure could not be logged\n", stderr);
  }
}

// The way for callers to reach the private constructor, since the tag type is private too.
EInOutError EInOutError::withText(int errorCode, std::string path, const std::string& text) {
  return EInOutError(TextTag{}, errorCode, std::move(path), text);
}

}  // namespace imq
