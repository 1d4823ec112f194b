/*
 * Checks a newly created screen against fixed expectations: the place, parent, state, font and
 * text of its components, the message table, the file filter and the server connection. Tables
 * list the components and captions, and the widgets are looked up by object name, so a name or
 * bound changed in the layout has to change here too. The last part opens the results, fills in
 * long values and measures the texts in Portuguese and in English to see that they fit.
 */
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "base/codepage.h"
#include "base/translate.h"
#include "host/widgets/uitext.h"
#include "screen/tests/screenfixture.h"
#include "serverlink/rdmimpbovespa.h"

using imq::screen::TfrmImportacao;

namespace {

// An empty parent stands for the form itself, and visible is the component's own flag, not whether
// it shows on the screen.
struct Component {
  const char* name;
  const char* parent;
  QRect bounds;
  bool visible;
  bool enabled;
};

// Components the screen places, with their parents and bounds at the designed size.
const Component kComponents[] = {
    {"lblCodTela", "", QRect(328, 3, 52, 13), true, true},
    {"grbDadosRel", "", QRect(0, 0, 327, 76), true, true},
    {"lblArquivo", "grbDadosRel", QRect(6, 18, 87, 13), true, true},
    {"edtArquivo", "grbDadosRel", QRect(99, 15, 197, 21), true, true},
    {"grbResultado", "grbDadosRel", QRect(4, 60, 319, 77), false, true},
    {"lblPeriodo", "grbResultado", QRect(6, 15, 130, 13), true, true},
    {"lblTotimp", "grbResultado", QRect(6, 55, 130, 13), true, true},
    {"lblResPeriodo", "grbResultado", QRect(136, 15, 161, 13), true, true},
    {"lblResTotImp", "grbResultado", QRect(136, 55, 110, 13), true, true},
    {"lblRegAgrup", "grbResultado", QRect(6, 35, 130, 13), true, true},
    {"lblResRegAgrup", "grbResultado", QRect(136, 35, 100, 13), true, true},
    {"btfDetalhes", "grbDadosRel", QRect(234, 40, 89, 21), true, false},
    {"btfParar", "grbDadosRel", QRect(139, 40, 89, 21), true, false},
    {"btpArquivo", "grbDadosRel", QRect(301, 15, 21, 21), true, true},
    {"panMenu", "", QRect(327, 0, 55, 76), true, true},
    {"panProgresso", "", QRect(0, 76, 382, 39), true, true},
    {"lblStatus", "panProgresso", QRect(6, 5, 380, 13), true, true},
};

class Layout : public ScreenTest {};

TEST_F(Layout, EveryComponentByNameWithItsParentBoundsAndStartingState) {
  TfrmImportacao* form = createScreen();
  // The parts fill the form exactly: 327 + 55 = 382 across for the data box and the menu panel, 76
  // + 39 = 115 down with the progress panel below them.
  EXPECT_EQ(form->size(), QSize(382, 115));
  for (const Component& c : kComponents) {
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.name));
    ASSERT_NE(w, nullptr) << c.name;
    QString parent = QString::fromLatin1(c.parent);
    QWidget* expectedParent = parent.isEmpty() ? form : form->findChild<QWidget*>(parent);
    EXPECT_EQ(w->parentWidget(), expectedParent) << c.name;
    EXPECT_EQ(w->geometry(), c.bounds) << c.name;
    // isVisible() would be false for lblPeriodo and the other children of grbResultado, as that
    // box is hidden at the start.
    EXPECT_EQ(w->isVisibleTo(w->parentWidget()), c.visible) << c.name;
    EXPECT_EQ(w->isEnabled(), c.enabled) << c.name;
  }
  EXPECT_EQ(form->panHelp->y(), 53);
  EXPECT_EQ(form->sbtHelp->y(), 1);
  EXPECT_EQ(form->pgbProgresso->y(), 22);
  EXPECT_EQ(form->pgbProgresso->width(), 380);
  EXPECT_EQ(form->Image1->x(), 292);
  EXPECT_EQ(form->Image2->x(), 292);
  // The status line sits above the progress bar in the progress panel.
  EXPECT_LE(form->lblStatus->geometry().bottom(), form->pgbProgresso->y());
}

