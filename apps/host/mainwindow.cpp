/*
 * Builds the host's MDI window and passes what the user picks in its menus and toolbar on to the
 * screen modules. Opening a screen runs inside runGuarded, whose result tells whether it
 * succeeded. The window holds only a reference to the modules, so they must outlive it, and it
 * finds an open screen by searching the MDI area. Closing the window closes the screens first and
 * is called off if one stays visible.
 */
#include "apps/host/mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "host/widgets/glyphs.h"
#include "host/widgets/guarded.h"
#include "host/widgets/padrimportexport.h"

namespace imq::host {

MainWindow::MainWindow(ScreenModules& modules, const QString& serverText) : modules_(modules) {
  setObjectName(QStringLiteral("frmPrincipal"));
  setWindowTitle(QStringLiteral("IMQ"));
  setWindowIcon(widgets::iconFromGlyph(widgets::importGlyph(), 2));
  area_ = new QMdiArea(this);
  area_->setObjectName(QStringLiteral("mdiArea"));
  area_->setBackground(QColor(0x80, 0x80, 0x80));
  setCentralWidget(area_);

  importAction_ = new QAction(
      widgets::iconFromGlyph(widgets::importGlyph(), 2),
      QCoreApplication::translate("MainWindow", "Importação de Dados da Bolsa de Valores"), this);
  importAction_->setObjectName(QStringLiteral("actImpBovespa"));
  importAction_->setStatusTip(QCoreApplication::translate("MainWindow", "Abre a tela IMQ52800"));
  connect(importAction_, &QAction::triggered, this,
          [this] { openScreen(QString::fromLatin1(kImportScreen)); });

  historyAction_ =
      new QAction(QCoreApplication::translate("MainWindow", "Histórico de importações"), this);
  historyAction_->setObjectName(QStringLiteral("actHistorico"));
  historyAction_->setStatusTip(QCoreApplication::translate(
      "MainWindow", "Mostra as importações recentes da base, pela tela IMQ52800"));
  connect(historyAction_, &QAction::triggered, this,
          [this] { showHistory(QString::fromLatin1(kImportScreen)); });

  auto* quit = new QAction(QCoreApplication::translate("MainWindow", "Sair"), this);
  quit->setShortcut(QKeySequence::Quit);
  // Goes through close(), so that closeEvent can still refuse while a screen has to stay open.
  connect(quit, &QAction::triggered, this, &QWidget::close);

  QMenu* file = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Arquivo"));
  file->addAction(quit);
  QMenu* bolsa = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Bolsa"));
  bolsa->setObjectName(QStringLiteral("mnuBolsa"));
  bolsa->addAction(importAction_);
  bolsa->addAction(historyAction_);
  QMenu* windows = menuBar()->addMenu(QCoreApplication::translate("MainWindow", "&Janelas"));
  windows->addAction(QCoreApplication::translate("MainWindow", "Cascata"), area_,
                     &QMdiArea::cascadeSubWindows);
  windows->addAction(QCoreApplication::translate("MainWindow", "Lado a lado"), area_,
                     &QMdiArea::tileSubWindows);

  QToolBar* tools = addToolBar(QCoreApplication::translate("MainWindow", "Bolsa"));
  tools->setObjectName(QStringLiteral("tlbBolsa"));
  tools->setIconSize(QSize(16, 16));
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tools->addAction(importAction_);

  statusBar()->addPermanentWidget(
      new QLabel(QCoreApplication::translate("MainWindow", "Servidor: %1").arg(serverText)));
  resize(1024, 700);
}

bool MainWindow::openScreen(const QString& code) {
  return widgets::runGuarded([&] { modules_.open(code); });
}

// Two results are needed: ran is false when opening or showing threw, and shown stays false when
// no window matches or the screen has no history to show. The code must be spelled as ScreenCode()
// gives it, because this comparison is exact, whereas modules_.open accepts either case.
bool MainWindow::showHistory(const QString& code) {
  bool shown = false;
  const bool ran = widgets::runGuarded([&] {
    modules_.open(code);
    for (QMdiSubWindow* sub : area_->subWindowList()) {
      // The cast gives null for a window that holds another kind of widget, and the search goes
      // on.
      auto* form = qobject_cast<widgets::TfrmPadrImportExport*>(sub->widget());
      if (form && QString::fromStdString(form->ScreenCode()) == code) {
        shown = form->ShowHistory();
        return;
      }
    }
  });
  return ran && shown;
}

// closeAllSubWindows reports nothing, so a refusal is read from what is left. Screens that agreed
// are already closed even when the host then stays open.
void MainWindow::closeEvent(QCloseEvent* event) {
  area_->closeAllSubWindows();
  for (QMdiSubWindow* sub : area_->subWindowList()) {
    // Visibility is tested, not an empty list, since a closed window can remain listed until it is
    // deleted.
    if (sub->isVisible()) {  // it refused to close
      event->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(event);
}

}  // namespace imq::host
