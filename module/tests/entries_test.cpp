// The module's entries linked into the test, so that the screen's creation can be made to fail.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <stdexcept>

#include "host/core/settings.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/tests/deadserver.h"
#include "module/entries.h"
#include "screen/frmimportacao.h"
#include "screen/modulestate.h"

using imq::screen::TfrmImportacao;

namespace {

// Runs the module's entries inside the test program, with a main window and MDI area in the host's
// role. Each test starts from cleared variables and a call of Initialize(), and ends with its
// screens deleted and Finalize() called.
class Entries : public ::testing::Test {
 protected:
  void SetUp() override {
    pointServerAtDeadPort();
    window.setCentralWidget(area);
    window.resize(1100, 700);
    window.show();
    previous = imq::setHostUi(&hostUi);
    // Linked in, the module's storage lives as long as the test program: start each test as a
    // fresh load would.
    imq::screen::frmImportacao = nullptr;
    imq::screen::boStCriado = imq::screen::boSet = imq::screen::boImport = false;
    imq::screen::boDetAtiv = false;
    imq::screen::inNumReg = 0;
    Initialize();
  }
  void TearDown() override {
    TfrmImportacao::setConstructionHook(nullptr);
    // subWindowList() returns a list by value, so deleting the windows does not disturb the loop.
    // The screens go before Finalize(), as the module's unload entry requires.
    for (QMdiSubWindow* sub : area->subWindowList()) delete sub;
    Finalize();
    imq::setHostUi(previous);
  }
  QMainWindow window;
  // The window takes ownership in setCentralWidget(), so the area is not deleted here.
  QMdiArea* area = new QMdiArea;
  imq::widgets::QtHostUi hostUi{&window};
  imq::IHostUi* previous = nullptr;
};

TEST_F(Entries, AfterLoadingNothingIsCreatedAndEveryFlagIsClear) {
  EXPECT_EQ(imq::screen::frmImportacao, nullptr);
  EXPECT_FALSE(imq::screen::boStCriado);
  EXPECT_FALSE(imq::screen::boDetAtiv);
}

TEST_F(Entries, IniProcTwiceGivesOneScreenAndRestoresAMinimizedOne) {
  IniProc();
  ASSERT_TRUE(imq::screen::boStCriado);
  TfrmImportacao* first = imq::screen::frmImportacao;
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(area->subWindowList().size(), 1);
  QMdiSubWindow* sub = area->subWindowList().first();
  EXPECT_EQ(sub->widget(), first);
  EXPECT_TRUE(sub->isVisible());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the hourglass is off again

  // Minimized first, so that the second IniProc has a window state to restore and not merely a
  // screen to find.
  sub->showMinimized();
  QCoreApplication::processEvents();
  ASSERT_TRUE(sub->isMinimized());
  IniProc();
  QCoreApplication::processEvents();
  EXPECT_EQ(imq::screen::frmImportacao, first);
  EXPECT_EQ(area->subWindowList().size(), 1);
  EXPECT_FALSE(sub->isMinimized());
  EXPECT_EQ(first->size(), QSize(382, 115));
  EXPECT_EQ(area->activeSubWindow(), sub);
}

TEST_F(Entries, AFailingCreationReachesTheCallerAndTheNextIniProcCreatesAfresh) {
  // The hook throws during the screen's construction, before CriaImpBovespa reaches the line that
  // sets boStCriado.
  TfrmImportacao::setConstructionHook([] { throw imq::Exception("no screen today"); });
  try {
    IniProc();
    FAIL() << "no exception";
  } catch (const imq::Exception& e) {
    EXPECT_STREQ(e.what(), "no screen today");
  }
  EXPECT_FALSE(imq::screen::boStCriado);
  EXPECT_EQ(imq::screen::frmImportacao, nullptr);
  EXPECT_TRUE(area->subWindowList().isEmpty());
  // The cursor guard's destructor runs while the exception unwinds, so the hourglass goes off on
  // the failing path too.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  TfrmImportacao::setConstructionHook(nullptr);
  IniProc();
  EXPECT_TRUE(imq::screen::boStCriado);
  ASSERT_NE(imq::screen::frmImportacao, nullptr);
  EXPECT_EQ(area->subWindowList().size(), 1);
}

TEST_F(Entries, ClosingTheScreenLetsTheNextIniProcCreateANewOne) {
  IniProc();
  TfrmImportacao* first = imq::screen::frmImportacao;
  // The button is enabled by hand because no import has run in this test.
  first->btfDetalhes->setEnabled(true);
  first->btfDetalhes->Click();  // open the results box: the flag must go with the screen
  ASSERT_TRUE(imq::screen::boDetAtiv);
  area->subWindowList().first()->close();
  // The state is cleared during close() itself, before the deferred deletion below, so an IniProc
  // in between would not reach for a dying screen.
  EXPECT_EQ(imq::screen::frmImportacao, nullptr);
  EXPECT_FALSE(imq::screen::boStCriado);
  EXPECT_FALSE(imq::screen::boDetAtiv);
  // No event loop is running, so the deferred deletion has to be delivered explicitly before the
  // windows are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(area->subWindowList().isEmpty());

  IniProc();
  ASSERT_NE(imq::screen::frmImportacao, nullptr);
  EXPECT_EQ(area->subWindowList().size(), 1);
  EXPECT_EQ(imq::screen::frmImportacao->ClientHeight(), 115);
}

TEST_F(Entries, TheInitializationRunsOncePerLoad) {
  // A value the initialization would overwrite: if the second Initialize() ran the unit's routine
  // again, the flag would be false afterwards.
  imq::screen::boDetAtiv = true;
  Initialize();  // a second call of the load entry changes nothing
  EXPECT_TRUE(imq::screen::boDetAtiv);
  imq::screen::boDetAtiv = false;
  const PackageInfoTable* table = GetPackageInfoTable();
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->UnitCount, 1);
  EXPECT_NE(table->UnitInfo[table->UnitCount - 1].Init, nullptr);  // its own unit last
}

}  // namespace
