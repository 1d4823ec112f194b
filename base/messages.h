#pragma once
// The message table component: rows of "key|text" (texts in code page 1252), looked up by
// key without regard to letter case, and the modal dialog that shows one of them.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/errors.h"

namespace imq {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button set flags, combinable.
enum TMsgDlgBtn : int { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
// Added to a set with No: No is the default button (a question whose safe answer is No).
inline constexpr int mbDefaultNo = 16;
using TMsgDlgButtons = int;

// Modal results, as the platform numbers them.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// What shows a modal message. The host installs a Qt dialog; tests install their own answers.
class IMessageDialog {
 public:
  virtual ~IMessageDialog() = default;
  // text is code page 1252; returns the modal result of the button pressed.
  virtual int show(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
                   int helpContext) = 0;
  // An error report (MensErro, the host's exception handler).
  virtual void showError(std::string_view text) = 0;
};

// The dialog service in force; never null (a default one that answers mrNone and shows
// nothing is installed until the host sets its own).
IMQ_EXPORT IMessageDialog& messageDialog();
// Installs a dialog service and returns the previous one. Does not take ownership.
IMQ_EXPORT IMessageDialog* setMessageDialog(IMessageDialog* dialog);

class IMQ_EXPORT TMessages {
 public:
  TMessages() = default;
  // Rows as "key|text"; a row without '|' is a key with an empty text.
  void SetMessages(const std::vector<std::string>& rows);
  const std::vector<std::string>& Messages() const { return rows_; }

  // The text of the row whose key matches without regard to case. A key without a row
  // yields the key itself, so a missing row is visible instead of silent.
  std::string Msg(std::string_view key) const;

  // Shows Msg(key) modally; returns the modal result.
  int ShowMsg(std::string_view key, TMsgDlgType type, TMsgDlgButtons buttons,
              int helpContext) const;

 private:
  std::vector<std::string> rows_;
  std::unordered_map<std::string, std::string> byKey_;  // key upper-cased
};

}  // namespace imq
