// The whole product on one machine: a real imq-server, imq-host's window with the module
// loaded from the plugin folder, and the import screen driven through its widgets.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "buttonflat.h"
#include "mainwindow.h"
#include "qthostui.h"
#include "recordingdialog.h"
#include "screenmodules.h"
#include "serverprocess.h"
#include "settings.h"

using namespace imq::host;

namespace {

// Gives each test a fresh store, a server process on it and a host window with the import screen
// open. The server runs as its own process, while window, module and screen live in the test's
// process, where their widgets can be reached.
class ImportThroughTheHost : public ::testing::Test {
 protected:
  // The order follows what each step needs: the server is started with the store's arguments, its
  // port is known once it exists, and the settings and the host UI are in place before the screen
  // opens. A failed ASSERT skips the test body, but TearDown still runs.
  void SetUp() override {
    store = imq::testing::makeTestStore(imq::testing::TestStore::Kind::SQLite);
    server = std::make_unique<imq::testing::ServerProcess>(store.arguments());
    imq::SetWebServer("127.0.0.1", server->port());
    previousUi = imq::setHostUi(&hostUi);
    window.show();
    ASSERT_TRUE(window.openScreen(QStringLiteral("IMQ52800")));
    screen = window.mdiArea()->subWindowList().first()->widget();
  }
  // Undoes SetUp backwards: the screens go while the window and host UI still exist, and the
  // server ends before the store it works on is dropped.
  void TearDown() override {
    modules.unloadAll(window.mdiArea());
    imq::setHostUi(previousUi);
    server.reset();
    imq::testing::dropTestStore(store);
  }
  // Looks in the open screen by object name and widget type together; a name that exists with
  // another type counts as not found, and the failure carries the name.
  template <typename T>
  T* find(const char* name) {
    T* w = screen->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QString text(const char* label) { return find<QLabel>(label)->text(); }

  imq::testing::TestStore store;
  std::unique_ptr<imq::testing::ServerProcess> server;
  RecordingDialog dialog;
  // The order of these members matters: the window is built on the modules and the host UI on the
  // window, and they are destroyed in reverse.
  ScreenModules modules{QStringLiteral(IMQ_PLUGIN_DIR)};
  MainWindow window{modules, QStringLiteral("127.0.0.1")};
  imq::ui::QtHostUi hostUi{&window};
  imq::IHostUi* previousUi = nullptr;
  QWidget* screen = nullptr;
};

TEST_F(ImportThroughTheHost, ACompletedImportShowsItsResults) {
  // Set before the click, because the closing message is answered while Click() is still running.
  // Click() returns when the run is over, so the checks can follow directly.
  dialog.answer = imq::mrOk;
  find<QLineEdit>("edtArquivo")->setText(QStringLiteral(IMQ_SAMPLE_FILE));
  find<imq::ui::TButtonFlat>("sbtImportExport")->Click();

  // The text after << is evaluated on failure alone, so front() is not called on an empty list.
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Importa\xE7\xE3o concluida."});
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Importação concluida."));
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
  EXPECT_EQ(text("lblResRegAgrup"), QStringLiteral("72"));
  EXPECT_EQ(text("lblResPeriodo"), QStringLiteral("12/02/2003 a 12/02/2003"));
  auto* bar = find<QProgressBar>("pgbProgresso");
  // 551 is the sum of the two totals above, 479 + 72, and a completed run ends with the bar full.
  EXPECT_EQ(bar->maximum(), 551);
  EXPECT_EQ(bar->value(), 551);
  // The screen is ready for another run: Parar is off again, and the import button and file field
  // are back on.
  EXPECT_TRUE(find<imq::ui::TButtonFlat>("btfDetalhes")->isEnabled());
  EXPECT_FALSE(find<imq::ui::TButtonFlat>("btfParar")->isEnabled());
  EXPECT_TRUE(find<imq::ui::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());
}

TEST_F(ImportThroughTheHost, StopConfirmedDuringTheRunEndsItAsStopped) {
  // The answer that confirms the stop question.
  dialog.answer = imq::mrYes;
  auto* stop = find<imq::ui::TButtonFlat>("btfParar");
  auto* import = find<imq::ui::TButtonFlat>("sbtImportExport");
  // Starts as false, so the check below also fails if the timer never fires during the run.
  bool importWasDisabled = false;
  // Runs inside the run's first message pump, as the user's click would.
  QTimer::singleShot(0, stop, [&] {
    importWasDisabled = !import->isEnabled();
    // Qt ignores mouse events on a disabled widget, so this click must have no effect.
    QTest::mouseClick(import, Qt::LeftButton);  // cannot start a second run
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  find<QLineEdit>("edtArquivo")->setText(QStringLiteral(IMQ_SAMPLE_FILE));
  import->Click();

  EXPECT_TRUE(importWasDisabled);
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  // The list is compared whole: one question and nothing else, so a second run or a completion
  // message would show up here.
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Parar importa\xE7\xE3o? "});  // no "done"
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Importação finalizada pelo usuário."));
  auto* bar = find<QProgressBar>("pgbProgresso");
  EXPECT_EQ(bar->value(), bar->maximum());
  // The complete file gives 479, so a total of 1 shows the run really ended early.
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("1"));  // the line in hand was finished
  EXPECT_TRUE(import->isEnabled());
}

}  // namespace
