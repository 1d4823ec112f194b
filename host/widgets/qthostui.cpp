#include "host/widgets/qthostui.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

namespace imq::widgets {

namespace {
QString captionOf(TShowAvi kind) {
  switch (kind) {
    case TShowAvi::saProcessing:
      return QStringLiteral("Processando...");
    case TShowAvi::saSearching:
      return QStringLiteral("Pesquisando...");
    case TShowAvi::saCopying:
      return QStringLiteral("Copiando...");
    case TShowAvi::saNone:
      break;
  }
  return QStringLiteral("Aguarde...");
}
}  // namespace

QtHostUi::~QtHostUi() {
  deactiveShowAvi();
  setCursor(TCursor::crDefault);
}

void QtHostUi::setCursor(TCursor cursor) {
  bool hourglass = cursor == TCursor::crHourGlass;
  if (hourglass == overrideCursor_) return;
  overrideCursor_ = hourglass;
  if (hourglass)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void QtHostUi::activeShowAvi(QWidget* form, TShowAvi kind) {
  deactiveShowAvi();
  QWidget* over = form ? form : mainForm_.data();
  if (!over) return;
  indicator_ = new BusyIndicator(over, captionOf(kind));
  // Shown when the event loop next runs: only then can it be painted anyway. A start and stop
  // with no message pump between them (the import's batch sends, a blocking call each) then
  // costs no repaint of the form beneath; the pending show goes with the indicator.
  BusyIndicator* indicator = indicator_;
  QTimer::singleShot(0, indicator, [indicator] {
    indicator->raise();
    indicator->show();
  });
}

void QtHostUi::deactiveShowAvi() {
  if (!indicator_) return;
  delete indicator_.data();
  indicator_ = nullptr;
}

void QtHostUi::processMessages() {
  QCoreApplication::processEvents();
}

}  // namespace imq::widgets
