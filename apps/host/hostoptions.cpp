/*
 * Turns the command line and the INI file into the values the host starts with, and words the
 * reasons why it cannot start. One option table feeds both the parser that reads the arguments and
 * the one that prints the help, so the two agree. parseHostOptions has to come first, since its
 * result tells openSettings which file to open; the functions taking a QSettings then supply what
 * the command line left out. Usage mistakes leave as EUsage in UTF-8, while a missing display
 * comes back as plain text.
 */
#include "apps/host/hostoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <xcb/xcb.h>
#include <QProcessEnvironment>

#include <cstdio>

#include "base/codepage.h"
#include "base/errors.h"
#include "base/helptext.h"
#include "host/core/programtranslations.h"
#include "host/core/settings.h"

namespace imq::host {

namespace {

// Has to equal the context literal in the QT_TRANSLATE_NOOP marks, under which the strings are
// extracted; with another name the lookup finds nothing and the Portuguese source is shown.
constexpr const char* kContext = "imq-host";

// Looks the text up at the moment of the call, so translations must be installed before; without
// one the source comes back unchanged.
QString text(const char* sourceUtf8) {
  return QCoreApplication::translate(kContext, sourceUtf8);
}

// The command line cannot be followed: why (main adds where to look for the options).
[[noreturn]] void refuseOptions(const QString& why) {
  throw EUsage(why.toStdString());
}

// whole is the full address and serves only the message. toInt clears ok for an empty, non-numeric
// or overflowing port such as "x1"; 0 and 70000 do parse and fall to the range test.
int32_t portOf(const QString& port, const QString& whole) {
  bool ok = false;
  int number = port.toInt(&ok);
  if (!ok || number < 1 || number > 65535)
    refuseOptions(
        text(QT_TRANSLATE_NOOP("imq-host",
                               "o endereço do servidor \"%1\" não tem uma porta de 1 a 65535"))
            .arg(whole));
  return number;
}

struct Option {
  const char* name;
  const char* value;  // null: a switch
  const char* description;
};

// The texts are only marked here and get translated in declare(), because this table is
// initialized before any translator can be installed.
const Option kOptions[] = {
    {"plugin-dir", QT_TRANSLATE_NOOP("imq-host", "PASTA"),
     QT_TRANSLATE_NOOP("imq-host",
                       "Onde estão os módulos das telas (padrão: $IMQ_PLUGIN_DIR, senão "
                       "../lib/imq-plugins ao lado do programa).")},
    {"server", QT_TRANSLATE_NOOP("imq-host", "HOST:PORTA"),
     QT_TRANSLATE_NOOP("imq-host",
                       "O servidor de aplicação (padrão: [servidor] do arquivo de "
                       "configurações).")},
    {"settings", QT_TRANSLATE_NOOP("imq-host", "ARQUIVO"),
     QT_TRANSLATE_NOOP("imq-host",
                       "O arquivo de configurações (INI; padrão: ~/.config/imq/imq-host.ini).")},
    {"open", QT_TRANSLATE_NOOP("imq-host", "CÓDIGO"),
     QT_TRANSLATE_NOOP("imq-host",
                       "Abre a tela desse código ao iniciar (pode repetir), por exemplo "
                       "IMQ52800.")},
    {"lang", QT_TRANSLATE_NOOP("imq-host", "IDIOMA"),
     QT_TRANSLATE_NOOP("imq-host",
                       "O idioma das telas e das mensagens, por exemplo pt_BR ou en (padrão: "
                       "[geral] idioma do arquivo de configurações, senão o do sistema).")},
    {"screenshot", QT_TRANSLATE_NOOP("imq-host", "ARQUIVO"),
     QT_TRANSLATE_NOOP("imq-host",
                       "Salva uma imagem da janela principal assim que aparece e sai.")},
    {"version", nullptr, QT_TRANSLATE_NOOP("imq-host", "Mostra a versão e sai.")},
};

void declare(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      text(QT_TRANSLATE_NOOP("imq-host",
                             "O ambiente das telas IMQ (IMQ52800, a importação das cotações da "
                             "Bolsa).")));
  // Reads "-open" as "--open" instead of as the separate letters o, p, e and n.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.addOption({{QStringLiteral("h"), QStringLiteral("help")},
                    text(QT_TRANSLATE_NOOP("imq-host", "Mostra esta ajuda e sai."))});
  for (const Option& o : kOptions) {
    QCommandLineOption option(QString::fromLatin1(o.name), text(o.description));
    // A value name is what makes Qt require an argument after the option; left unset, the option
    // is a switch.
    if (o.value) option.setValueName(text(o.value));
    parser.addOption(option);
  }
}

}  // namespace

