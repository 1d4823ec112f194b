/*
 * Installs itself as the message dialog when constructed and restores the previous one when
 * destroyed, so nested instances must end in reverse order. Nothing blocks: a call is recorded and
 * answered at once.
 */
#pragma once
// A message dialog service for tests: answers with a fixed result and records what it showed.

#include <string>

#include <vector>
#include "host/widgets/tests/qtprint.h"

#include "base/messages.h"

struct RecordingDialog : imq::IMessageDialog {
  RecordingDialog() : previous(imq::setMessageDialog(this)) {}
  ~RecordingDialog() override { imq::setMessageDialog(previous); }

  int show(std::string_view text, imq::TMsgDlgType type, imq::TMsgDlgButtons buttons,
           int helpContext) override {
    // The view is copied into a string, since its bytes need not outlive the call.
    shown.emplace_back(text);
    lastType = type;
    lastButtons = buttons;
    lastHelpContext = helpContext;
    return answer;
  }
  void showError(std::string_view text) override { errors.emplace_back(text); }

  int answer = imq::mrNone;
  std::vector<std::string> shown;
  std::vector<std::string> errors;
  imq::TMsgDlgType lastType = imq::TMsgDlgType::mtCustom;
  imq::TMsgDlgButtons lastButtons = 0;
  int lastHelpContext = -1;
  imq::IMessageDialog* previous;
};
