#include "apps/host/hostoptions.h"

#include <QDir>
#include <QSettings>

#include <cstdio>

#include "host/core/errors.h"
#include "host/core/settings.h"

namespace imq::host {

namespace {

constexpr const char* kUsage =
    "usage: imq-host [--plugin-dir DIR] [--server HOST:PORT] [--settings FILE] [--open CODE]... "
    "[--screenshot FILE]";

[[noreturn]] void refuse(const QString& why) {
  throw Exception(why.toStdString() + "\n" + kUsage);
}

int32_t portOf(const QString& text, const QString& whole) {
  bool ok = false;
  int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    refuse(QStringLiteral("the server address \"%1\" has no port from 1 to 65535").arg(whole));
  return port;
}

}  // namespace

ServerAddress parseServerAddress(const QString& text) {
  QString host;
  QString port;
  if (text.startsWith(QLatin1Char('['))) {
    qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0) refuse(QStringLiteral("the server address \"%1\" is not [HOST]:PORT").arg(text));
    host = text.mid(1, close - 1);
    port = text.mid(close + 2);
  } else {
    qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) refuse(QStringLiteral("the server address \"%1\" is not HOST:PORT").arg(text));
    host = text.left(colon);
    port = text.mid(colon + 1);
  }
  if (host.isEmpty()) refuse(QStringLiteral("the server address \"%1\" has no host").arg(text));
  return {host.toStdString(), portOf(port, text)};
}

HostOptions parseHostOptions(const QStringList& arguments) {
  HostOptions options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& option = arguments[i];
    auto value = [&]() -> QString {
      if (i + 1 >= arguments.size()) refuse(QStringLiteral("%1 needs a value").arg(option));
      return arguments[++i];
    };
    if (option == QLatin1String("--plugin-dir"))
      options.pluginDir = value();
    else if (option == QLatin1String("--server"))
      options.server = parseServerAddress(value());
    else if (option == QLatin1String("--settings"))
      options.settingsFile = value();
    else if (option == QLatin1String("--open"))
      options.open << value().toUpper();
    else if (option == QLatin1String("--screenshot"))
      options.screenshot = value();
    else
      refuse(QStringLiteral("unknown option %1").arg(option));
  }
  return options;
}

ServerAddress serverFromSettings(QSettings& settings) {
  ServerSettings read = ReadServerSettings(settings);
  return {read.host, read.port};
}

ServerAccess accessFromSettings(QSettings& settings) {
  std::vector<std::string> warnings;
  ServerAccess access = ReadServerAccess(settings, warnings);
  for (const std::string& w : warnings) std::fprintf(stderr, "imq-host: %s\n", w.c_str());
  return access;
}

QString pluginFolder(const HostOptions& options, const QString& executableDir,
                     const QString& builtIn) {
  if (!options.pluginDir.isEmpty()) return options.pluginDir;
  QString fromEnvironment = qEnvironmentVariable("IMQ_PLUGIN_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  QDir beside(executableDir + QStringLiteral("/../lib/imq-plugins"));
  if (beside.exists()) return beside.absolutePath();
  return builtIn;
}

}  // namespace imq::host
