#pragma once
// The message dialog service over QMessageBox: the host installs it at start.

#include <QPointer>
#include <QWidget>

#include "base/messages.h"

namespace imq::widgets {

class IMQ_EXPORT QtMessageDialog final : public IMessageDialog {
 public:
  // Dialogs are modal over the active window, or over parent when none is active.
  explicit QtMessageDialog(QWidget* parent = nullptr) : parent_(parent) {}
  int show(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
           int helpContext) override;
  void showError(std::string_view text) override;

 private:
  QWidget* dialogParent() const;
  QPointer<QWidget> parent_;
};

}  // namespace imq::widgets
