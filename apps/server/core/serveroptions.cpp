/*
 * Builds a ServerOptions from the command line and an optional INI file. The kSettings table ties
 * each setting's name, help text and checking function together, and the parser, the file reader
 * and the merge all walk it. The file's values are applied first and the command line's over them;
 * checks that involve two settings come last, on the merged result. A wrong input leaves as
 * std::invalid_argument with a text meant for the user.
 */
#include "apps/server/core/serveroptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <stdexcept>

#include "base/helptext.h"

namespace imq::server {

namespace {

[[noreturn]] void bad(const std::string& text) {
  throw std::invalid_argument(text);
}

// Splits at the last colon, as an IPv6 host has colons of its own: "[::1]:52800" gives "[::1]" and
// "52800", and the host then loses its brackets. out changes only once both parts have passed.
void parseListen(const QString& text, ServerOptions& out) {
  int colon = text.lastIndexOf(':');
  // No colon gives -1 and an empty host, as in ":52800", gives 0; both are refused.
  if (colon <= 0) bad("--listen takes ADDRESS:PORT, not \"" + text.toStdString() + "\"");
  QString host = text.left(colon);
  QString portText = text.mid(colon + 1);
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  bool ok = false;
  uint port = portText.toUInt(&ok);
  if (!ok || port > 65535)
    bad("--listen: the port must be a number from 0 to 65535, not \"" + portText.toStdString() +
        "\"");
  QHostAddress address;
  // No name is looked up: localhost means the IPv4 loopback address, and any other host must be a
  // numeric address.
  if (host == "localhost")
    address = QHostAddress(QHostAddress::LocalHost);
  else if (!address.setAddress(host))
    bad("--listen: \"" + host.toStdString() + "\" is not an IP address");
  out.address = address;
  out.port = static_cast<quint16>(port);
}

// Both ends of the range are allowed. Callers that cast the result to a narrower type rely on max
// to fit it.
qulonglong numberIn(const char* option, const QString& text, qulonglong min, qulonglong max,
                    const char* unit) {
  bool ok = false;
  qulonglong n = text.trimmed().toULongLong(&ok);
  // ok tells a failed parse from a real zero: both give n = 0, which idle-timeout accepts.
  if (!ok || n < min || n > max)
    bad(std::string("--") + option + " takes a number of " + unit + " from " + std::to_string(min) +
        " to " + std::to_string(max) + ", not \"" + text.toStdString() + "\"");
  return n;
}

// A path that does not exist yet passes; only an empty text or an existing folder is refused.
void parseStore(const QString& text, ServerOptions& out) {
  if (text.isEmpty()) bad("--db takes a SQLite file path or a postgresql:// URL");
  if (!text.startsWith("postgresql://") && !text.startsWith("postgres://") &&
      QFileInfo(text).isDir())
    bad("--db: \"" + text.toStdString() + "\" is a folder, not a database file");
  out.store = text.toStdString();
}

bool isUrl(const QString& text) {
  return text.startsWith("postgresql://") || text.startsWith("postgres://");
}

// Checks only for an empty text, since an empty path in ServerOptions means the setting was not
// given. The file itself is not looked at here.
void needFile(const char* option, const QString& text) {
  if (text.isEmpty()) bad(std::string("--") + option + " takes a file path");
}

// One setting: the same name on the command line (--name) and in the configuration file's
// [server] group.
struct Setting {
  const char* name;
  const char* valueName;
  const char* description;
  bool isPath;  // a relative path in the configuration file is taken from the file's folder
  // Checks value and stores it in out, or raises std::invalid_argument. A plain function pointer,
  // so the table's lambdas cannot capture anything.
  void (*apply)(const QString& value, ServerOptions& out);
};

// A row added here becomes an option, a configuration key and a help entry at once.
const Setting kSettings[] = {
    {"listen", "ADDRESS:PORT",
     "Where to listen (default 127.0.0.1:52800; port 0: any free port). The address listened "
     "on is printed on stdout. An address beyond this machine needs --token-file.",
     false, parseListen},
    {"db", "PATH|URL",
     "The store: a SQLite file, or a postgresql:// URL (default: a SQLite file under the "
     "user's application data folder).",
     true, [](const QString& v, ServerOptions& o) { parseStore(v, o); }},
    {"table", "NAME", "The store's table (default quotes).", false,
     [](const QString& v, ServerOptions& o) {
       if (v.isEmpty()) bad("--table takes a table name");
       o.table = v.toStdString();
     }},
    {"max-frame", "BYTES",
     "The largest message taken once attached (default 16777216; at least 1048576, which any "
     "batch of quotes fits). One over it is answered with an error and the connection closed.",
     false,
     [](const QString& v, ServerOptions& o) {
       o.maxFrameSize = static_cast<std::uint32_t>(
           numberIn("max-frame", v, kMinMaxFrameSize, 0xFFFFFFFFull, "bytes"));
     }},
    {"max-connections", "N",
     "The most connections attached at once (default 64), and apart from them the most not "
     "attached yet; one more takes the place of the oldest not attached for 2 s, else it is "
     "refused with an error.",
     false,
     [](const QString& v, ServerOptions& o) {
       o.maxConnections =
           static_cast<int>(numberIn("max-connections", v, 1, 100000, "connections"));
     }},
    {"request-budget", "BYTES",
     "The bytes the server holds for requests, all connections together: the messages being "
     "read, those read and their change packets (default 268435456; at least 16777216). A "
     "connection whose next message would pass it waits, unread, until memory comes back.",
     false,
     [](const QString& v, ServerOptions& o) {
       o.requestBudget = numberIn("request-budget", v, kMinRequestBudget, 1ull << 48, "bytes");
     }},
    {"idle-timeout", "SECONDS",
     "Closes a connection that sends no request for this long (default 600; 0: never).", false,
     [](const QString& v, ServerOptions& o) {
       // main turns seconds into milliseconds in an int: 604800 becomes 604800000, below the limit
       // of 2147483647.
       o.idleTimeoutS = static_cast<int>(numberIn("idle-timeout", v, 0, 604800, "seconds"));
     }},
    {"frame-timeout", "SECONDS",
     "Drops a connection whose message is not complete this long after its first byte "
     "(default 30).",
     false,
     [](const QString& v, ServerOptions& o) {
       o.frameTimeoutS = static_cast<int>(numberIn("frame-timeout", v, 1, 3600, "seconds"));
     }},
    {"attach-timeout", "SECONDS",
     "Closes a connection that has not attached this long after it came (default 10).", false,
     [](const QString& v, ServerOptions& o) {
       o.attachTimeoutS = static_cast<int>(numberIn("attach-timeout", v, 1, 3600, "seconds"));
     }},
    {"token-file", "FILE",
     "A file holding the access token that clients must present when they attach.", true,
     [](const QString& v, ServerOptions& o) {
       needFile("token-file", v);
       o.tokenFile = v.toStdString();
     }},
    {"tls-cert", "FILE", "Serves TLS with this PEM certificate (chain); needs --tls-key.", true,
     [](const QString& v, ServerOptions& o) {
       needFile("tls-cert", v);
       o.tlsCert = v.toStdString();
     }},
    {"tls-key", "FILE", "The PEM private key of --tls-cert.", true,
     [](const QString& v, ServerOptions& o) {
       needFile("tls-key", v);
       o.tlsKey = v.toStdString();
     }},
};

// Applies the file's keys to out one by one, so a raise midway leaves out partly filled;
// parseServerOptions then drops it. A wrong value is refused even when the command line would
// override it.
void readConfigFile(const QString& path, ServerOptions& out) {
  QFileInfo info(path);
  // Checked first because QSettings takes a missing file for an empty one and reports no error.
  if (!info.isFile() || !info.isReadable())
    bad("--config: cannot read the configuration file \"" + path.toStdString() + "\"");
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError)
    bad("--config: the configuration file \"" + path.toStdString() + "\" is not a valid INI file");
  const QDir folder = info.absoluteDir();
  for (const QString& key : ini.allKeys()) {
    const Setting* setting = nullptr;
    // QSettings joins group and key with a slash: "server/db" loses its first 7 characters and
    // matches "db". A key outside the group stays unmatched and is refused, so a misspelt setting
    // is not passed over.
    if (key.startsWith("server/"))
      for (const Setting& s : kSettings)
        if (key.mid(7) == QLatin1String(s.name)) setting = &s;
    if (!setting)
      bad("the configuration file \"" + path.toStdString() + "\" has an unknown setting \"" +
          key.toStdString() + "\" (settings go in the [server] group: see --help)");
    QVariant raw = ini.value(key);
    // An unquoted value with commas comes back as a list.
    QString value =
        raw.typeId() == QMetaType::QStringList ? raw.toStringList().join(',') : raw.toString();
    // With the file in /etc/imq, "quotes.sqlite" becomes "/etc/imq/quotes.sqlite". An empty value
    // is left alone, or it would turn into the folder itself and slip past the empty check; a URL
    // is no path to resolve.
    if (setting->isPath && !value.isEmpty() && !isUrl(value))
      value = QDir::cleanPath(folder.absoluteFilePath(value));
    try {
      setting->apply(value, out);
    } catch (const std::invalid_argument& e) {
      bad("the configuration file \"" + path.toStdString() + "\": " + e.what());
    }
  }
  out.configFile = path.toStdString();
}

void addOptions(QCommandLineParser& parser) {
  parser.setApplicationDescription(
      "The application server of the quotes import: offers \"IMQ52800.rdmImpBovespa\".");
  // Lets a single dash start a long name: -listen is read as --listen, not as a row of one-letter
  // options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  // The help option of the other programs: -h and --help (Qt's own adds --help-all, of Qt's
  // options, which a server has none of).
  parser.addOption({{"h", "help"}, "Prints this help and exits."});
  parser.addOption({"version", "Prints the version and exits."});
  parser.addOption({"config",
                    "Reads the settings from an INI file (group [server], keys named as the "
                    "options without the dashes); the command line wins over it.",
                    "FILE"});
  for (const Setting& s : kSettings) parser.addOption({s.name, s.description, s.valueName});
}

}  // namespace

