#pragma once
// imq-host's main window: an MDI area for the screens, the menu "Bolsa" and a toolbar with
// the entry that opens the stock-exchange import screen.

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

  // Opens the screen of code through its module; a failure is shown as an error dialog.
  bool openScreen(const QString& code);

 protected:
  // Closes the screens first; a screen that refuses (a running import) keeps the host open.
  void closeEvent(QCloseEvent* event) override;

 private:
  ScreenModules& modules_;
  QMdiArea* area_;
  QAction* importAction_;
};

}  // namespace imq::host