TEST_F(Layout, AtStartTheResultsAreHiddenTheButtonsDisabledAndThePathEmptyWithTheFocus) {
  TfrmImportacao* form = createScreen();
  EXPECT_FALSE(form->grbResultado->isVisible());
  EXPECT_FALSE(form->btfDetalhes->isEnabled());
  EXPECT_FALSE(form->btfParar->isEnabled());
  EXPECT_TRUE(form->edtArquivo->text().isEmpty());
  // focusWidget() names the child that last asked for the focus, so the check holds even when the
  // window system has not made the window active.
  EXPECT_EQ(form->focusWidget(), form->edtArquivo);
  EXPECT_TRUE(form->lblStatus->text().isEmpty());
  EXPECT_EQ(form->status(), "");
  EXPECT_TRUE(form->lblResPeriodo->text().isEmpty());
  EXPECT_TRUE(form->lblResTotImp->text().isEmpty());
  EXPECT_TRUE(form->lblResRegAgrup->text().isEmpty());
  EXPECT_EQ(form->pgbProgresso->value(), 0);
  // The keyboard goes from the path to its browse button.
  EXPECT_EQ(form->edtArquivo->nextInFocusChain(), form->btpArquivo);
}

TEST_F(Layout, CaptionsAndHints) {
  TfrmImportacao* form = createScreen();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Importação de Dados da Bolsa de Valores"));
  EXPECT_EQ(form->HostWindow()->windowTitle(), form->windowTitle());
  EXPECT_EQ(form->lblCodTela->text(), QStringLiteral("IMQ52800"));
  EXPECT_EQ(form->lblArquivo->text(), QStringLiteral("Arquivo Origem"));
  EXPECT_EQ(form->lblPeriodo->text(), QStringLiteral("Período:"));
  EXPECT_EQ(form->lblTotimp->text(), QStringLiteral("Registros importados:"));
  EXPECT_EQ(form->lblRegAgrup->text(), QStringLiteral("Registros agrupados:"));
  EXPECT_EQ(form->btfDetalhes->Caption(), "Detalhes >>");
  EXPECT_EQ(form->btfParar->Caption(), "Parar");
  EXPECT_EQ(form->btpArquivo->Hint(), "Pesquisar");
  EXPECT_TRUE(form->btpArquivo->ShowHint());
  EXPECT_EQ(form->btpArquivo->Associate(), form->edtArquivo);
  EXPECT_EQ(form->sbtImportExport->Hint(), "Importar");
}

TEST_F(Layout, GlyphsHaveTheStatedSizes) {
  TfrmImportacao* form = createScreen();
  EXPECT_EQ(form->btpArquivo->Glyph().size(), QSize(32, 16));
  EXPECT_EQ(form->btpArquivo->Glyph().depth(), 32);
  EXPECT_EQ(form->btpArquivo->NumGlyphs(), 2);
  EXPECT_EQ(form->sbtImportExport->Glyph().size(), QSize(32, 16));
  EXPECT_EQ(form->sbtImportExport->Glyph().format(), QImage::Format_Indexed8);
  EXPECT_LE(form->sbtImportExport->Glyph().colorCount(), 16);
}

// lblRegAgrup and lblResRegAgrup are built without a bold font of their own; they pass only
// because grbResultado hands its font down. The font of that box must therefore stay bold.
TEST_F(Layout, TheMarkedComponentsCarryTheBoldFont) {
  TfrmImportacao* form = createScreen();
  for (const char* name :
       {"lblArquivo", "grbResultado", "lblPeriodo", "lblTotimp", "lblResPeriodo", "lblResTotImp",
        "lblRegAgrup", "lblResRegAgrup", "btfDetalhes", "btfParar", "lblStatus"}) {
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(w, nullptr) << name;
    EXPECT_TRUE(w->font().bold()) << name;
    EXPECT_EQ(w->font().pixelSize(), 11) << name;
  }
  // This field sits in grbDadosRel and would inherit a bold font set on that box, so bold belongs
  // on the single controls.
  EXPECT_FALSE(form->edtArquivo->font().bold());
}

