// imq-host: the desktop host. Loads the screen modules from its plugin folder, opens their
// screens in its MDI area, and unloads them at exit.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "apps/host/hostoptions.h"
#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "host/core/codepage.h"
#include "host/core/messages.h"
#include "host/core/settings.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/qtmessagedialog.h"

using namespace imq;

namespace {

host::ServerAddress serverAddress(const host::HostOptions& options) {
  std::unique_ptr<QSettings> settings =
      options.settingsFile.isEmpty()
          ? std::make_unique<QSettings>()
          : std::make_unique<QSettings>(options.settingsFile, QSettings::IniFormat);
  SetWebAccess(host::accessFromSettings(*settings));
  if (options.server) return *options.server;
  return host::serverFromSettings(*settings);
}

void scheduleScreenshot(QWidget& window, const QString& file) {
  // Late enough for the screens opened at start to be laid out and painted.
  QTimer::singleShot(800, &window, [&window, file] {
    if (!window.grab().save(file))
      std::fprintf(stderr, "imq-host: cannot save the screenshot %s\n", qPrintable(file));
    QApplication::exit(0);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("IMQ"));
  QApplication::setApplicationName(QStringLiteral("imq-host"));
  QApplication::setApplicationDisplayName(QStringLiteral("IMQ"));

  host::HostOptions options;
  host::ServerAddress server;
  try {
    options = host::parseHostOptions(QApplication::arguments());
    server = serverAddress(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "imq-host: %s\n", e.what());
    return 2;
  }
  SetWebServer(server.host, server.port);

  host::ScreenModules modules(host::pluginFolder(options, QApplication::applicationDirPath(),
                                                 QStringLiteral(IMQ_PLUGIN_DIR)));
  host::MainWindow window(
      modules, QStringLiteral("%1:%2").arg(QString::fromStdString(server.host)).arg(server.port));
  ui::QtHostUi hostUi(&window);
  IHostUi* previousUi = setHostUi(&hostUi);
  ui::QtMessageDialog dialog(&window);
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
