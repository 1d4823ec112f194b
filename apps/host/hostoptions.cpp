#include "apps/host/hostoptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

#include "base/errors.h"
#include "host/core/programtranslations.h"
#include "host/core/settings.h"

namespace imq::host {

namespace {

constexpr const char* kUsage =
    "usage: imq-host [--plugin-dir DIR] [--server HOST:PORT] [--settings FILE] [--open CODE]... "
    "[--lang LANGUAGE] [--screenshot FILE] [--help] [--version]";

// The command line cannot be followed: why, then the usage line.
[[noreturn]] void refuseOptions(const QString& why) {
  throw Exception(why.toStdString() + "\n" + kUsage);
}

int32_t portOf(const QString& text, const QString& whole) {
  bool ok = false;
  int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    refuseOptions(
        QStringLiteral("the server address \"%1\" has no port from 1 to 65535").arg(whole));
  return port;
}

struct Option {
  const char* name;
  const char* value;  // null: a switch
  const char* description;
};

const Option kOptions[] = {
    {"plugin-dir", "DIR",
     "Where the screen modules are (default: $IMQ_PLUGIN_DIR, else ../lib/imq-plugins beside "
     "the program)."},
    {"server", "HOST:PORT", "The application server (default: the settings file's [servidor])."},
    {"settings", "FILE", "The settings file (INI; default: ~/.config/imq/imq-host.ini)."},
    {"open", "CODE", "Opens the screen with that code at start (repeatable), e.g. IMQ52800."},
    {"lang", "LANGUAGE",
     "The language of the screens and dialogs, e.g. pt_BR or en (default: the settings file's "
     "[geral] idioma, else the system's)."},
    {"screenshot", "FILE", "Saves a picture of the main window once it is shown, then quits."},
    {"help", nullptr, "Shows this help and exits."},
    {"version", nullptr, "Shows the version and exits."},
};

void declare(QCommandLineParser& parser) {
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const Option& o : kOptions) {
    QCommandLineOption option(QString::fromLatin1(o.name), QString::fromUtf8(o.description));
    if (o.value) option.setValueName(QString::fromLatin1(o.value));
    parser.addOption(option);
  }
}

}  // namespace

ServerAddress parseServerAddress(const QString& text) {
  QString host;
  QString port;
  if (text.startsWith(QLatin1Char('['))) {
    qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0)
      refuseOptions(QStringLiteral("the server address \"%1\" is not [HOST]:PORT").arg(text));
    host = text.mid(1, close - 1);
    port = text.mid(close + 2);
  } else {
    qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
      refuseOptions(QStringLiteral("the server address \"%1\" is not HOST:PORT").arg(text));
    host = text.left(colon);
    port = text.mid(colon + 1);
  }
  if (host.isEmpty())
    refuseOptions(QStringLiteral("the server address \"%1\" has no host").arg(text));
  return {host.toStdString(), portOf(port, text)};
}

HostOptions parseHostOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  declare(parser);
  if (!parser.parse(arguments)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      const QString name = parser.unknownOptionNames().first();
      refuseOptions(QStringLiteral("unknown option %1%2")
                        .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    refuseOptions(parser.errorText());
  }
  if (!parser.positionalArguments().isEmpty())
    refuseOptions(
        QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

  HostOptions options;
  auto last = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
  options.help = parser.isSet(QStringLiteral("help"));
  options.version = parser.isSet(QStringLiteral("version"));
  options.pluginDir = last("plugin-dir");
  if (parser.isSet(QStringLiteral("server"))) options.server = parseServerAddress(last("server"));
  options.settingsFile = last("settings");
  for (const QString& code : parser.values(QStringLiteral("open"))) options.open << code.toUpper();
  options.language = last("lang");
  options.screenshot = last("screenshot");
  return options;
}

QString hostHelpText() {
  QString text =
      QStringLiteral(
          "imq-host: the desktop host of the IMQ screens (IMQ52800, the stock exchange's quotes "
          "import).\n%1\n\nOptions:\n")
          .arg(QString::fromLatin1(kUsage));
  for (const Option& o : kOptions) {
    QString left = QStringLiteral("  --%1").arg(QString::fromLatin1(o.name));
    if (o.value) left += QLatin1Char(' ') + QString::fromLatin1(o.value);
    text += left.leftJustified(24) + QLatin1Char(' ') + QString::fromUtf8(o.description) +
            QLatin1Char('\n');
  }
  text += QStringLiteral(
      "\nSettings file (INI): [servidor] host, porta, tokenFile, tls, caFile; [geral] idioma.\n");
  return text;
}

std::unique_ptr<QSettings> openSettings(const HostOptions& options) {
  if (options.settingsFile.isEmpty())
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("imq"), QStringLiteral("imq-host"));
  if (!QFileInfo(options.settingsFile).isFile())
    throw Exception("the settings file " + options.settingsFile.toStdString() + " does not exist");
  return std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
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

QString chooseLanguage(const HostOptions& options, QSettings& settings) {
  return ChosenLanguage(options.language, settings);
}

QString pluginFolder(const HostOptions& options, const QString& executableDir,
                     const QString& builtIn) {
  if (!options.pluginDir.isEmpty()) return options.pluginDir;
  QString found = PluginFolderFrom(executableDir);
  return found.isEmpty() ? builtIn : found;
}

}  // namespace imq::host
