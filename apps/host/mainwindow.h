#pragma once
// imq-host's main window: an MDI area for the screens, the menu "Bolsa" and a toolbar with
// the entry that opens the stock-exchange import screen, and in "Bolsa" the entry that shows the
// screen's history of imports. The status bar holds the server's address and the notices the
// screens put there.

#include <QMainWindow>

#include "apps/host/screenmodules.h"

class QAction;
class QMdiArea;

namespace imq::host {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr const char* kImportScreen = "IMQ52800";

  explicit MainWindow(ScreenModules& modules, const QString& serverText);

  QMdiArea* mdiArea() const { return area_; }
  QAction* importAction() const { return importAction_; }
  QAction* historyAction() const { return historyAction_; }

  // Opens the screen of code through its module; a failure is shown as an error dialog.
  bool openScreen(const QString& code);
  // Opens the screen of code and shows its history; false (after an error dialog) when the
  // screen cannot be opened or keeps none.
  bool showHistory(const QString& code);

 protected:
  // Closes the screens first; a screen that refuses (a running import) keeps the host open.
  void closeEvent(QCloseEvent* event) override;

 private:
  ScreenModules& modules_;
  QMdiArea* area_;
  QAction* importAction_;
  QAction* historyAction_;
};

}  // namespace imq::host
