/*
 * Drives the screen's handlers by clicking buttons, setting the path and switching the run state,
 * then checks the widgets, the held state and the module's shared variables. Each test gets a new
 * screen from the fixture; the file dialog and the message dialog give a preset answer and record
 * what they were asked. Status and progress may be held back for a display frame, so tests that
 * need them in the widgets call flush() before the action under test.
 */
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "screen/tests/screenfixture.h"

using imq::screen::TfrmImportacao;

namespace {

class Handlers : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    form = createScreen();
  }
  // The ASSERT ends only this helper when it fails, not the test that called it.
  void openDetails() {
    form->btfDetalhes->setEnabled(true);
    form->btfDetalhes->Click();
    ASSERT_TRUE(imq::screen::boDetAtiv);
  }
  TfrmImportacao* form = nullptr;
};

TEST_F(Handlers, TheDetailsToggleOpensAndClosesTheResults) {
  form->btfDetalhes->setEnabled(true);
  form->btfDetalhes->Click();
  QCoreApplication::processEvents();
  // The form grows by 65, from 115 to 180, and the data box by the same: 76 + 65 = 141, which is
  // also where the progress panel then starts.
  EXPECT_EQ(form->ClientHeight(), 180);
  EXPECT_EQ(form->btfDetalhes->Caption(), "Detalhes <<");
  EXPECT_TRUE(form->grbResultado->isVisible());
  EXPECT_TRUE(imq::screen::boDetAtiv);
  // The data box took the added height, so the results show whole above the progress panel.
  EXPECT_EQ(form->grbDadosRel->height(), 141);
  EXPECT_EQ(form->panProgresso->y(), 141);
  // QRect::bottom() is the last row inside, 60 + 77 - 1 = 136, so the panel ends within the 141.
  EXPECT_LE(form->grbResultado->geometry().bottom(), form->grbDadosRel->height());

  form->btfDetalhes->Click();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->ClientHeight(), 115);
  EXPECT_EQ(form->btfDetalhes->Caption(), "Detalhes >>");
  EXPECT_FALSE(form->grbResultado->isVisible());
  EXPECT_FALSE(imq::screen::boDetAtiv);
  EXPECT_EQ(form->panProgresso->y(), 76);
}

TEST_F(Handlers, AnyOtherCaptionLeavesTheToggleAlone) {
  form->btfDetalhes->SetCaption("Detalhes >> ");
  form->btfDetalhes->Click();
  EXPECT_EQ(form->ClientHeight(), 115);
  EXPECT_FALSE(form->grbResultado->isVisibleTo(form));
  EXPECT_FALSE(imq::screen::boDetAtiv);
}

struct PathChangeCase {
  const char* name;
  bool panelOpen;
  bool detailsEnabled;
};

class PathChange : public Handlers, public ::testing::WithParamInterface<PathChangeCase> {};

