#pragma once
// imq-import's command line.
//
//   imq-import [--server HOST:PORT] [--settings FILE] [--accept-no-trailer] [--quiet]
//              [--wait SECONDS] [--replace-later] [--json] FILE...
//   (any of them with --lang LANGUAGE: the language of the texts; default: the settings file's
//   [geral] idioma, else the system's)
//   imq-import --check [--accept-no-trailer] [--json] FILE...
//   imq-import --history [--limit N] [--json] [--server HOST:PORT] [--settings FILE]
//   imq-import --catch-up [--until DDMMAAAA] [--dry-run] [--json] [import options] (catchup.h)
//   imq-import --help | --version
//
// The server address falls back to the client settings file ([servidor] host and porta), the
// one imq-host reads: --settings FILE, else ~/.config/imq/imq-host.ini.

#include <QDate>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/translate.h"

namespace imq::import {

// Wrong usage: an unknown option, a missing or bad value, no file. what() is UTF-8.
class EUsage : public Exception {
 public:
  using Exception::Exception;
  ~EUsage() override;
};

struct ServerAddress {
  std::string host;
  std::int32_t port = 0;
  bool operator==(const ServerAddress&) const = default;
};

struct ToolOptions {
  enum class Mode { Import, Check, History, Help, Version };
  Mode mode = Mode::Import;
  std::optional<ServerAddress> server;
  QString settingsFile;  // empty: the user's default settings file
  QString language;      // --lang; empty: the settings file's, else the system's
  bool acceptNoTrailer = false;
  bool json = false;   // one JSON document on stdout (jsonoutput.h)
  bool quiet = false;  // imports: no summaries and no progress line, only the errors
  // Imports: how long a clearing refused because another import holds the store is tried
  // again (0: the refusal ends the file).
  std::chrono::seconds leaseWait{0};
  // Imports: a store holding quotes after a file's last date is cleared all the same.
  bool replaceLater = false;
  int historyLimit = 20;
  // Imports: the days after the store's latest up to until (default: today) are fetched from
  // the exchange's address and imported in date order (catchup.h); dryRun only lists them.
  bool catchUp = false;
  QDate until;
  bool dryRun = false;
  // The files in the order given, as the file system spells them (the arguments' bytes); never
  // "-" (standard input is refused).
  std::vector<std::string> files;
  QString helpText;  // for Mode::Help (UTF-8 when printed)
};

// arguments[0] is the program. Raises EUsage.
ToolOptions parseToolOptions(const QStringList& arguments);

// "HOST:PORT" with a port from 1 to 65535 (an IPv6 address in brackets: "[::1]:52800").
// Raises EUsage.
ServerAddress parseServerAddress(const QString& text);

// [servidor] host and porta of a settings file; 127.0.0.1:52800 when it keeps none. Raises
// EUsage naming the file for a blank host or a bad port.
ServerAddress serverFromSettings(QSettings& settings);

// The settings file the options name, else the user's default one. A named file that does not
// exist raises EUsage (a typing mistake must not fall back to the defaults silently).
std::unique_ptr<QSettings> openSettings(const ToolOptions& options);

// The texts in the run's language (RunLanguage of --lang, else the settings file's [geral]
// idioma, else the system's): Qt's own (the parser's "Usage:", the sockets' errors), the
// module's translation, found where the host finds it (beside the module in the plugin folder,
// else in the installed translations folder), and the host's, which holds the connection's
// texts and this program's. --lang and --settings are read before the command line is parsed,
// so that its errors and help come in that language too; the rest is left to parseToolOptions,
// which also refuses a language nobody can read (a --lang or an idioma that is not
// IsKnownLanguage: the run then speaks the language it would have without it). Needs the
// application object.
InstalledTranslations installToolTranslations(const QStringList& arguments);

// The server to import into: --server, else the settings file.
ServerAddress resolveServer(const ToolOptions& options);

}  // namespace imq::import
