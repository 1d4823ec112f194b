// imq-host: the desktop host. Loads the screen modules from its plugin folder, opens their
// screens in its MDI area, and unloads them at exit.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "apps/host/hostoptions.h"
#include "apps/host/hosttranslations.h"
#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "base/codepage.h"
#include "base/messages.h"
#include "base/version.h"
#include "host/core/settings.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/qtmessagedialog.h"

using namespace imq;

namespace {

void scheduleScreenshot(QWidget& window, const QString& file) {
  // Late enough for the screens opened at start to be laid out and painted.
  QTimer::singleShot(800, &window, [&window, file] {
    if (!window.grab().save(file))
      std::fprintf(stderr, "imq-host: cannot save the screenshot %s\n", qPrintable(file));
    QApplication::exit(0);
  });
}

int usageError(const std::exception& e) {
  std::fprintf(stderr, "imq-host: %s\n", e.what());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The command line first: --help and --version need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  host::HostOptions options;
  try {
    options = host::parseHostOptions(arguments);
  } catch (const std::exception& e) {
    return usageError(e);
  }
  if (options.help) {
    std::fputs(qPrintable(host::hostHelpText()), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("imq-host %s\n", IMQ_VERSION);
    return 0;
  }

  // The settings file: a missing one given on the command line is a usage error too.
  host::ServerAddress server;
  QString language;
  try {
    std::unique_ptr<QSettings> settings = host::openSettings(options);
    server = options.server ? *options.server : host::serverFromSettings(*settings);
    language = host::chooseLanguage(options, *settings);
    SetWebAccess(host::accessFromSettings(*settings));
  } catch (const std::exception& e) {
    return usageError(e);
  }

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("imq"));
  QApplication::setApplicationName(QStringLiteral("imq-host"));
  QApplication::setApplicationVersion(QStringLiteral(IMQ_VERSION));
  QApplication::setApplicationDisplayName(QStringLiteral("IMQ"));
  InstalledTranslations translations = host::installHostTranslations(language.toStdString());

  host::ScreenModules modules(host::pluginFolder(options, QApplication::applicationDirPath(),
                                                 QStringLiteral(IMQ_PLUGIN_DIR)));
  for (const QString& code : options.open) {
    if (modules.offers(code)) continue;
    std::fprintf(stderr, "imq-host: --open %s: no screen has that code (there is no %s)\n",
                 qPrintable(code), qPrintable(modules.fileOf(code)));
    return 2;
  }
  SetWebServer(server.host, server.port);

  host::MainWindow window(
      modules, QStringLiteral("%1:%2").arg(QString::fromStdString(server.host)).arg(server.port));
  widgets::QtHostUi hostUi(&window);
  IHostUi* previousUi = setHostUi(&hostUi);
  widgets::QtMessageDialog dialog(&window);
  IMessageDialog* previousDialog = setMessageDialog(&dialog);
  window.show();

  try {
    modules.load(QString::fromLatin1(host::MainWindow::kImportScreen));
  } catch (const std::exception& e) {
    messageDialog().showError(e.what());
  }
  for (const QString& code : options.open)
    QTimer::singleShot(0, &window, [&window, code] { window.openScreen(code); });
  if (!options.screenshot.isEmpty()) scheduleScreenshot(window, options.screenshot);

  int rc = QApplication::exec();

  try {
    modules.unloadAll(window.mdiArea());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imq-host: %s\n", cp1252ToUtf8(e.what()).c_str());
  }
  setMessageDialog(previousDialog);
  setHostUi(previousUi);
  return rc;
}
