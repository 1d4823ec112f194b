#include "host/core/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace imq {

namespace {
std::string serverHost = "127.0.0.1";
int32_t serverPort = 52800;
ServerAccess serverAccess;

QString settingsPath(const QSettings& settings, const QString& value) {
  if (value.isEmpty()) return value;
  return QDir::cleanPath(QFileInfo(settings.fileName()).absoluteDir().absoluteFilePath(value));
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

const ServerAccess& WebAccess() {
  return serverAccess;
}
void SetWebAccess(ServerAccess access) {
  serverAccess = std::move(access);
}

ServerAccess ReadServerAccess(QSettings& settings, std::vector<std::string>& warnings) {
  const std::string file = settings.fileName().toStdString();
  settings.beginGroup(QStringLiteral("servidor"));
  QString tokenFile = settings.value(QStringLiteral("tokenFile")).toString();
  QString tls = settings.value(QStringLiteral("tls"), QStringLiteral("false")).toString();
  QString caFile = settings.value(QStringLiteral("caFile")).toString();
  settings.endGroup();

  ServerAccess out;
  const QString flag = tls.trimmed().toLower();
  if (flag == QLatin1String("true") || flag == QLatin1String("1") || flag == QLatin1String("yes"))
    out.tls = true;
  else if (flag != QLatin1String("false") && flag != QLatin1String("0") &&
           flag != QLatin1String("no") && !flag.isEmpty())
    throw Exception("the settings file " + file + " has tls=\"" + tls.toStdString() +
                    "\"; it takes true or false");
  out.caFile = settingsPath(settings, caFile).toStdString();
  if (!out.caFile.empty() && !out.tls)
    warnings.push_back("the settings file " + file +
                       " names a caFile but tls is not true: the connection is not TLS");
  if (!tokenFile.isEmpty()) {
    TokenFile token = ReadTokenFile(settingsPath(settings, tokenFile).toStdString());
    out.token = std::move(token.token);
    if (!token.warning.empty()) warnings.push_back(std::move(token.warning));
  }
  return out;
}

ServerSettings ReadServerSettings(QSettings& settings) {
  const std::string file = settings.fileName().toStdString();
  ServerSettings out;
  settings.beginGroup(QStringLiteral("servidor"));
  QString host = settings.value(QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString();
  QString port = settings.value(QStringLiteral("porta"), 52800).toString();
  settings.endGroup();

  if (host.isEmpty()) throw Exception("the settings file " + file + " names no server host");
  bool ok = false;
  int number = port.toInt(&ok);
  if (!ok || number < 1 || number > 65535)
    throw Exception("the settings file " + file + " has no server port from 1 to 65535 (\"" +
                    port.toStdString() + "\")");
  out.host = host.toStdString();
  out.port = number;
  out.access = ReadServerAccess(settings, out.warnings);
  return out;
}

}  // namespace imq
