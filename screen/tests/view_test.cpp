/*
 * Checks that the screen's status text, progress and captions read back at once what was set,
 * while the label and bar may lag until flush() or a timed refresh. Each test gets a fresh form
 * from the fixture, drives its setters, then compares the getters with the widgets themselves.
 */
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "screen/tests/screenfixture.h"

using imq::screen::TfrmImportacao;

namespace {

class View : public ScreenTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first: createScreen() needs its window, MDI area and host services.
    ScreenTest::SetUp();
    form = createScreen();
  }
  TfrmImportacao* form = nullptr;
};

TEST_F(View, TheRunReadsBackExactlyWhatItWroteAndFlushMakesTheWidgetsExact) {
  form->setProgressMax(2000);
  // Runs past the maximum on purpose: at i = 5000 the position stays at 2000, but the status text
  // is kept as written.
  for (int i = 1; i <= 5000; ++i) {
    form->setStatus("Importando dados..." + std::to_string(i) + "/2000");
    form->setProgressPosition(i);
  }
  EXPECT_EQ(form->status(), "Importando dados...5000/2000");
  EXPECT_EQ(form->progressPosition(), 2000);  // the range bounds the position
  EXPECT_EQ(form->progressMax(), 2000);
  form->flush();
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Importando dados...5000/2000"));
  EXPECT_EQ(form->pgbProgresso->value(), 2000);
  EXPECT_EQ(form->pgbProgresso->maximum(), 2000);
}

TEST_F(View, WhatIsHeldBackIsWrittenWithinAFrameWithoutAFlush) {
  form->setProgressMax(10);
  for (int i = 0; i < 100; ++i) form->setStatus("line " + std::to_string(i));
  form->setProgressPosition(7);
  // qWait runs the event loop, so the pending refresh can fire; three frame lengths leave it some
  // slack.
  QTest::qWait(3 * static_cast<int>(imq::screen::DisplayRate::kFrameMs));
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("line 99"));
  EXPECT_EQ(form->pgbProgresso->value(), 7);
}

TEST_F(View, AnEmptyRangeShowsAnEmptyBarNotABusyOne) {
  form->setProgressMax(0);
  form->setProgressPosition(5);
  form->flush();
  EXPECT_EQ(form->progressPosition(), 0);
  // A QProgressBar whose minimum and maximum are both 0 draws the busy animation, so the widget's
  // range must stay non-empty.
  EXPECT_GT(form->pgbProgresso->maximum(), form->pgbProgresso->minimum());
  EXPECT_EQ(form->pgbProgresso->value(), 0);
}

TEST_F(View, TextsCrossTheWidgetsInCodePage1252) {
  form->setPeriodCaption("30/12/2003 a ");
  EXPECT_EQ(form->periodCaption(), "30/12/2003 a ");
  form->setStatus("Importa\xE7\xE3o finalizada pelo usu\xE1rio.");
  form->flush();
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("Importação finalizada pelo usuário."));
  form->setTotImpCaption("479");
  form->setRegAgrupCaption("72");
  EXPECT_EQ(form->lblResTotImp->text(), QStringLiteral("479"));
  EXPECT_EQ(form->lblResRegAgrup->text(), QStringLiteral("72"));
  form->setDetailsEnabled(true);
  EXPECT_TRUE(form->btfDetalhes->isEnabled());
}

}  // namespace
