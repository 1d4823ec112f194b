#include "apps/host/hostoptions.h"

#include <QDir>
#include <QSettings>

#include "host/core/errors.h"

// The plugin folder of an installed tree, relative to its prefix (the build sets it from the
// install layout).
#ifndef IMQ_INSTALLED_PLUGIN_DIR
#define IMQ_INSTALLED_PLUGIN_DIR "lib/imq/plugins"
#endif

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
  settings.beginGroup(QStringLiteral("servidor"));
  QString host = settings.value(QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString();
  QString port = settings.value(QStringLiteral("porta"), 52800).toString();
  settings.endGroup();
  if (host.isEmpty())
    throw Exception("the settings file " + settings.fileName().toStdString() +
                    " names no server host");
  bool ok = false;
  int number = port.toInt(&ok);
  if (!ok || number < 1 || number > 65535)
    throw Exception("the settings file " + settings.fileName().toStdString() +
                    " has no server port from 1 to 65535 (\"" + port.toStdString() + "\")");
  return {host.toStdString(), number};
}

QString pluginFolder(const HostOptions& options, const QString& executableDir,
                     const QString& builtIn) {
  if (!options.pluginDir.isEmpty()) return options.pluginDir;
  QString fromEnvironment = qEnvironmentVariable("IMQ_PLUGIN_DIR");
  if (!fromEnvironment.isEmpty()) return fromEnvironment;
  // The build tree's layout, then an installed tree's (a package, or cmake --install to any
  // prefix, or a package unpacked anywhere): both are relative to the executable.
  for (const char* relative : {"/../lib/imq-plugins", "/../" IMQ_INSTALLED_PLUGIN_DIR}) {
    QDir beside(executableDir + QLatin1String(relative));
    if (beside.exists()) return beside.absolutePath();
  }
  return builtIn;
}

}  // namespace imq::host
