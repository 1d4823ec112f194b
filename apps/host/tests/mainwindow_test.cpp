/*
 * Checks how the host's main window opens screens from plugin modules: from its menu entry, with a
 * module that cannot be loaded, and with one whose screen fails. The fixture first points the
 * server settings at a dead port, so no server is needed, and its dialog records messages for the
 * tests to compare. Each test then builds a Running on the plugin folder it needs, which puts
 * modules, window and host UI together and takes them down again.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTemporaryDir>

#include "apps/host/mainwindow.h"
#include "apps/host/screenmodules.h"
#include "host/core/settings.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/deadserver.h"
#include "host/widgets/tests/recordingdialog.h"

using namespace imq::host;

namespace {

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    pointServerAtDeadPort();
  }
  RecordingDialog dialog;
};

// A host for the length of one test. Members are initialised in the order they are declared, so
// modules must stay before window, and window before hostUi.
struct Running {
  explicit Running(const QString& pluginDir)
      : modules(pluginDir), window(modules, QStringLiteral("127.0.0.1:1")), hostUi(&window) {
    previous = imq::setHostUi(&hostUi);
    window.show();
  }
  // Runs before the members are destroyed, so the screens are unloaded while their window and the
  // host UI still exist.
  ~Running() {
    modules.unloadAll(window.mdiArea());
    imq::setHostUi(previous);
  }
  int screens() const { return static_cast<int>(window.mdiArea()->subWindowList().size()); }
  ScreenModules modules;
  MainWindow window;
  imq::widgets::QtHostUi hostUi;
  imq::IHostUi* previous = nullptr;
};

TEST_F(Host, TheBolsaEntryOpensTheImportScreenThroughTheLoadedModule) {
  Running host(QStringLiteral(IMQ_PLUGIN_DIR));
  QAction* entry = host.window.importAction();
  EXPECT_EQ(entry->text(), QStringLiteral("Importação de Dados da Bolsa de Valores"));
  bool inMenu = false;
  for (QAction* menu : host.window.menuBar()->actions())
    if (menu->text() == QStringLiteral("&Bolsa") && menu->menu()->actions().contains(entry))
      inMenu = true;
  EXPECT_TRUE(inMenu);
  entry->trigger();
  EXPECT_TRUE(host.modules.loaded(QStringLiteral("IMQ52800")));
  ASSERT_EQ(host.screens(), 1);
  // A second trigger must not add another window for the same screen.
  entry->trigger();
  EXPECT_EQ(host.screens(), 1);
  EXPECT_TRUE(dialog.errors.empty());
  QWidget* screen = host.window.mdiArea()->subWindowList().first()->widget();
  EXPECT_EQ(screen->objectName(), QStringLiteral("frmImportacao"));
}

TEST_F(Host, AModuleThatCannotBeLoadedIsNamedWithTheLoadersError) {
  // An empty folder holds no module file, so loading has to fail.
  QTemporaryDir empty;
  Running host(empty.path());
  EXPECT_FALSE(host.window.openScreen(QStringLiteral("IMQ52800")));
  ASSERT_EQ(dialog.errors.size(), 1u);
  const std::string& text = dialog.errors.front();
  EXPECT_NE(text.find(host.modules.fileOf(QStringLiteral("IMQ52800")).toStdString()),
            std::string::npos)
      << text;
  // The system's wording for a missing file, which shows that the loader's own error reaches the
  // user.
  EXPECT_NE(text.find("No such file"), std::string::npos) << text;
  EXPECT_EQ(host.screens(), 0);
}

TEST_F(Host, AScreenFailureIsShownOnceWithItsTextAndTheHostGoesOn) {
  Running host(QStringLiteral(IMQ_FAILING_PLUGIN_DIR));
  host.window.importAction()->trigger();
  // Comparing the whole list proves the failure was reported once. The text is in code page 1252,
  // where \xED is "í".
  EXPECT_EQ(dialog.errors, std::vector<std::string>{"Tela indispon\xEDvel"});
  host.window.importAction()->trigger();
  // One more error, not zero: the failed first attempt leaves the entry working.
  EXPECT_EQ(dialog.errors.size(), 2u);
  EXPECT_TRUE(host.window.isVisible());
}

}  // namespace
