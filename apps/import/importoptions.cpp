/*
 * Turns the command line into a ToolOptions, or refuses it with an EUsage at the first mistake
 * found. The translations have to be installed before parsing, because the option descriptions and
 * refusals are translated as they are built. Parsing settles the language first, then help and
 * version, then the mode, and only then holds the remaining options and the files against that
 * mode. The server's address is resolved separately, and the settings file is opened for it only
 * when --server is absent.
 */
#include "apps/import/importoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "apps/import/tooltext.h"
#include "base/helptext.h"
#include "host/core/programtranslations.h"
#include "protocol/rdmcontract.h"

namespace imq::import {

// Defined out of line, which gives the class's vtable and type information a single home in this
// object file.
EUsage::~EUsage() = default;

namespace {

// Never returns, so the checks below need no else branch: the code after one can rely on what it
// tested.
[[noreturn]] void refuse(const QString& why) {
  throw EUsage(why.toStdString());
}

// The message quotes the whole address, not just the port, so that the user recognises what was
// typed. An empty port, as in "host:", fails the conversion and is refused here too.
std::int32_t portOf(const QString& text, const QString& whole) {
  bool ok = false;
  const int port = text.toInt(&ok);
  if (!ok || port < 1 || port > 65535)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import",
                                 "o endereço do servidor \"%1\" não tem uma porta de 1 a 65535"))
               .arg(whole));
  return port;
}

// A language nobody can read is a mistake, whether --lang or the settings file names it.
void checkLanguage(const ToolOptions& options) {
  const QString known = KnownLanguages().join(QStringLiteral(", "));
  // A --lang that is given settles the matter: the settings file is then not looked at, even if
  // its own idioma is unknown.
  if (!options.language.isEmpty()) {
    if (!IsKnownLanguage(options.language))
      refuse(qtr(QT_TRANSLATE_NOOP("imq-import",
                                   "--lang: \"%1\" não é um idioma conhecido (conhecidos: %2)"))
                 .arg(options.language, known));
    return;
  }
  // openSettings would throw for a named file that does not exist. Leaving first lets --help and
  // --version still answer with such a --settings.
  if (!options.settingsFile.isEmpty() && !QFileInfo(options.settingsFile).isFile())
    return;  // refused where the file is needed
  const std::unique_ptr<QSettings> file = openSettings(options);
  const QString chosen = ChosenLanguage({}, *file);
  // A file that names no language is fine; only a name that is set and unknown is refused.
  if (!chosen.isEmpty() && !IsKnownLanguage(chosen))
    refuse(qtr(QT_TRANSLATE_NOOP(
                   "imq-import",
                   "o arquivo de configurações %1 tem idioma=\"%2\", que não é um idioma "
                   "conhecido (conhecidos: %3)"))
               .arg(file->fileName(), chosen, known));
}

// --catch-up, --until and --dry-run.
void catchUpOptions(const QCommandLineParser& parser, const QCommandLineOption& catchUp,
                    const QCommandLineOption& until, const QCommandLineOption& dryRun,
                    ToolOptions& options) {
  // Reads options.mode, so the mode must be settled before this is called. A catch-up is no mode
  // of its own: it stays an Import, which is why options limited to imports also go with it.
  options.catchUp = parser.isSet(catchUp);
  options.dryRun = parser.isSet(dryRun);
  if (options.catchUp && options.mode != ToolOptions::Mode::Import)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--catch-up não anda com --check nem --history")));
  if (!options.catchUp && (parser.isSet(until) || options.dryRun))
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--until e --dry-run são só para --catch-up")));
  // Today is set first because it serves twice: as the default when --until is absent, and as the
  // limit that a given day is compared with before replacing it.
  options.until = QDate::currentDate();
  if (!parser.isSet(until)) return;
  const QString text = parser.value(until);
  const QDate day = QDate::fromString(text, QStringLiteral("ddMMyyyy"));
  // Both tests are needed: "31022026" has 8 characters but is no day of the calendar, and the
  // length holds the text to the full DDMMAAAA form. "18122026" passes as 18 December 2026.
  if (text.size() != 8 || !day.isValid())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--until precisa de uma data DDMMAAAA, não \"%1\""))
               .arg(text));
  // Today itself is accepted; only a later day is refused.
  if (day > options.until)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--until %1 é depois de hoje (%2)"))
               .arg(day.toString(QStringLiteral("dd/MM/yyyy")),
                    options.until.toString(QStringLiteral("dd/MM/yyyy"))));
  options.until = day;
}

}  // namespace