ServerOptions parseServerOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  addOptions(parser);
  // parse skips the first entry as the program's name, so one is put in front. Unlike process, it
  // reports an error instead of ending the program.
  if (!parser.parse(QStringList{"imq-server"} + arguments))
    bad(parser.errorText().toStdString() + " (see --help)");
  if (!parser.positionalArguments().isEmpty())
    bad("unexpected argument \"" + parser.positionalArguments().first().toStdString() +
        "\" (see --help)");

  ServerOptions out;
  // Help and version return before the file is read and the settings are checked, so they work
  // with a broken configuration too; help wins when both are given.
  if (parser.isSet("help")) {
    out.help = true;
    return out;
  }
  if (parser.isSet("version")) {
    out.version = true;
    return out;
  }
  if (parser.isSet("config")) readConfigFile(parser.value("config"), out);
  for (const Setting& s : kSettings)
    if (parser.isSet(s.name)) {
      // The last one given counts, as with most programs.
      s.apply(parser.values(s.name).last(), out);
    }

  // True when exactly one of the two is set. They may come from different sources, say the
  // certificate from the file and the key from the command line.
  if (out.tlsCert.empty() != out.tlsKey.empty()) bad("TLS needs both --tls-cert and --tls-key");
  if (!out.address.isLoopback() && out.tokenFile.empty())
    bad("refusing to listen on " + out.address.toString().toStdString() +
        " without --token-file: beyond this machine, clients must present an access token");
  return out;
}

std::string serverUsage() {
  QCommandLineParser parser;
  addOptions(parser);
  const QStringList arguments = QCoreApplication::arguments();
  return ProgramHelpText(
      parser.helpText().toStdString(),
      arguments.isEmpty() ? std::string() : arguments[0].toStdString(), "imq-server",
      {"SIGTERM, SIGINT (Ctrl+C) and SIGHUP stop it cleanly, as the service's stop does; the log "
       "says which (\"stopping (SIGHUP)\").",
       "Exit status: 0 stopped by a signal; 1 it could not start (the store, the address, the "
       "token or TLS files); 2 wrong usage.",
       "See imq-server(1)."});
}

// Only the folder is created, as SQLite creates a missing file but not its folder.
std::string defaultStorePath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) throw std::runtime_error("the user's application data folder is unknown");
  if (!QDir().mkpath(folder))
    throw std::runtime_error("cannot create the folder " + folder.toStdString());
  return QDir(folder).filePath("quotes.sqlite").toStdString();
}

}  // namespace imq::server
