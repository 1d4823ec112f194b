#include "qthostui.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace imq::ui {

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
}

void QtHostUi::deactiveShowAvi() {
  if (!indicator_) return;
  delete indicator_.data();
  indicator_ = nullptr;
}

void QtHostUi::processMessages() {
  QCoreApplication::processEvents();
}

}  // namespace imq::ui