TEST_F(Layout, TheMessageTableHoldsTheSevenRowsInCodePage1252) {
  TfrmImportacao* form = createScreen();
  // The rows are compared in order and byte for byte, down to the space that ends the last one.
  const std::vector<std::string> expected = {
      "Arq_Err|Caminho do arquivo inv\xE1lido",
      "Arq_Inf|Caminho do arquivo deve ser informado.",
      "Imp_Done|Importa\xE7\xE3o concluida.",
      "Arq_Inv|O arquivo n\xE3o \xE9 v\xE1lido ou n\xE3o possui todos os dados necess\xE1rios.",
      "Importando|Importando dados...",
      "Imp_Canc|Importa\xE7\xE3o finalizada pelo usu\xE1rio.",
      "Parar|Parar importa\xE7\xE3o? ",
  };
  EXPECT_EQ(form->msgPadrao.Messages(), expected);
  // The key is asked for as Arq_INF while the table has Arq_Inf: the lookup must ignore case.
  EXPECT_EQ(form->msgPadrao.Msg("Arq_INF"), "Caminho do arquivo deve ser informado.");
}

// The text files, the one entry.
TEST_F(Layout, TheOpenDialogOffersTextFiles) {
  TfrmImportacao* form = createScreen();
  // The filter pairs a description with a pattern, split by a bar; NameFilters() must give Qt's
  // form, where the pattern is read from the parentheses in the description.
  EXPECT_EQ(form->odgImport.Filter(), "Documentos de Texto (*.txt)|*.txt");
  EXPECT_EQ(form->odgImport.NameFilters(),
            (QStringList{QStringLiteral("Documentos de Texto (*.txt)")}));
}

TEST_F(Layout, TheConnectionAndTheRecordSets) {
  // Set before createScreen, which already tries to connect. The port has no listener, so that
  // attempt must fail.
  imq::SetWebServer("127.0.0.1", closedLoopbackPort());
  TfrmImportacao* form = createScreen();
  EXPECT_EQ(form->netImpBov.ServerName(), "IMQ52800.rdmImpBovespa");
  EXPECT_FALSE(form->netImpBov.ThrowException());
  // The creation tried to connect: host and port came from the host's settings.
  EXPECT_EQ(form->netImpBov.Host(), imq::WebURL());
  EXPECT_EQ(form->netImpBov.Port(), imq::WebPort());
  EXPECT_FALSE(form->netImpBov.Connected());  // nothing listens there; the screen opened anyway
  EXPECT_TRUE(static_cast<bool>(form->recordSets.cdsImportacao.AfterPost));
  EXPECT_TRUE(static_cast<bool>(form->recordSets.cdsImportacao.BeforeDelete));
  EXPECT_FALSE(form->recordSets.cdsImportacao.Active());
  EXPECT_FALSE(form->recordSets.cdsMedia.Active());
  EXPECT_EQ(form->dtsImportacao.DataSet, &form->recordSets.cdsImportacao);
  EXPECT_EQ(form->dtsMedia.DataSet, &form->recordSets.cdsMedia);
}

TEST_F(Layout, EveryConnectTakesTheAddressTheSettingsHoldAtThatMoment) {
  TfrmImportacao* form = createScreen();
  // Set after the screen exists, so the address from its creation is out of date by now. The
  // connect cannot succeed on a closed port, but Host and Port must show the new values all the
  // same.
  int port = closedLoopbackPort();
  imq::SetWebServer("localhost", port);
  form->netImpBov.SetConnected(true);
  EXPECT_EQ(form->netImpBov.Host(), "localhost");
  EXPECT_EQ(form->netImpBov.Port(), port);
}

}  // namespace

