/*
 * Runs the host's main window inside the test process and works its import screen through the
 * widgets. openScreen() has to succeed first: it sets the screen that text() and import() search
 * by object name, and keeps the previous dialogs for closeScreen() to restore.
 */
#include "tests/e2e/testing/hostscreen.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "host/widgets/buttonflat.h"

namespace imq::e2e {

HostScreen::HostScreen()
    : modules(QStringLiteral(IMQ_PLUGIN_DIR)),
      window(modules, QStringLiteral("127.0.0.1")),
      hostUi(&window) {}

HostScreen::~HostScreen() = default;

::testing::AssertionResult HostScreen::openScreen() {
  previousUi = imq::setHostUi(&hostUi);
  window.show();
  if (!window.openScreen(QStringLiteral("IMQ52800")))
    return ::testing::AssertionFailure() << "the window did not open the screen IMQ52800";
  screen = window.mdiArea()->subWindowList().first()->widget();
  dialog.answer = imq::mrOk;
  return ::testing::AssertionSuccess();
}

void HostScreen::closeScreen() {
  modules.unloadAll(window.mdiArea());
  imq::setHostUi(previousUi);
}

QString HostScreen::text(const char* label) { return find<QLabel>(label)->text(); }

void HostScreen::import(const std::string& path) {
  // Emptied before the click, so what is recorded afterwards belongs to this import alone.
  dialog.errors.clear();
  dialog.shown.clear();
  find<QLineEdit>("edtArquivo")->setText(QString::fromStdString(path));
  find<imq::widgets::TButtonFlat>("sbtImportExport")->Click();
}

}  // namespace imq::e2e
