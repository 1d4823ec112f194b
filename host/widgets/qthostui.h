#pragma once
// The host's screen cursor, busy animation and message pump over Qt; the host application
// installs one with imq::setHostUi at start.

#include <QPointer>

#include "host/core/hostui.h"
#include "host/widgets/busyindicator.h"

class QMainWindow;

namespace imq::widgets {

class IMQ_EXPORT QtHostUi final : public IHostUi {
 public:
  explicit QtHostUi(QWidget* mainForm) : mainForm_(mainForm) {}
  ~QtHostUi() override;

  // The hourglass is the application's override cursor; setting it twice needs one restore.
  void setCursor(TCursor cursor) override;
  // Lays the indicator over form (the main form when form is null) and returns at once; it
  // shows from the next message pump on.
  void activeShowAvi(QWidget* form, TShowAvi kind) override;
  void deactiveShowAvi() override;
  void processMessages() override;
  QWidget* mainForm() override { return mainForm_; }

  // The running indicator (shown from the next message pump on), or null.
  BusyIndicator* indicator() const { return indicator_; }

 private:
  QPointer<QWidget> mainForm_;
  QPointer<BusyIndicator> indicator_;
  bool overrideCursor_ = false;
};

}  // namespace imq::widgets
