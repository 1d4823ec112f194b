/*
 * Tests the host's UI services through the free functions and the QtHostUi object behind them, and
 * the Qt message box on its own. The fixture installs a host over a real form, and the free
 * functions then act on that form. Showing the animation and answering a modal box both need the
 * event loop, so the tests pump messages or queue a zero timer before the call that blocks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "host/core/hostui.h"
#include "host/widgets/busyindicator.h"
#include "host/widgets/qthostui.h"
#include "host/widgets/qtmessagedialog.h"

using namespace imq;
using namespace imq::widgets;

namespace {

class HostUi : public ::testing::Test {
 protected:
  void SetUp() override {
    form.resize(600, 400);
    form.show();
    previous = setHostUi(&ui);
  }
  void TearDown() override {
    // Both calls go through the installed host, so they come before the previous one is put back;
    // a cursor or animation would otherwise stay on into the next test.
    DeactiveShowAvi();
    SetScreenCursor(TCursor::crDefault);
    setHostUi(previous);
  }
  QList<BusyIndicator*> indicators() { return form.findChildren<BusyIndicator*>(); }

  QWidget form;
  QtHostUi ui{&form};
  IHostUi* previous = nullptr;
};

TEST_F(HostUi, TheHourglassIsTheOverrideCursorAndOneDefaultRestoresIt) {
  SetScreenCursor(TCursor::crHourGlass);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Qt keeps override cursors on a stack: a second hourglass must not push a second entry, or the
  // one default below would leave the wait cursor on.
  SetScreenCursor(TCursor::crHourGlass);
  SetScreenCursor(TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  SetScreenCursor(TCursor::crDefault);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(HostUi, TheAnimationRunsOverTheFormWithoutBlockingAndStops) {
  ActiveShowAvi(nullptr, TShowAvi::saProcessing);  // returns at once
  ProcessMessages();                                // it shows as soon as messages run
  ASSERT_EQ(indicators().size(), 1);
  BusyIndicator* indicator = indicators().first();
  EXPECT_TRUE(indicator->isVisible());
  EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(indicator->caption(), QStringLiteral("Processando..."));
  // The distance is |dx| + |dy|, so 2 allows one pixel of rounding on each axis.
  QPoint offCentre = indicator->geometry().center() - form.rect().center();
  EXPECT_LE(offCentre.manhattanLength(), 2);
  auto* bar = indicator->findChild<QProgressBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 0);  // running, no known end

  ActiveShowAvi(&form, TShowAvi::saSearching);  // a second start replaces the first
  // findChildren also returns a child still waiting for deleteLater(), so a count of 1 shows that
  // the first indicator was deleted at once.
  ASSERT_EQ(indicators().size(), 1);
  EXPECT_EQ(indicators().first()->caption(), QStringLiteral("Pesquisando..."));

  DeactiveShowAvi();
  EXPECT_TRUE(indicators().isEmpty());
  EXPECT_FALSE(ShowAviActive());
}

TEST_F(HostUi, AStartAndStopWithNoMessagesBetweenShowNothing) {
  ActiveShowAvi(nullptr, TShowAvi::saProcessing);
  DeactiveShowAvi();
  ProcessMessages();  // the show that was pending went with the indicator
  EXPECT_TRUE(indicators().isEmpty());
}

TEST_F(HostUi, AStopWithoutAStartDoesNothing) {
  ui.deactiveShowAvi();
  DeactiveShowAvi();
  EXPECT_TRUE(indicators().isEmpty());
  EXPECT_EQ(ui.indicator(), nullptr);
}

TEST_F(HostUi, AnIndicatorWhoseFormIsGoneIsForgotten) {
  auto* other = new QWidget(&form);
  ui.activeShowAvi(other, TShowAvi::saCopying);
  delete other;
  EXPECT_EQ(ui.indicator(), nullptr);
  ui.deactiveShowAvi();
}

TEST_F(HostUi, ProcessMessagesRunsWhatIsWaitingAndMainFormIsTheHostsWindow) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessMessages();
  EXPECT_TRUE(ran);
  EXPECT_EQ(ApplicationMainForm(), &form);
}

// Presses the button of the modal box that comes up next.
void pressLater(QMessageBox::StandardButton which, QString* text = nullptr) {
  // show() blocks in its own event loop, so the click is queued beforehand and fires inside that
  // loop, with the box as the active modal widget. The string behind text must outlive show().
  QTimer::singleShot(0, [which, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    if (text) *text = box->text();
    box->button(which)->click();
  });
}

TEST(QtMessageDialogTest, ButtonsAndResultsFollowTheMessageTable) {
  QtMessageDialog dialog;
  QString text;
  pressLater(QMessageBox::Yes, &text);
  // The text goes in as code page 1252 bytes and must reach the box as Unicode, its trailing space
  // kept.
  EXPECT_EQ(dialog.show("Parar importa\xE7\xE3o? ", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0),
            mrYes);
  EXPECT_EQ(text, QStringLiteral("Parar importação? "));
  pressLater(QMessageBox::No);
  EXPECT_EQ(dialog.show("x", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0), mrNo);
  pressLater(QMessageBox::Ok);
  EXPECT_EQ(dialog.show("x", TMsgDlgType::mtInformation, mbOK, 0), mrOk);
  pressLater(QMessageBox::Ok, &text);
  dialog.showError("Arquivo n\xE3o encontrado");
  EXPECT_EQ(text, QStringLiteral("Arquivo não encontrado"));
}

}  // namespace
