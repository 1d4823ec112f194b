// The import screen's layout: bounds in pixels relative to the parent, designed at 96 dpi.
#include "screen/frmimportacao.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "base/translate.h"
#include "host/widgets/glyphs.h"
#include "host/widgets/guarded.h"
#include "host/widgets/uitext.h"

namespace imq::screen {

namespace {

// Captions are 1252 texts in the user's language (imq::tr, context "TfrmImportacao").
QLabel* label(QWidget* parent, const char* name, const QRect& bounds, const std::string& caption,
              bool bold) {
  // The parent owns the label through Qt. A caption of {} makes an empty label, to be filled later
  // through setters such as setPeriodCaption.
  auto* l = new QLabel(widgets::fromCp1252(caption), parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(bounds);
  l->setWordWrap(false);
  l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // With bold false no font is set, which does not mean plain text: Qt then hands down the
  // parent's font. The two labels of grbResultado made with false still show bold that way.
  if (bold) l->setFont(widgets::boldFont());
  return l;
}

widgets::TButtonFlat* flatButton(QWidget* parent, const char* name, const QRect& bounds,
                                 const std::string& caption) {
  auto* b = new widgets::TButtonFlat(parent, QString::fromLatin1(name));
  b->setGeometry(bounds);
  b->SetCaption(caption);
  b->SetFlat(true);
  b->setFont(widgets::boldFont());
  // Both buttons made here wait for a state: Stop needs a run, and the details need a run's
  // results.
  b->setEnabled(false);
  return b;
}

}  // namespace

// Needs grbDadosRel, panProgresso, sbtImportExport and sbtHelp to exist, as they are used here and
// not created. Within it a parent comes before its children, and edtArquivo before the button that
// is associated with it.
void TfrmImportacao::buildLayout() {
  setObjectName(QStringLiteral("frmImportacao"));
  SetCaption(
      widgets::fromCp1252(imq::tr("TfrmImportacao", "Importação de Dados da Bolsa de Valores")));
  SetScreenCode("IMQ52800");

  lblArquivo = label(grbDadosRel, "lblArquivo", QRect(6, 18, 87, 13),
                     imq::tr("TfrmImportacao", "Arquivo Origem"), true);
  edtArquivo = new QLineEdit(grbDadosRel);
  edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
  edtArquivo->setGeometry(99, 15, 197, 21);

  grbResultado = new QGroupBox(grbDadosRel);
  grbResultado->setObjectName(QStringLiteral("grbResultado"));
  // Ends at 60 + 77 = 137, below the 76 pixels the data box has at first, so opening the results
  // must also make that box taller.
  grbResultado->setGeometry(4, 60, 319, 77);
  grbResultado->setFont(widgets::boldFont());  // its labels take it from here
  grbResultado->hide();
  lblPeriodo = label(grbResultado, "lblPeriodo", QRect(6, 15, 130, 13),
                     imq::tr("TfrmImportacao", "Período:"), true);
  lblTotimp = label(grbResultado, "lblTotimp", QRect(6, 55, 130, 13),
                    imq::tr("TfrmImportacao", "Registros importados:"), true);
  lblResPeriodo = label(grbResultado, "lblResPeriodo", QRect(136, 15, 161, 13), {}, true);
  lblResTotImp = label(grbResultado, "lblResTotImp", QRect(136, 55, 110, 13), {}, true);
  lblRegAgrup = label(grbResultado, "lblRegAgrup", QRect(6, 35, 130, 13),
                      imq::tr("TfrmImportacao", "Registros agrupados:"), false);
  lblResRegAgrup = label(grbResultado, "lblResRegAgrup", QRect(136, 35, 100, 13), {}, false);

  btfDetalhes = flatButton(grbDadosRel, "btfDetalhes", QRect(234, 40, 89, 21),
                           imq::tr("TfrmImportacao", "Detalhes >>"));
  btfParar = flatButton(grbDadosRel, "btfParar", QRect(139, 40, 89, 21),
                        imq::tr("TfrmImportacao", "Parar"));

  btpArquivo = new widgets::TBtnPesquisa(grbDadosRel, QStringLiteral("btpArquivo"));
  btpArquivo->setGeometry(301, 15, 21, 21);
  btpArquivo->SetHint(imq::tr("TfrmImportacao", "Pesquisar"));
  btpArquivo->SetShowHint(true);
  btpArquivo->SetGlyph(widgets::searchGlyph(), 2);
  btpArquivo->SetAssociate(edtArquivo);

  sbtImportExport->SetHint(imq::tr("TfrmImportacao", "Importar"));
  sbtImportExport->SetGlyph(widgets::importGlyph(), 2);

  lblStatus = label(panProgresso, "lblStatus", QRect(6, 5, 380, 13), {}, true);

  // Keyboard order: the path first, then the buttons in reading order.
  QWidget::setTabOrder(edtArquivo, btpArquivo);
  // Each call moves its second widget to just after its first, so the pairs must follow one
  // another from the front of the chain to its end.
  QWidget::setTabOrder(btpArquivo, btfParar);
  QWidget::setTabOrder(btfParar, btfDetalhes);
  QWidget::setTabOrder(btfDetalhes, sbtImportExport);
  QWidget::setTabOrder(sbtImportExport, sbtHelp);
  edtArquivo->setFocus();
}

// Call after buildLayout, since the widget pointers are read here. textChanged, unlike textEdited,
// also fires when code calls setText, so a path set by the browse button resets the screen just as
// typing does. Setting the text the field already holds fires nothing; running(true) does not rely
// on the signal and calls edtArquivoChange itself.
void TfrmImportacao::bindEvents() {
  widgets::connectHandler(edtArquivo, &QLineEdit::textChanged, this,
                          [this] { edtArquivoChange(); });
  widgets::connectHandler(btpArquivo, &widgets::TButtonFlat::OnClick, this,
                          [this] { btpArquivoClick(); });
  widgets::connectHandler(btfDetalhes, &widgets::TButtonFlat::OnClick, this,
                          [this] { btfDetalhesClick(); });
  widgets::connectHandler(btfParar, &widgets::TButtonFlat::OnClick, this,
                          [this] { btfPararClick(); });
}

}  // namespace imq::screen
