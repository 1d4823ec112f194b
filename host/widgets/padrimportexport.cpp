/*
 * Builds the frame of panels and buttons shared by derived screens and hosts it in an MDI
 * sub-window when the main form has an MDI area. The constructor creates and connects the widgets;
 * adoptCreated then places the form and runs FormCreate, and destruction runs FormDestroy only if
 * that stage was reached. Size changes end in layoutFrame, which derives the panel positions from
 * the form's current size. Clicks go through connectHandler, so a handler's exception ends in a
 * dialog.
 */
#include "host/widgets/padrimportexport.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QProgressBar>
#include <algorithm>

#include "base/translate.h"
#include "host/widgets/glyphs.h"
#include "host/widgets/guarded.h"
#include "host/widgets/uitext.h"

namespace imq::widgets {

namespace {

constexpr int kDesignWidth = 382;
constexpr int kDesignHeight = 115;

QFrame* panel(QWidget* parent, const char* name, bool raised) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QString::fromLatin1(name));
  frame->setFrameShape(raised ? QFrame::Panel : QFrame::NoFrame);
  frame->setFrameShadow(QFrame::Raised);
  frame->setLineWidth(1);
  return frame;
}

QLabel* picture(QWidget* parent, const char* name, const QImage& strip) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setPixmap(iconFromGlyph(strip, 2).pixmap(16, 16));
  label->setGeometry(292, 0, 16, 16);
  label->hide();
  return label;
}

}  // namespace

QMdiArea* findMdiArea(QWidget* mainForm) {
  if (!mainForm) return nullptr;
  if (auto* window = qobject_cast<QMainWindow*>(mainForm))
    if (auto* area = qobject_cast<QMdiArea*>(window->centralWidget())) return area;
  return mainForm->findChild<QMdiArea*>();
}

TfrmPadrImportExport::TfrmPadrImportExport() {
  setFont(formFont());
  setWindowIcon(iconFromGlyph(importGlyph(), 2));
  resize(kDesignWidth, kDesignHeight);

  grbDadosRel = new QGroupBox(this);
  grbDadosRel->setObjectName(QStringLiteral("grbDadosRel"));
  Image1 = picture(grbDadosRel, "Image1", importGlyph());
  Image2 = picture(grbDadosRel, "Image2", exportGlyph());
  Image2->move(292, 16);

  panMenu = panel(this, "panMenu", true);
  panBotoes = panel(panMenu, "panBotoes", false);
  panBotoes->setGeometry(1, 17, kMenuWidth - 2, 34);
  sbtImportExport = new TButtonFlat(panBotoes, QStringLiteral("sbtImportExport"));
  sbtImportExport->setGeometry(10, 2, 33, 30);
  sbtImportExport->SetGlyph(importGlyph(), 2);
  panHelp = panel(panMenu, "panHelp", false);
  sbtHelp = new TButtonFlat(panHelp, QStringLiteral("sbtHelp"));
  sbtHelp->setGeometry(10, 1, 33, 21);
  sbtHelp->SetGlyph(helpGlyph(), 2);
  sbtHelp->SetHint(imq::tr("TfrmPadrImportExport", "Ajuda"));

  // A child of the form laid over the menu strip, so that a screen sets only its caption.
  lblCodTela = new QLabel(this);
  lblCodTela->setObjectName(QStringLiteral("lblCodTela"));
  lblCodTela->setAlignment(Qt::AlignCenter);
  lblCodTela->setFont(formFont());

  panProgresso = panel(this, "panProgresso", true);
  pgbProgresso = new QProgressBar(panProgresso);
  pgbProgresso->setObjectName(QStringLiteral("pgbProgresso"));
  pgbProgresso->setRange(0, 100);
  pgbProgresso->setValue(0);
  pgbProgresso->setTextVisible(false);

  // The lambdas call virtual methods at click time, so a derived form's override runs even though
  // the connection is made in the base constructor.
  connectHandler(sbtImportExport, &TButtonFlat::OnClick, this, [this] { sbtImportExportClick(); });
  connectHandler(sbtHelp, &TButtonFlat::OnClick, this, [this] { sbtHelpClick(); });
  layoutFrame();
}

// The derived part is already gone here, so FormDestroy resolves to this class's own version
// unless a derived destructor called destroyForm() earlier.
TfrmPadrImportExport::~TfrmPadrImportExport() {
  destroyForm();
}

void TfrmPadrImportExport::adoptCreated(TfrmPadrImportExport* form, QWidget* mainForm) {
  try {
    form->placeInHost(mainForm);
    // Set before FormCreate runs, so a form whose FormCreate throws still gets its FormDestroy
    // when it is deleted below.
    form->formCreated_ = true;
    form->FormCreate();
  } catch (...) {
    if (QMdiSubWindow* host = form->HostWindow())
      delete host;  // and the form with it
    else
      delete form;
    throw;
  }
}