ServerAddress parseServerAddress(const QString& text) {
  QString host, port;
  // A bracket at the start chooses the form in which the host may hold colons itself, as an IPv6
  // address does.
  if (text.startsWith(QLatin1Char('['))) {
    const qsizetype close = text.indexOf(QStringLiteral("]:"));
    if (close < 0)
      refuse(
          qtr(QT_TRANSLATE_NOOP("imq-import", "o endereço do servidor \"%1\" não é [HOST]:PORTA"))
              .arg(text));
    // For "[::1]:52800" the "]:" is found at 4: the host is the 3 characters from 1, "::1", and
    // the port is what follows from 6, "52800".
    host = text.mid(1, close - 1);
    port = text.mid(close + 2);
  } else {
    // The last colon separates the port, so any earlier ones stay in the host.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
      refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "o endereço do servidor \"%1\" não é HOST:PORTA"))
                 .arg(text));
    host = text.left(colon);
    port = text.mid(colon + 1);
  }
  // Covers both forms: ":52800" and "[]:52800" each leave an empty host.
  if (host.isEmpty())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "o endereço do servidor \"%1\" não tem host"))
               .arg(text));
  return {host.toStdString(), portOf(port, text)};
}

ToolOptions parseToolOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription(qtr(QT_TRANSLATE_NOOP(
      "imq-import",
      "Importa arquivos de cotações históricas da Bolsa (COTAHIST, .txt ou .zip) no "
      "servidor de aplicação, na ordem dada, como a tela de importação.")));
  // Help and version are ordinary options here, so the parser only records them, and the code
  // below decides what they do.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                qtr(QT_TRANSLATE_NOOP("imq-import", "Mostra esta ajuda.")));
  const QCommandLineOption version(QStringLiteral("version"),
                                   qtr(QT_TRANSLATE_NOOP("imq-import", "Mostra a versão.")));
  const QCommandLineOption server(
      QStringLiteral("server"),
      qtr(QT_TRANSLATE_NOOP(
          "imq-import",
          "O servidor de aplicação (padrão: [servidor] host e porta do arquivo de "
          "configurações).")),
      qtr(QT_TRANSLATE_NOOP("imq-import", "HOST:PORTA")));
  const QCommandLineOption settings(
      QStringLiteral("settings"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "O arquivo de configurações (padrão: ~/.config/imq/imq-host.ini).")),
      qtr(QT_TRANSLATE_NOOP("imq-import", "ARQUIVO")));
  const QCommandLineOption acceptNoTrailer(
      QStringLiteral("accept-no-trailer"),
      qtr(QT_TRANSLATE_NOOP(
          "imq-import",
          "Importa também um arquivo sem o registro final (trailer); sem esta opção ele é "
          "recusado.")));
  const QCommandLineOption check(
      QStringLiteral("check"),
      qtr(QT_TRANSLATE_NOOP(
          "imq-import",
          "Só verifica os arquivos e mostra o que a importação agruparia, sem servidor.")));
  const QCommandLineOption history(
      QStringLiteral("history"),
      qtr(QT_TRANSLATE_NOOP("imq-import", "Lista as importações recentes, a mais nova primeiro.")));
  const QCommandLineOption json(
      QStringLiteral("json"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Escreve o resultado (da importação, de --check, de --history ou de "
                            "--catch-up) como um documento JSON na saída padrão, para scripts.")));
  const QCommandLineOption quiet(
      {QStringLiteral("q"), QStringLiteral("quiet")},
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Importa sem resumo nem linha de progresso: só os erros são "
                            "escritos.")));
  // The default of 0 is there for the parser only: the value is read just when the option is set,
  // and ToolOptions has its own 0.
  const QCommandLineOption wait(
      QStringLiteral("wait"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Quando outra importação ocupa o servidor, espera até SEGUNDOS que ela "
                            "termine (padrão: 0, o arquivo é recusado com a saída 4).")),
      qtr(QT_TRANSLATE_NOOP("imq-import", "SEGUNDOS")), QStringLiteral("0"));
  const QCommandLineOption replaceLater(
      QStringLiteral("replace-later"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Importa também quando o servidor guarda cotações depois do fim do "
                            "arquivo, que a importação apaga; sem esta opção o arquivo é recusado "
                            "(saída 5).")));
  // The default matters: the value is converted further down in every mode, and without a default
  // an absent --limit would fail there.
  const QCommandLineOption limit(
      QStringLiteral("limit"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Quantas importações --history lista (1 a 1000; padrão 20).")),
      QStringLiteral("N"), QStringLiteral("20"));
  const QCommandLineOption language(
      QStringLiteral("lang"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "O idioma dos textos, por exemplo pt_BR ou en (padrão: [geral] idioma "
                            "do arquivo de configurações, senão o do sistema).")),
      qtr(QT_TRANSLATE_NOOP("imq-import", "IDIOMA")));
  const QCommandLineOption catchUp(
      QStringLiteral("catch-up"),
      qtr(QT_TRANSLATE_NOOP(
          "imq-import",
          "Busca no endereço da Bolsa ([bolsa] endereco) os arquivos diários "
          "depois da última data do servidor, até hoje, e os importa em ordem.")));
  const QCommandLineOption until(
      QStringLiteral("until"),
      qtr(QT_TRANSLATE_NOOP("imq-import", "Com --catch-up: o último dia a buscar (padrão: hoje).")),
      QStringLiteral("DDMMAAAA"));
  const QCommandLineOption dryRun(
      QStringLiteral("dry-run"),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Com --catch-up: só lista os dias que buscaria, sem buscar nem "
                            "importar.")));
  // An option missing from this list is unknown to the parser and refused as such. The order here
  // is also the order in the help text.
  parser.addOptions({help, version, server, settings, language, acceptNoTrailer, quiet, wait,
                     replaceLater, check, history, limit, json, catchUp, until, dryRun});
  // This only describes the files for the help; the parser does not insist on any, so the checks
  // at the end do.
  parser.addPositionalArgument(
      qtr(QT_TRANSLATE_NOOP("imq-import", "ARQUIVO")),
      qtr(QT_TRANSLATE_NOOP("imq-import",
                            "Os arquivos a importar, na ordem (.txt ou .zip; não a entrada "
                            "padrão).")),
      qtr(QT_TRANSLATE_NOOP("imq-import", "ARQUIVO...")));
  // parse() reports a mistake instead of ending the program as process() would, so a wrong option
  // reaches the caller as an EUsage like the other refusals.
  if (!parser.parse(arguments)) refuse(parser.errorText());

  ToolOptions options;
  // Set before the language check, which reads both of these fields. The language is trimmed, so a
  // --lang of spaces alone counts as not given.
  options.settingsFile = parser.value(settings);
  options.language = parser.value(language).trimmed();
  // Comes before help and version, so an unknown --lang is refused even next to --help.
  checkLanguage(options);
  // Help, and version after it, return before any check of combinations: "--help --check
  // --history" prints the help instead of a refusal.
  if (parser.isSet(help)) {
    options.mode = ToolOptions::Mode::Help;
    // The argument list may be empty, in which case the program's path is passed as an empty text.
    options.helpText = QString::fromStdString(ProgramHelpText(
        parser.helpText().toStdString(),
        arguments.isEmpty() ? std::string() : arguments[0].toStdString(), "imq-import",
        {utr(QT_TRANSLATE_NOOP("imq-import",
                               "Saída: 0 importado (ou verificado, listado); 1 arquivo recusado; 2 "
                               "uso incorreto; 3 servidor inacessível ou com falha; 4 outra "
                               "importação ocupa o servidor; 5 o servidor guarda cotações depois "
                               "do fim do arquivo; 130 interrompido (SIGINT, SIGTERM).")),
         utr(QT_TRANSLATE_NOOP("imq-import", "Veja imq-import(1)."))}));
    return options;
  }
  if (parser.isSet(version)) {
    options.mode = ToolOptions::Mode::Version;
    return options;
  }
  // Refused before the mode is set; otherwise the second assignment below would quietly win over
  // the first.
  if (parser.isSet(check) && parser.isSet(history))
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--check e --history não andam juntos")));
  if (parser.isSet(check)) options.mode = ToolOptions::Mode::Check;
  if (parser.isSet(history)) options.mode = ToolOptions::Mode::History;
  // Each option where it means something, and refused elsewhere rather than ignored.
  if (parser.isSet(server) && options.mode == ToolOptions::Mode::Check)
    refuse(qtr(
        QT_TRANSLATE_NOOP("imq-import", "--server não vale com --check, que não usa servidor")));
  // Stays unset when the option is absent, which is what tells resolveServer to read the settings
  // file.
  if (parser.isSet(server)) options.server = parseServerAddress(parser.value(server));
  options.acceptNoTrailer = parser.isSet(acceptNoTrailer);
  if (options.acceptNoTrailer && options.mode == ToolOptions::Mode::History)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--accept-no-trailer não vale com --history")));
  options.json = parser.isSet(json);
  options.quiet = parser.isSet(quiet);
  // Called once the mode is known and before the file checks, which depend on catchUp.
  catchUpOptions(parser, catchUp, until, dryRun, options);
  if (options.quiet && options.mode != ToolOptions::Mode::Import)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--quiet é só para importações")));
  options.replaceLater = parser.isSet(replaceLater);
  if (options.replaceLater && options.mode != ToolOptions::Mode::Import)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--replace-later é só para importações")));
  // Looked at only when given, so that its presence alone can be refused outside imports: even
  // "--wait 0" does not go with --check.
  if (parser.isSet(wait)) {
    if (options.mode != ToolOptions::Mode::Import)
      refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--wait é só para importações")));
    bool ok = false;
    const int seconds = parser.value(wait).toInt(&ok);
    if (!ok || seconds < 0)
      refuse(
          qtr(QT_TRANSLATE_NOOP("imq-import",
                                "--wait precisa de um número de segundos (0 ou mais), não \"%1\""))
              .arg(parser.value(wait)));
    // "--wait 90" becomes 90 seconds; negative numbers and those too large for an int were refused
    // above.
    options.leaseWait = std::chrono::seconds(seconds);
  }
  if (parser.isSet(limit) && options.mode != ToolOptions::Mode::History)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--limit é só para --history")));
  bool ok = false;
  // Runs in every mode, but only --history can bring a value of its own this far; the others
  // convert the default 20 and pass.
  options.historyLimit = parser.value(limit).toInt(&ok);
  // The help and this refusal spell the server's limit in their texts.
  static_assert(protocol::kMaxHistoryRows == 1000, "the texts say 1 to 1000");
  if (!ok || options.historyLimit < 1 || options.historyLimit > protocol::kMaxHistoryRows)
    refuse(
        qtr(QT_TRANSLATE_NOOP("imq-import", "--limit precisa de um número de 1 a 1000, não \"%1\""))
            .arg(parser.value(limit)));

  for (const QString& file : parser.positionalArguments()) {
    // The checks and the import read the whole file twice: a stream cannot be read so.
    if (file == QLatin1String("-"))
      refuse(qtr(QT_TRANSLATE_NOOP("imq-import",
                                   "\"-\": imq-import não lê a entrada padrão, pois lê o "
                                   "arquivo duas vezes (a verificação e a importação); salve-o "
                                   "num arquivo e dê o caminho dele (./- para um arquivo "
                                   "chamado -)")));
    // Converted with Qt's file name encoding and not simply to UTF-8, so that the path matches the
    // name on disk.
    options.files.push_back(QFile::encodeName(file).toStdString());
  }
  if (options.mode == ToolOptions::Mode::History && !options.files.empty())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--history não recebe arquivos")));
  if (options.catchUp && !options.files.empty())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "--catch-up não recebe arquivos")));
  // Help and version have already returned, so this concerns --check and a plain import: both need
  // at least one file, while a catch-up finds its own.
  if (options.mode != ToolOptions::Mode::History && options.files.empty() && !options.catchUp)
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "nenhum arquivo a importar")));
  return options;
}

