#include "apps/server/core/serveroptions.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <stdexcept>

namespace imq::appserver {

namespace {

[[noreturn]] void bad(const std::string& text) {
  throw std::invalid_argument(text);
}

void parseListen(const QString& text, ServerOptions& out) {
  int colon = text.lastIndexOf(':');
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
  if (host == "localhost")
    address = QHostAddress(QHostAddress::LocalHost);
  else if (!address.setAddress(host))
    bad("--listen: \"" + host.toStdString() + "\" is not an IP address");
  out.address = address;
  out.port = static_cast<quint16>(port);
}

void parseMaxFrame(const QString& text, ServerOptions& out) {
  bool ok = false;
  qulonglong bytes = text.toULongLong(&ok);
  constexpr qulonglong kMin = 1024, kMax = 0xFFFFFFFFull;
  if (!ok || bytes < kMin || bytes > kMax)
    bad("--max-frame takes a number of bytes from " + std::to_string(kMin) + " to " +
        std::to_string(kMax) + ", not \"" + text.toStdString() + "\"");
  out.maxFrameSize = static_cast<std::uint32_t>(bytes);
}

void parseStore(const QString& text, ServerOptions& out) {
  if (text.isEmpty()) bad("--db takes a SQLite file path or a postgresql:// URL");
  if (!text.startsWith("postgresql://") && !text.startsWith("postgres://") &&
      QFileInfo(text).isDir())
    bad("--db: \"" + text.toStdString() + "\" is a folder, not a database file");
  out.store = text.toStdString();
}

}  // namespace

ServerOptions parseServerOptions(const QStringList& arguments) {
  ServerOptions out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString arg = arguments[i];
    QString value;
    bool inlineValue = false;
    if (arg.startsWith("--") && arg.contains('=')) {
      value = arg.mid(arg.indexOf('=') + 1);
      arg = arg.left(arg.indexOf('='));
      inlineValue = true;
    }
    auto takeValue = [&]() -> QString {
      if (inlineValue) return value;
      if (i + 1 >= arguments.size()) bad(arg.toStdString() + " needs a value");
      return arguments[++i];
    };
    if (arg == "--help" || arg == "-h")
      out.help = true;
    else if (arg == "--listen")
      parseListen(takeValue(), out);
    else if (arg == "--db")
      parseStore(takeValue(), out);
    else if (arg == "--max-frame")
      parseMaxFrame(takeValue(), out);
    else if (arg == "--table")
      out.table = takeValue().toStdString();
    else
      bad("unknown option \"" + arg.toStdString() + "\" (see --help)");
  }
  return out;
}

const char* serverUsage() {
  return "Usage: imq-server [--listen ADDRESS:PORT] [--db PATH|postgresql://...]\n"
         "                  [--max-frame BYTES] [--table NAME]\n"
         "The application server of the quotes import: offers \"IMQ52800.rdmImpBovespa\".\n"
         "  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:52800; port 0: any free\n"
         "                         port). The address listened on is printed on stdout.\n"
         "  --db PATH|URL          the store: a SQLite file, or a PostgreSQL URL (default: a\n"
         "                         SQLite file under the user's application data folder)\n"
         "  --max-frame BYTES      the largest message taken (default 67108864)\n"
         "  --table NAME           the store's table (default quotes)\n";
}

std::string defaultStorePath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) throw std::runtime_error("the user's application data folder is unknown");
  if (!QDir().mkpath(folder))
    throw std::runtime_error("cannot create the folder " + folder.toStdString());
  return QDir(folder).filePath("quotes.sqlite").toStdString();
}

}  // namespace imq::appserver