namespace {

// Where a text shows: the control that holds it and what must stay clear to its right.
struct Caption {
  const char* control;
  const char* rightNeighbour;  // null: the parent's inner edge
};

const Caption kCaptions[] = {
    {"lblCodTela", nullptr},         {"lblArquivo", "edtArquivo"},
    {"lblPeriodo", "lblResPeriodo"}, {"lblRegAgrup", "lblResRegAgrup"},
    {"lblTotimp", "lblResTotImp"},   {"lblResPeriodo", nullptr},
    {"lblResRegAgrup", nullptr},     {"lblResTotImp", nullptr},
    {"lblStatus", nullptr},          {"btfParar", "btfDetalhes"},
    {"btfDetalhes", nullptr},
};

// The screen's texts in a language ("" for its own Portuguese), with the module's translation
// from the build installed for as long as this lives.
struct InLanguage {
  explicit InLanguage(const char* language) {
    imq::SetUserLanguage(language);
    // The empty language has nothing to install: the texts in the code are the Portuguese ones.
    if (*language) installed.install("libimq52800", {IMQ_PLUGIN_DIR});
  }
  // The language setting outlives this object, so it is set back for the tests that follow. The
  // member installed is destroyed after this body has run, with the language already reset.
  ~InLanguage() { imq::SetUserLanguage({}); }
  imq::InstalledTranslations installed;
};

class CaptionsFit : public ScreenTest, public ::testing::WithParamInterface<const char*> {};

// The layout's font falls back to a face with the metrics it was designed for (Liberation Sans
// stands in for Arial), so every caption fits its control as laid out, with the results open
// and the values a yearly file gives.
TEST_P(CaptionsFit, EveryCaptionFitsItsControlAndRunsIntoNoNeighbour) {
  // Must come before createScreen: buildLayout asks imq::tr once, while it creates the widgets,
  // and a language set later would leave their texts as they are.
  InLanguage language(GetParam());
  if (*GetParam()) {
    // Without this a missing translation would leave the Portuguese texts in place, and the
    // English case would pass without measuring English.
    ASSERT_EQ(language.installed.files().size(), 1u) << "no translation in " IMQ_PLUGIN_DIR;
  }
  TfrmImportacao* form = createScreen();
  form->btfDetalhes->setEnabled(true);
  form->btfDetalhesClick();
  ASSERT_TRUE(form->grbResultado->isVisible());
  form->setPeriodCaption("02/01/2023 a 28/12/2023");
  form->setTotImpCaption("1764352");
  form->setRegAgrupCaption("1235871");
  form->setStatus(form->msgPadrao.Msg("Importando") + "1764352/1900000");
  form->flush();

  // QFontInfo tells the font in real use, not the one asked for. With a substitute of other widths
  // the measurements below would say nothing about the layout.
  const QString family = QFontInfo(imq::widgets::boldFont()).family();
  EXPECT_TRUE(family == QStringLiteral("Liberation Sans") || family == QStringLiteral("Arial") ||
              family.contains(QStringLiteral("MS Sans Serif")))
      << "the layout font resolved to " << family.toStdString();

  for (const Caption& c : kCaptions) {
    SCOPED_TRACE(c.control);
    auto* w = form->findChild<QWidget*>(QString::fromLatin1(c.control));
    ASSERT_NE(w, nullptr);
    QString text;
    int room = w->width();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
    } else {
      auto* button = qobject_cast<imq::widgets::TButtonFlat*>(w);
      ASSERT_NE(button, nullptr);
      text = imq::widgets::fromCp1252(button->Caption());
      room -= 4;  // the frame on both sides
    }
    // An empty text would fit anywhere and prove nothing.
    ASSERT_FALSE(text.isEmpty());
    const int advance = QFontMetrics(w->font()).horizontalAdvance(text);
    EXPECT_LE(advance, room) << text.toStdString();
    // For lblPeriodo the limit is 136, the x of lblResPeriodo. With no neighbour it is the
    // parent's edge, plus 1 because QRect::right() is the last column inside. lblStatus needs this
    // second check: 380 wide from x 6, it ends at 386 in a panel of 382, so its own width would
    // allow a text that runs out of the panel.
    const int right =
        c.rightNeighbour
            ? w->parentWidget()->findChild<QWidget*>(QString::fromLatin1(c.rightNeighbour))->x()
            : w->parentWidget()->contentsRect().right() + 1;
    EXPECT_LE(w->x() + advance, right) << text.toStdString();
  }
}

// A parameter's test name may not be empty, so the language "" is named "own".
INSTANTIATE_TEST_SUITE_P(Languages, CaptionsFit, ::testing::Values("", "en"), [](const auto& info) {
  return std::string(*info.param ? info.param : "own");
});

}  // namespace