void TfrmPadrImportExport::placeInHost(QWidget* mainForm) {
  QMdiArea* area = findMdiArea(mainForm);
  if (!area) {
    // Qt::Window keeps the form a top-level window although the main form becomes its parent and
    // owner. With no main form it stays without a parent.
    if (mainForm) setParent(mainForm, Qt::Window);
    return;
  }
  QMdiSubWindow* host = area->addSubWindow(this);
  // Closing the sub-window deletes it and its child form, so a pointer from CreateForm must not be
  // used after that.
  host->setAttribute(Qt::WA_DeleteOnClose);
  SetClientSize(kDesignWidth, kDesignHeight);
  // Designed at 417, 346 of the main form; kept inside the MDI area when that is smaller.
  QSize room = area->viewport()->size() - host->size();
  // An 800 x 500 area with a 390 x 150 sub-window leaves 410 x 350, so the window lands at 410,
  // 346. The inner max keeps the upper bound from dropping below 0, which std::clamp requires.
  host->move(std::clamp(417, 0, std::max(0, room.width())),
             std::clamp(346, 0, std::max(0, room.height())));
}

QMdiSubWindow* TfrmPadrImportExport::HostWindow() const {
  return qobject_cast<QMdiSubWindow*>(parentWidget());
}

QWidget* TfrmPadrImportExport::FrameWindow() {
  if (QMdiSubWindow* host = HostWindow()) return host;
  return this;
}

void TfrmPadrImportExport::SetClientSize(int width, int height) {
  QMdiSubWindow* host = HostWindow();
  if (!host || !host->layout()) {
    resize(width, height);
    layoutFrame();  // a hidden form gets its resize event only when shown
    return;
  }
  // The sub-window's frame is whatever its layout leaves around the form.
  auto relayout = [host] {
    host->layout()->invalidate();
    host->layout()->activate();
  };
  // Brings the form's size up to date before the frame is measured. With a 390 x 145 host around a
  // 382 x 115 form the frame is 8 x 30, so a request for 400 x 200 makes the host 408 x 230. The
  // second pass gives the form its new size before layoutFrame reads it.
  relayout();
  QSize frame = host->size() - size();
  host->resize(QSize(width, height) + frame);
  relayout();
  layoutFrame();
}

void TfrmPadrImportExport::ShowNormal() {
  QWidget* window = FrameWindow();
  window->showNormal();
  if (QMdiSubWindow* host = HostWindow()) {
    if (QMdiArea* area = host->mdiArea()) area->setActiveSubWindow(host);
  } else {
    window->raise();
    window->activateWindow();
  }
}

void TfrmPadrImportExport::SetScreenCode(std::string_view code) {
  lblCodTela->setText(fromCp1252(code));
}

std::string TfrmPadrImportExport::ScreenCode() const {
  return toCp1252(lblCodTela->text());
}

void TfrmPadrImportExport::FormCreate() {
  pgbProgresso->setValue(pgbProgresso->minimum());
}

void TfrmPadrImportExport::FormDestroy() {}

void TfrmPadrImportExport::sbtHelpClick() {
  std::string text = ScreenCode() + " - " + toCp1252(windowTitle());
  messageDialog().show(text, TMsgDlgType::mtInformation, mbOK, 0);
}

void TfrmPadrImportExport::destroyForm() {
  if (!formCreated_ || formDestroyed_) return;
  // Set before the handler runs, so the base destructor's later call does nothing, even if
  // FormDestroy failed. runGuarded keeps such a failure from leaving a destructor.
  formDestroyed_ = true;
  runGuarded([this] { FormDestroy(); });
}

void TfrmPadrImportExport::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutFrame();
}

// At the design size of 382 x 115, top is 76 and left is 327: the data box gets 327 x 76, the menu
// strip 55 x 76, and the help panel starts at 76 - 23 = 53. The max calls stop sizes going
// negative on a very small form.
void TfrmPadrImportExport::layoutFrame() {
  int w = width();
  int h = height();
  int top = std::max(0, h - kProgressHeight);
  int left = std::max(0, w - kMenuWidth);
  grbDadosRel->setGeometry(0, 0, left, top);
  panMenu->setGeometry(left, 0, kMenuWidth, top);
  panHelp->setGeometry(1, std::max(0, top - kHelpHeight), kMenuWidth - 2, kHelpHeight - 1);
  lblCodTela->setGeometry(left + 1, 3, 52, 13);
  // The label and panMenu are overlapping siblings, so the stacking order decides whether the code
  // is visible.
  lblCodTela->raise();
  panProgresso->setGeometry(0, top, w, kProgressHeight);
  pgbProgresso->setGeometry(1, 22, std::max(0, w - 2), 15);
}

}  // namespace imq::widgets
