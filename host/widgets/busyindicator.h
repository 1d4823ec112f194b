#pragma once
// The busy animation's indicator: a small frameless panel with a caption and a running bar,
// laid over a form and kept centred on it. It takes no input, so it blocks nothing, and it
// animates whenever the event loop runs (the import lets messages through on every line).
// It is made hidden; whoever makes it shows it.

#include <QFrame>
#include <QPointer>

#include "base/errors.h"

class QLabel;
class QProgressBar;

namespace imq::widgets {

class IMQ_EXPORT BusyIndicator final : public QFrame {
  Q_OBJECT
 public:
  static constexpr const char* kObjectName = "imqBusyIndicator";

  BusyIndicator(QWidget* over, const QString& caption);
  QString caption() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void placeOverParent();
  QLabel* label_;
  QProgressBar* bar_;
};

}  // namespace imq::widgets
