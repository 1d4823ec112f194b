/*
 * Puts up modal QMessageBox dialogs and turns the button the user pressed into the caller's mr
 * result. The message type picks the icon and the title, and the text is converted from code page
 * 1252 bytes. The parent window is looked up afresh for each dialog. Both calls run the box's own
 * event loop, so they return after the user has answered, and other events of the application are
 * handled meanwhile.
 */
#include "host/widgets/qtmessagedialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>

#include "host/widgets/uitext.h"

namespace imq::widgets {

namespace {

QMessageBox::Icon iconOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QMessageBox::Warning;
    case TMsgDlgType::mtError:
      return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
      return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
      return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
      break;
  }
  return QMessageBox::NoIcon;
}

QString titleOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::mtWarning:
      return QCoreApplication::translate("QtMessageDialog", "Aviso");
    case TMsgDlgType::mtError:
      return QCoreApplication::translate("QtMessageDialog", "Erro");
    case TMsgDlgType::mtInformation:
      return QCoreApplication::translate("QtMessageDialog", "Informação");
    case TMsgDlgType::mtConfirmation:
      return QCoreApplication::translate("QtMessageDialog", "Confirmação");
    case TMsgDlgType::mtCustom:
      break;
  }
  return QApplication::applicationDisplayName();
}

}  // namespace

QWidget* QtMessageDialog::dialogParent() const {
  // The window the user is working in comes first, so the dialog doesn't open behind it. parent_
  // is a QPointer and reads as null once that widget is gone.
  QWidget* active = QApplication::activeWindow();
  return active ? active : parent_.data();
}

int QtMessageDialog::show(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                          int /*helpContext*/) {
  QMessageBox box(iconOf(type), titleOf(type), fromCp1252(text), QMessageBox::NoButton,
                  dialogParent());
  struct Pair {
    TMsgDlgBtn flag;
    QMessageBox::StandardButton button;
    int result;
  };
  static const Pair pairs[] = {{mbYes, QMessageBox::Yes, mrYes},
                               {mbNo, QMessageBox::No, mrNo},
                               {mbOK, QMessageBox::Ok, mrOk},
                               {mbCancel, QMessageBox::Cancel, mrCancel}};
  for (const Pair& p : pairs)
    if (buttons & p.flag) box.addButton(p.button);
  // A mask with none of the four flags, 0 for instance, still gets a button to answer with, and
  // pressing it returns mrOk.
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  if ((buttons & mbDefaultNo) && (buttons & mbNo)) box.setDefaultButton(QMessageBox::No);
  int pressed = box.exec();
  // QMessageBox reports a lone button as pressed when the box is closed without a click, so
  // closing an OK-only box ends in this loop with mrOk.
  for (const Pair& p : pairs)
    if (pressed == p.button) return p.result;
  return mrCancel;  // closed from the title bar
}

void QtMessageDialog::showError(std::string_view text) {
  QMessageBox box(QMessageBox::Critical, titleOf(TMsgDlgType::mtError), fromCp1252(text),
                  QMessageBox::Ok, dialogParent());
  box.exec();
}

}  // namespace imq::widgets
