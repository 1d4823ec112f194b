/*
 * Holds the process-wide server address and access, and reads the same values from a client
 * settings file. ReadServerSettings checks host and port, then leaves TLS, token and the unknown
 * entries to ReadServerAccess. Neither stores what it read: the caller passes it on through
 * SetWebServer and SetWebAccess. A wrong entry throws, while a doubtful one only adds a warning.
 */
#include "host/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "base/codepage.h"
#include "base/translate.h"

namespace imq {

namespace {
// In force until SetWebServer is called. ReadServerSettings repeats both defaults for absent
// entries, as does the ServerSettings struct, so a change belongs in all three.
std::string serverHost = "127.0.0.1";
int32_t serverPort = 52800;
ServerAccess serverAccess;

QString settingsPath(const QSettings& settings, const QString& value) {
  // An empty value must stay empty: resolved, it would become the settings file's folder, and an
  // unset caFile would look set.
  if (value.isEmpty()) return value;
  // "ca.pem" named in /etc/imq/host.ini becomes /etc/imq/ca.pem; an absolute path keeps its place.
  return QDir::cleanPath(QFileInfo(settings.fileName()).absoluteDir().absoluteFilePath(value));
}

// A path or an entry's value (UTF-8) inside a text in the user's language (1252).
std::string shown(const QString& text) {
  return utf8ToCp1252(text.toStdString());
}

[[noreturn]] void refuse(const char* sourceUtf8, std::initializer_list<std::string_view> args) {
  throw Exception(trArg("ServerSettings", sourceUtf8, args));
}

// The token file's failure in the user's language (its own text is the server's English).
[[noreturn]] void refuseToken(const ETokenFile& e) {
  const std::string path = utf8ToCp1252(e.path());
  if (e.problem() == ETokenFile::Problem::Empty)
    refuse(QT_TRANSLATE_NOOP("ServerSettings", "o arquivo do token de acesso %1 não tem token"),
           {path});
  // Every problem other than Empty is reported as a failed read, with the system's text for the
  // error code.
  refuse(QT_TRANSLATE_NOOP("ServerSettings",
                           "não foi possível ler o arquivo do token de acesso %1: %2"),
         {path, SystemErrorText(e.errorCode())});
}
}  // namespace

std::string WebURL() {
  return serverHost;
}
int32_t WebPort() {
  return serverPort;
}

void SetWebServer(std::string host, int32_t port) {
  serverHost = std::move(host);
  serverPort = port;
}

// Returns a reference to the shared value, so a later SetWebAccess changes what a holder of it
// sees.
const ServerAccess& WebAccess() {
  return serverAccess;
}
void SetWebAccess(ServerAccess access) {
  serverAccess = std::move(access);
}

namespace {

// The entries a client settings file may hold (the [bolsa] group is imq-import's catch-up);
// any other is most likely a typing mistake.
constexpr const char* kKnownKeys[] = {
    "servidor/host", "servidor/porta", "servidor/tokenFile", "servidor/tls",     "servidor/caFile",
    "geral/idioma",  "bolsa/endereco", "bolsa/timeout",      "bolsa/tentativas", "bolsa/intervalo"};

// One warning naming every entry that is not one of those ("[servidor] hots"), or none. Not an
// error: a settings file of an older or newer client still works.
void warnUnknownKeys(QSettings& settings, const std::string& file,
                     std::vector<std::string>& warnings) {
  std::string unknown;
  for (const QString& key : settings.allKeys()) {
    bool known = false;
    for (const char* k : kKnownKeys) known = known || key == QLatin1String(k);
    if (known) continue;
    // Only the first slash separates the group: "a/b/c" is shown as "[a] b/c", and a key outside
    // any group is shown bare.
    const qsizetype slash = key.indexOf(QLatin1Char('/'));
    const QString shownKey =
        slash < 0 ? key : QStringLiteral("[%1] %2").arg(key.left(slash), key.mid(slash + 1));
    unknown += (unknown.empty() ? "" : ", ") + shown(shownKey);
  }
  if (unknown.empty()) return;
  warnings.push_back(trArg("ServerSettings",
                           "o arquivo de configurações %1 tem entradas que não são lidas: %2 (as "
                           "lidas são [servidor] host, porta, tokenFile, tls, caFile, [geral] "
                           "idioma e [bolsa] endereco, timeout, tentativas, intervalo)",
                           {file, unknown}));
}

}  // namespace

ServerAccess ReadServerAccess(QSettings& settings, std::vector<std::string>& warnings) {
  const std::string file = shown(settings.fileName());
  // Has to run before beginGroup: inside a group allKeys lists only that group's keys, without the
  // prefix, and none would match kKnownKeys.
  warnUnknownKeys(settings, file, warnings);
  settings.beginGroup(QStringLiteral("servidor"));
  QString tokenFile = settings.value(QStringLiteral("tokenFile")).toString();
  QString tls = settings.value(QStringLiteral("tls"), QStringLiteral("false")).toString();
  QString caFile = settings.value(QStringLiteral("caFile")).toString();
  settings.endGroup();

  ServerAccess out;
  // Blanks and case do not matter, so " Yes " turns TLS on, and an empty value means false. Any
  // other word is refused, since reading "ture" as false would connect without TLS unnoticed.
  const QString flag = tls.trimmed().toLower();
  if (flag == QLatin1String("true") || flag == QLatin1String("1") || flag == QLatin1String("yes"))
    out.tls = true;
  else if (flag != QLatin1String("false") && flag != QLatin1String("0") &&
           flag != QLatin1String("no") && !flag.isEmpty())
    refuse(QT_TRANSLATE_NOOP("ServerSettings",
                             "o arquivo de configurações %1 tem tls=\"%2\"; use true ou false"),
           {file, shown(tls)});
  // The path is only resolved here; whether the file holds certificates is not checked at this
  // point.
  out.caFile = settingsPath(settings, caFile).toStdString();
  if (!out.caFile.empty() && !out.tls)
    warnings.push_back(trArg("ServerSettings",
                             "o arquivo de configurações %1 indica um caFile, mas tls não é "
                             "true: a conexão não usa TLS",
                             {file}));
  if (!tokenFile.isEmpty()) {
    TokenFile token;
    try {
      token = ReadTokenFile(settingsPath(settings, tokenFile).toStdString());
    } catch (const ETokenFile& e) {
      // Does not return, so the token below is used only after a successful read.
      refuseToken(e);
    }
    out.token = std::move(token.token);
    // A token file open to others still counts: the token is already taken, and the user is only
    // warned.
    if (token.othersMayRead) {
      const std::string path = shown(settingsPath(settings, tokenFile));
      warnings.push_back(trArg("ServerSettings",
                               "o arquivo do token de acesso %1 pode ser lido por outros "
                               "usuários; deixe-o legível só pelo dono (chmod 600 %1)",
                               {path}));
    }
  }
  return out;
}

ServerSettings ReadServerSettings(QSettings& settings) {
  const std::string file = shown(settings.fileName());
  ServerSettings out;
  settings.beginGroup(QStringLiteral("servidor"));
  // The default covers an absent entry only; "host=" with nothing after it gives an empty text and
  // is refused below.
  QString host = settings.value(QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString();
  // Read as text so that the refusal can quote what was written, such as "52800x".
  QString port = settings.value(QStringLiteral("porta"), 52800).toString();
  // Closed before anything can throw, and before ReadServerAccess opens the group itself; nested,
  // its keys would be sought under servidor/servidor.
  settings.endGroup();

  if (host.isEmpty())
    refuse(QT_TRANSLATE_NOOP("ServerSettings",
                             "o arquivo de configurações %1 não informa o host do servidor"),
           {file});
  bool ok = false;
  int number = port.toInt(&ok);
  // The conversion fails for an empty or non-numeric text; 0 and 65536 convert but lie outside the
  // range.
  if (!ok || number < 1 || number > 65535)
    refuse(QT_TRANSLATE_NOOP("ServerSettings",
                             "o arquivo de configurações %1 não tem uma porta de 1 a 65535 "
                             "(\"%2\")"),
           {file, shown(port)});
  out.host = host.toStdString();
  out.port = number;
  out.access = ReadServerAccess(settings, out.warnings);
  return out;
}

}  // namespace imq