// The defaults apply only to keys that are absent: a host that is present but blank is refused
// instead of becoming 127.0.0.1.
ServerAddress serverFromSettings(QSettings& settings) {
  settings.beginGroup(QStringLiteral("servidor"));
  const QString host =
      settings.value(QStringLiteral("host"), QStringLiteral("127.0.0.1")).toString();
  // Read as text and converted afterwards, so that the refusal can quote what the file really
  // holds.
  const QString port = settings.value(QStringLiteral("porta"), 52800).toString();
  // The group is closed before the checks, so a refusal does not leave the caller's settings
  // inside it.
  settings.endGroup();
  if (host.trimmed().isEmpty())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import",
                                 "o arquivo de configurações %1 não informa o host do servidor"))
               .arg(settings.fileName()));
  bool ok = false;
  const int number = port.toInt(&ok);
  if (!ok || number < 1 || number > 65535)
    refuse(qtr(QT_TRANSLATE_NOOP(
                   "imq-import",
                   "o arquivo de configurações %1 não tem uma porta de 1 a 65535 (\"%2\")"))
               .arg(settings.fileName(), port));
  // The host is trimmed here as well as in the test, so spaces around it in the file do not reach
  // the connection.
  return {host.trimmed().toStdString(), number};
}

std::unique_ptr<QSettings> openSettings(const ToolOptions& options) {
  // With user scope and the INI format Qt chooses the path itself. This file need not exist: its
  // values are then absent and the readers' defaults apply.
  if (options.settingsFile.isEmpty())
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("imq"), QStringLiteral("imq-host"));
  // QSettings opens a missing file as an empty one without complaint, so the check has to be made
  // before it is constructed.
  if (!QFileInfo(options.settingsFile).isFile())
    refuse(qtr(QT_TRANSLATE_NOOP("imq-import", "o arquivo de configurações %1 não existe"))
               .arg(options.settingsFile));
  return std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
}

InstalledTranslations installToolTranslations(const QStringList& arguments) {
  // Takes the raw arguments, since parseToolOptions has not run yet and its own texts depend on
  // what is installed here.
  InstalledTranslations installed = InstallRunTranslations(LanguageBeforeParsing(arguments));
  // Adds the module's translation to the same result, looking in the plugin folder worked out from
  // the program's directory.
  InstallModuleTranslation(installed, "libimq52800",
                           PluginFolderFrom(QCoreApplication::applicationDirPath()));
  return installed;
}

ServerAddress resolveServer(const ToolOptions& options) {
  // A given --server wins without the settings file being opened, so a missing --settings file is
  // not refused at this point.
  if (options.server) return *options.server;
  // The temporary that owns the settings lives until the whole expression ends, so the reference
  // stays valid during the call.
  return serverFromSettings(*openSettings(options));
}

}  // namespace imq::import
