// imq-host: the desktop host. Loads the screen modules from its plugin folder, opens their
// screens in its MDI area, and unloads them at exit.
#include <QApplication>
#include <QDir>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

#include "apps/host/hostoptions.h"
#include "apps/host/hosttranslations.h"
#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "base/codepage.h"
#include "base/messages.h"
#include "base/version.h"
#include "host/core/programtranslations.h"
#include "host/core/settings.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/qtmessagedialog.h"

using namespace imq;

namespace {

void scheduleScreenshot(QWidget& window, const QString& file) {
  // Late enough for the screens opened at start to be laid out and painted.
  QTimer::singleShot(800, &window, [&window, file] {
    if (!window.grab().save(file))
      std::fprintf(stderr, "imq-host: %s\n",
                   QCoreApplication::translate("imq-host", "não foi possível salvar a imagem %1")
                       .arg(file)
                       .toUtf8()
                       .constData());
    QApplication::exit(0);
  });
}

// A wrong command line or settings file: exit status 2. After a command line, where to look.
int usageError(const std::exception& e, bool commandLine) {
  // Our own usage texts are UTF-8; the settings' and the token file's are the module's 1252.
  const bool ours = dynamic_cast<const host::EUsage*>(&e) != nullptr;
  std::fprintf(stderr, "imq-host: %s\n", ours ? e.what() : cp1252ToUtf8(e.what()).c_str());
  if (commandLine)
    std::fprintf(stderr, "%s\n",
                 QCoreApplication::translate("imq-host", "Use imq-host --help para ver as opções.")
                     .toUtf8()
                     .constData());
  return 2;
}

// What the command line and the settings file say, read before any window: --help and
// --version need no display, and a mistake, or a display that is missing, is reported without
// one.
struct StartChoices {
  host::HostOptions options;
  host::ServerAddress server;
  QString language;
};

// Parses the command line and reads the settings in the run's language (installed for the
// time of the call); nullopt with the exit status in exitCode when the program ends here.
std::optional<StartChoices> readStartChoices(int argc, char** argv, int& exitCode) {
  QCoreApplication early(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  const InstalledTranslations translations =
      InstallRunTranslations(LanguageBeforeParsing(arguments));
  StartChoices choices;
  try {
    choices.options = host::parseHostOptions(arguments);
  } catch (const std::exception& e) {
    exitCode = usageError(e, true);
    return std::nullopt;
  }
  if (choices.options.help) {
    std::fputs(host::hostHelpText().toUtf8().constData(), stdout);
    exitCode = 0;
    return std::nullopt;
  }
  if (choices.options.version) {
    std::printf("imq-host %s\n", IMQ_VERSION);
    exitCode = 0;
    return std::nullopt;
  }
  // The settings file: a missing one given on the command line is a usage error too.
  try {
    std::unique_ptr<QSettings> settings = host::openSettings(choices.options);
    choices.server =
        choices.options.server ? *choices.options.server : host::serverFromSettings(*settings);
    choices.language = host::chooseLanguage(choices.options, *settings);
    SetWebAccess(host::accessFromSettings(*settings));
  } catch (const std::exception& e) {
    exitCode = usageError(e, false);
    return std::nullopt;
  }
  // Without a display Qt's platform would end the process (134, in its own words).
  const QString noDisplay = host::missingDisplayText(QProcessEnvironment::systemEnvironment());
  if (!noDisplay.isEmpty()) {
    std::fprintf(stderr, "imq-host: %s\n", noDisplay.toUtf8().constData());
    exitCode = 2;
    return std::nullopt;
  }
  return choices;
}

}  // namespace

int main(int argc, char** argv) {
  int exitCode = 0;
  std::optional<StartChoices> choices = readStartChoices(argc, argv, exitCode);
  if (!choices) return exitCode;
  const host::HostOptions& options = choices->options;
  const host::ServerAddress& server = choices->server;

  QApplication app(argc, argv);
  QApplication::setOrganizationName(QStringLiteral("imq"));
  QApplication::setApplicationName(QStringLiteral("imq-host"));
  QApplication::setApplicationVersion(QStringLiteral(IMQ_VERSION));
  QApplication::setApplicationDisplayName(QStringLiteral("IMQ"));
  InstalledTranslations translations =
      host::installHostTranslations(choices->language.toStdString());

  host::ScreenModules modules(host::pluginFolder(options, QApplication::applicationDirPath(),
                                                 QStringLiteral(IMQ_PLUGIN_DIR)));
  for (const QString& code : options.open) {
    if (modules.offers(code)) continue;
    std::fprintf(stderr, "imq-host: %s\n",
                 QCoreApplication::translate("imq-host",
                                             "--open %1: nenhuma tela tem esse código (não há %2)")
                     .arg(code, modules.fileOf(code))
                     .toUtf8()
                     .constData());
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