TEST_P(PathChange, ResetsWhatThePreviousRunShowed) {
  if (GetParam().panelOpen) openDetails();
  // After openDetails, which enables the button: the case's own value has to be the last one set.
  form->btfDetalhes->setEnabled(GetParam().detailsEnabled);
  // The literal is split because a hex escape takes every hex digit that follows: \xEDda would be
  // read as one number.
  form->setStatus(
      "Importa\xE7\xE3o conclu\xED"
      "da.");
  // The maximum goes first, as a position is cut to the range 0 to max_ when it is set.
  form->setProgressMax(10);
  form->setProgressPosition(10);
  form->flush();

  form->edtArquivo->setText(QStringLiteral("/tmp/other.txt"));
  QCoreApplication::processEvents();

  EXPECT_EQ(form->ClientHeight(), 115);  // closed again, or never opened
  EXPECT_FALSE(form->grbResultado->isVisible());
  EXPECT_EQ(form->btfDetalhes->Caption(), "Detalhes >>");
  EXPECT_FALSE(imq::screen::boDetAtiv);
  EXPECT_TRUE(form->lblStatus->text().isEmpty());
  EXPECT_FALSE(form->btfDetalhes->isEnabled());
  EXPECT_EQ(form->pgbProgresso->value(), 0);
  // The held position is checked besides the bar, since a 10 left there could come back with a
  // later flush.
  EXPECT_EQ(form->progressPosition(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PathChange,
    ::testing::Values(PathChangeCase{"PanelOpen", true, true},
                      PathChangeCase{"PanelClosed", false, true},
                      // After a failed run the box may be open with its button disabled.
                      PathChangeCase{"PanelOpenButtonDisabled", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handlers, ACancelledBrowseLeavesEverything) {
  form->edtArquivo->setText(QStringLiteral("/tmp/a.txt"));
  form->setStatus("x");
  form->flush();
  form->btfDetalhes->setEnabled(true);
  // An empty answer is a cancelled dialog; the count of runs then shows that the dialog did open.
  files.answer.reset();
  form->btpArquivo->Click();
  EXPECT_EQ(files.runs, 1);
  EXPECT_EQ(form->edtArquivo->text(), QStringLiteral("/tmp/a.txt"));
  EXPECT_EQ(form->lblStatus->text(), QStringLiteral("x"));
  EXPECT_TRUE(form->btfDetalhes->isEnabled());
}

TEST_F(Handlers, AChosenFileBecomesThePathAndResetsTheScreen) {
  form->btfDetalhes->setEnabled(true);
  form->setStatus("x");
  form->flush();
  files.answer = QStringLiteral("/dados/cota\u00E7\u00F5es 2003.txt");
  form->btpArquivo->Click();
  EXPECT_EQ(files.offered, (QStringList{QStringLiteral("Documentos de Texto (*.txt)")}));
  EXPECT_EQ(form->edtArquivo->text(), QStringLiteral("/dados/cota\u00E7\u00F5es 2003.txt"));
  EXPECT_EQ(form->pathText(),
            "/dados/cota\xE7\xF5"
            "es 2003.txt");
  EXPECT_TRUE(form->lblStatus->text().isEmpty());
  EXPECT_FALSE(form->btfDetalhes->isEnabled());
}

struct StopCase {
  const char* name;
  int answer;
  bool stops;
};

class Stop : public Handlers, public ::testing::WithParamInterface<StopCase> {};

TEST_P(Stop, AsksAndStopsOnlyOnYes) {
  // Puts the screen in the state of a run; the Stop button is disabled until this.
  form->CompState(false);
  form->setStatus("Importando dados...15/2000");
  form->flush();
  dialog.answer = GetParam().answer;

  form->btfParar->Click();

  ASSERT_EQ(dialog.shown, std::vector<std::string>{"Parar importa\xE7\xE3o? "});
  EXPECT_EQ(dialog.lastType, imq::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialog.lastButtons, imq::mbYes | imq::mbNo);
  EXPECT_EQ(dialog.lastHelpContext, 0);
  EXPECT_EQ(form->importEngine().stopRequested(), GetParam().stops);
  // There is no flush after the click, so a confirmed stop must have reached the label and not
  // just the held text.
  EXPECT_EQ(form->lblStatus->text().isEmpty(), GetParam().stops);
  EXPECT_EQ(form->status().empty(), GetParam().stops);
}

// A dialog dismissed with neither button counts as No.
INSTANTIATE_TEST_SUITE_P(Answers, Stop,
                         ::testing::Values(StopCase{"Yes", imq::mrYes, true},
                                           StopCase{"No", imq::mrNo, false},
                                           StopCase{"Closed", imq::mrCancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Handlers, CompStateSwitchesTheControlsOfARun) {
  struct Row {
    QWidget* w;
    bool enabledWhileRunning;
  };
  const Row rows[] = {
      {form->btpArquivo, false}, {form->btfDetalhes, false}, {form->btfParar, true},
      {form->edtArquivo, false}, {form->lblArquivo, false},  {form->sbtImportExport, false},
      {form->sbtHelp, false},    {form->panBotoes, false},
  };
  form->CompState(false);
  EXPECT_TRUE(form->Running());
  for (const Row& r : rows)
    EXPECT_EQ(r.w->isEnabled(), r.enabledWhileRunning) << r.w->objectName().toStdString();
  // CompState(true) enables btfDetalhes whatever the last run gave, so running(false) and
  // waiting(false) have to set that button again after calling it.
  form->CompState(true);
  EXPECT_FALSE(form->Running());
  for (const Row& r : rows)
    EXPECT_EQ(r.w->isEnabled(), !r.enabledWhileRunning) << r.w->objectName().toStdString();
}

TEST_F(Handlers, TheScreenCannotBeClosedWhileARunIsGoingOn) {
  form->CompState(false);
  form->HostWindow()->close();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->HostWindow()->isVisible());
  form->CompState(true);
}

TEST_F(Handlers, AFailingImportIsShownOnceAndTheScreenGoesOn) {
  form->sbtImportExport->Click();  // no path given
  EXPECT_EQ(dialog.errors, std::vector<std::string>{"Caminho do arquivo deve ser informado."});
  EXPECT_TRUE(form->lblStatus->text().isEmpty());
  EXPECT_FALSE(form->Running());
  EXPECT_TRUE(form->edtArquivo->isEnabled());
  // And the next command runs again.
  form->edtArquivo->setText(QStringLiteral("/no/such/file.txt"));
  form->sbtImportExport->Click();
  // The list still holds the first message, hence the size of 2. The new text is the Arq_Err
  // message followed by the cause.
  EXPECT_EQ(dialog.errors.size(), 2u);
  EXPECT_EQ(dialog.errors.back(), "Caminho do arquivo inv\xE1lido: arquivo ou pasta inexistente");
}

}  // namespace
