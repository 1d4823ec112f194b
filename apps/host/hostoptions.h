#pragma once
// imq-host's command line and settings.
//
//   --plugin-dir DIR     where the screen modules are (default: IMQ_PLUGIN_DIR from the
//                        environment, else ../lib/imq-plugins next to the executable, else
//                        the build's plugin folder)
//   --server HOST:PORT   the application server (default: the settings file)
//   --settings FILE      the settings file (INI; default: ~/.config/imq/imq-host.ini)
//   --open CODE          opens the screen with that code at start (repeatable)
//   --lang LANGUAGE      the language of the screens and dialogs (default: the settings file's
//                        [geral] idioma, else the system's)
//   --screenshot FILE    saves a picture of the main window once the screens are open, then
//                        quits (for documentation)
//   -h, --help, --version

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/errors.h"
#include "host/core/settings.h"

class QProcessEnvironment;
class QSettings;

namespace imq::host {

// The command line or the settings file cannot be followed. what() is UTF-8, in the run's
// language (main adds where to look for the options when the command line is wrong).
class EUsage : public Exception {
 public:
  using Exception::Exception;
  ~EUsage() override;
};

struct ServerAddress {
  std::string host;
  int32_t port = 0;
};

struct HostOptions {
  QString pluginDir;
  std::optional<ServerAddress> server;
  QString settingsFile;
  QStringList open;
  QString language;
  QString screenshot;
  bool help = false;
  bool version = false;
};

// Throws EUsage with the reason for an unknown option, a missing value, a
// bad address or a language nobody can read (IsKnownLanguage). arguments[0] is the program.
// The texts are in the language of the translations installed (installHostTranslations).
HostOptions parseHostOptions(const QStringList& arguments);
// What --help prints (Qt's parser's help, the exit statuses, the manual page).
QString hostHelpText();

// Why no window can be opened here, in the run's language: neither DISPLAY nor WAYLAND_DISPLAY
// is set, or the X server DISPLAY names cannot be reached; empty when a window can be opened, or
// QT_QPA_PLATFORM tells Qt what to use (offscreen, for instance). Checked before the
// application object, whose platform would otherwise end the process with Qt's own text.
QString missingDisplayText(const QProcessEnvironment& environment);

// "HOST:PORT" with a port from 1 to 65535 (an IPv6 address in brackets: "[::1]:52800").
ServerAddress parseServerAddress(const QString& text);

// The settings file: --settings (EUsage when that file does not exist), else the user's
// ~/.config/imq/imq-host.ini (which need not exist).
std::unique_ptr<QSettings> openSettings(const HostOptions& options);

// The server address kept in the settings (group "servidor", keys "host" and "porta"),
// 127.0.0.1:52800 when none is kept.
ServerAddress serverFromSettings(QSettings& settings);

// The access token and TLS entries of the same group (tokenFile, tls, caFile); warnings (a
// token file others may read) go to stderr. Throws imq::Exception (1252) for a wrong entry or
// a token file that cannot be read.
ServerAccess accessFromSettings(QSettings& settings);

// The language of the screens: --lang, else the settings' [geral] idioma, else empty (the
// system's). EUsage for an idioma nobody can read.
QString chooseLanguage(const HostOptions& options, QSettings& settings);

// The plugin folder: the option, else the environment's IMQ_PLUGIN_DIR, else
// <executable>/../lib/imq-plugins (the build tree) or <executable>/../IMQ_INSTALLED_PLUGIN_DIR
// (an installed tree, e.g. lib/imq/plugins) when it exists, else builtIn.
QString pluginFolder(const HostOptions& options, const QString& executableDir,
                     const QString& builtIn);

}  // namespace imq::host