// Defined here, out of line, so that the class's vtable and type information have one home; main
// tells EUsage from other exceptions with dynamic_cast.
EUsage::~EUsage() = default;

// In "[::1]:52800" the "]:" is at index 4, so the host is the 3 characters from index 1, "::1",
// and the port starts at index 6.
ServerAddress parseServerAddress(const QString& address) {
  QString host;
  QString port;
  if (address.startsWith(QLatin1Char('['))) {
    qsizetype close = address.indexOf(QStringLiteral("]:"));
    if (close < 0)
      refuseOptions(
          text(QT_TRANSLATE_NOOP("imq-host", "o endereço do servidor \"%1\" não é [HOST]:PORTA"))
              .arg(address));
    host = address.mid(1, close - 1);
    port = address.mid(close + 2);
  } else {
    // Splits at the last colon: "localhost:6000" has it at 9, giving "localhost" and "6000".
    qsizetype colon = address.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
      refuseOptions(
          text(QT_TRANSLATE_NOOP("imq-host", "o endereço do servidor \"%1\" não é HOST:PORTA"))
              .arg(address));
    host = address.left(colon);
    port = address.mid(colon + 1);
  }
  // Covers both forms, ":52800" and "[]:52800", and runs before the port check, so an address
  // wrong in both ways is reported for its host.
  if (host.isEmpty())
    refuseOptions(text(QT_TRANSLATE_NOOP("imq-host", "o endereço do servidor \"%1\" não tem host"))
                      .arg(address));
  return {host.toStdString(), portOf(port, address)};
}

// Uses parse(), which only reports failure, where process() would print and end the program
// itself; each mistake can so become an EUsage for the caller to handle.
HostOptions parseHostOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  declare(parser);
  if (!parser.parse(arguments)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      // Qt gives the name without its dashes, so they are put back by length: "x" is shown as
      // "-x", "frobnicate" as "--frobnicate".
      const QString name = parser.unknownOptionNames().first();
      refuseOptions(text(QT_TRANSLATE_NOOP("imq-host", "opção desconhecida %1%2"))
                        .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
    }
    // What remains are errors such as an option lacking its value, told in Qt's own words.
    refuseOptions(parser.errorText());
  }
  if (!parser.positionalArguments().isEmpty())
    refuseOptions(text(QT_TRANSLATE_NOOP("imq-host", "argumento inesperado \"%1\""))
                      .arg(parser.positionalArguments().first()));

  HostOptions options;
  // For a repeated option value() gives the last occurrence, and an empty string when it was not
  // given; the fields filled from it use empty for "not chosen".
  auto last = [&](const char* name) { return parser.value(QString::fromLatin1(name)); };
  options.help = parser.isSet(QStringLiteral("help"));
  options.version = parser.isSet(QStringLiteral("version"));
  options.pluginDir = last("plugin-dir");
  // Left unset without --server, which is how main knows to take the address from the settings. An
  // empty value does reach the parser and is refused.
  if (parser.isSet(QStringLiteral("server"))) options.server = parseServerAddress(last("server"));
  options.settingsFile = last("settings");
  // Unlike the other options, every occurrence counts and the order is kept. Upper case is the
  // spelling ScreenModules uses for its keys.
  for (const QString& code : parser.values(QStringLiteral("open"))) options.open << code.toUpper();
  options.language = last("lang").trimmed();
  // Empty passes, since it leaves the choice to the settings file or the system.
  if (!options.language.isEmpty() && !IsKnownLanguage(options.language))
    refuseOptions(text(QT_TRANSLATE_NOOP(
                           "imq-host", "--lang: \"%1\" não é um idioma conhecido (conhecidos: %2)"))
                      .arg(options.language, KnownLanguages().join(QStringLiteral(", "))));
  options.screenshot = last("screenshot");
  return options;
}

