/*
 * Looks message texts up by key and shows them through one dialog service shared by the process. A
 * silent default fills that place until another is installed, so the pointer is never null.
 */
#include "base/messages.h"

#include "base/codepage.h"

namespace imq {

namespace {
class SilentDialog final : public IMessageDialog {
 public:
  int show(std::string_view, TMsgDlgType, TMsgDlgButtons, int) override { return mrNone; }
  void showError(std::string_view) override {}
};

SilentDialog silentDialog;
// Not owned: an installed dialog must stay alive until another one replaces it.
IMessageDialog* currentDialog = &silentDialog;
}  // namespace

IMessageDialog& messageDialog() { return *currentDialog; }

IMessageDialog* setMessageDialog(IMessageDialog* dialog) {
  IMessageDialog* previous = currentDialog;
  currentDialog = dialog ? dialog : &silentDialog;
  // The silent default is reported as null, and null installs it again, so handing the result back
  // restores the earlier state.
  return previous == &silentDialog ? nullptr : previous;
}

void TMessages::SetMessages(const std::vector<std::string>& rows) {
  rows_ = rows;
  byKey_.clear();
  for (const std::string& row : rows_) {
    auto bar = row.find('|');
    // Only the first bar splits: "K|a|b" gives key "K" and text "a|b".
    std::string key = row.substr(0, bar);
    std::string text = bar == std::string::npos ? std::string() : row.substr(bar + 1);
    byKey_.try_emplace(cp1252UpperCase(key), std::move(text));  // the first row of a key wins
  }
}

std::string TMessages::Msg(std::string_view key) const {
  auto it = byKey_.find(cp1252UpperCase(key));
  return it == byKey_.end() ? std::string(key) : it->second;
}

int TMessages::ShowMsg(std::string_view key, TMsgDlgType type, TMsgDlgButtons buttons,
                       int helpContext) const {
  return messageDialog().show(Msg(key), type, buttons, helpContext);
}

}  // namespace imq
