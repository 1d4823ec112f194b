/*
 * Keeps the cursor and busy flag in one process-wide state and forwards changes to the installed
 * implementation, if any. The state is written first, so ScreenCursor and ShowAviActive answer
 * alike with or without a GUI.
 */
#include "host/core/hostui.h"

namespace imq {

namespace {
struct State {
  IHostUi* ui = nullptr;
  TCursor cursor = TCursor::crDefault;
  bool aviActive = false;
};
State& state() {
  static State s;
  return s;
}
}  // namespace

IHostUi* setHostUi(IHostUi* ui) {
  IHostUi* previous = state().ui;
  state().ui = ui;
  return previous;
}

void SetScreenCursor(TCursor cursor) {
  state().cursor = cursor;
  if (state().ui) state().ui->setCursor(cursor);
}

TCursor ScreenCursor() { return state().cursor; }

void ActiveShowAvi(QWidget* form, TShowAvi kind) {
  state().aviActive = true;
  if (state().ui) state().ui->activeShowAvi(form, kind);
}

void DeactiveShowAvi() {
  // A stop without a start before it never reaches the implementation.
  if (!state().aviActive) return;
  state().aviActive = false;
  if (state().ui) state().ui->deactiveShowAvi();
}

bool ShowAviActive() { return state().aviActive; }

void ProcessMessages() {
  if (state().ui) state().ui->processMessages();
}

QWidget* ApplicationMainForm() { return state().ui ? state().ui->mainForm() : nullptr; }

}  // namespace imq