// Declares the options on a fresh parser and parses nothing, so it works whatever the arguments
// were. An application object must exist, as both the arguments and the translations come from it.
QString hostHelpText() {
  QCommandLineParser parser;
  declare(parser);
  const QStringList arguments = QCoreApplication::arguments();
  return QString::fromStdString(ProgramHelpText(
      parser.helpText().toStdString(),
      arguments.isEmpty() ? std::string() : arguments[0].toStdString(), "imq-host",
      {text(QT_TRANSLATE_NOOP("imq-host",
                              "Arquivo de configurações (INI): [servidor] host, porta, tokenFile, "
                              "tls, caFile; [geral] idioma."))
           .toStdString(),
       text(QT_TRANSLATE_NOOP("imq-host",
                              "Saída: 0 a janela foi fechada; 2 uso incorreto, um arquivo de "
                              "configurações errado ou nenhuma tela gráfica."))
           .toStdString(),
       text(QT_TRANSLATE_NOOP("imq-host", "Veja imq-host(1).")).toStdString()}));
}

QString missingDisplayText(const QProcessEnvironment& environment) {
  // Qt's own choice of platform (offscreen, vnc, ...) and a Wayland session are left to Qt.
  if (!environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty() ||
      !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
    return {};
  const QString how = text(QT_TRANSLATE_NOOP(
      "imq-host",
      "Rode imq-host numa sessão gráfica, sob xvfb-run (xvfb-run -a imq-host) ou com "
      "QT_QPA_PLATFORM=offscreen."));
  const QString display = environment.value(QStringLiteral("DISPLAY"));
  if (display.isEmpty())
    return text(QT_TRANSLATE_NOOP("imq-host",
                                  "não há tela gráfica: DISPLAY e WAYLAND_DISPLAY estão vazios. "
                                  "%1"))
        .arg(how);
  // The X server that DISPLAY names, asked as Qt would ask it (its address and authority).
  const QByteArray name = display.toLocal8Bit();
  // On failure xcb_connect still returns a connection object, in an error state, so the error test
  // decides; that object must be disconnected too or its memory leaks.
  xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
  const bool reached = connection && xcb_connection_has_error(connection) == 0;
  if (connection) xcb_disconnect(connection);
  if (reached) return {};
  return text(QT_TRANSLATE_NOOP("imq-host",
                                "não foi possível abrir a tela gráfica %1 (DISPLAY). %2"))
      .arg(display, how);
}

std::unique_ptr<QSettings> openSettings(const HostOptions& options) {
  // The names are spelled out because main sets the organization and application names only after
  // the settings have been read.
  if (options.settingsFile.isEmpty())
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("imq"), QStringLiteral("imq-host"));
  // QSettings takes a file that does not exist for an empty one, so without this test a mistyped
  // path would quietly yield the defaults. A folder is refused as well.
  if (!QFileInfo(options.settingsFile).isFile())
    throw EUsage(text(QT_TRANSLATE_NOOP("imq-host", "o arquivo de configurações %1 não existe"))
                     .arg(options.settingsFile)
                     .toStdString());
  return std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
}

// Keeps just the address; warnings found on the way are dropped here and printed by
// accessFromSettings. A port that is not a number throws instead of giving the default.
ServerAddress serverFromSettings(QSettings& settings) {
  ServerSettings read = ReadServerSettings(settings);
  return {read.host, read.port};
}

ServerAccess accessFromSettings(QSettings& settings) {
  std::vector<std::string> warnings;
  ServerAccess access = ReadServerAccess(settings, warnings);
  // Warnings do not stop the start. They arrive in code page 1252 and are converted, as the host
  // writes UTF-8 to stderr.
  for (const std::string& w : warnings)
    std::fprintf(stderr, "imq-host: %s\n", cp1252ToUtf8(w).c_str());
  return access;
}

QString chooseLanguage(const HostOptions& options, QSettings& settings) {
  const QString chosen = ChosenLanguage(options.language, settings);
  // parseHostOptions has already checked --lang, so a language refused here came from the file,
  // and the message names that file.
  if (!chosen.isEmpty() && !IsKnownLanguage(chosen))
    throw EUsage(text(QT_TRANSLATE_NOOP("imq-host",
                                        "o arquivo de configurações %1 tem idioma=\"%2\", que "
                                        "não é um idioma conhecido (conhecidos: %3)"))
                     .arg(settings.fileName(), chosen, KnownLanguages().join(QStringLiteral(", ")))
                     .toStdString());
  return chosen;
}

// The option is returned as typed, without checking that the folder exists. PluginFolderFrom
// covers the environment and the folders near the executable, and its empty answer selects
// builtIn.
QString pluginFolder(const HostOptions& options, const QString& executableDir,
                     const QString& builtIn) {
  if (!options.pluginDir.isEmpty()) return options.pluginDir;
  QString found = PluginFolderFrom(executableDir);
  return found.isEmpty() ? builtIn : found;
}

}  // namespace imq::host
