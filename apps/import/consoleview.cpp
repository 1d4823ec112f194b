/*
 * Bridges the import engine to a console: at most one early note, then a progress line that the
 * first progress starts and pumps redraw.
 */
#include "apps/import/consoleview.h"

#include "base/stopsignals.h"

namespace imq::import {

void ConsoleView::status(const std::string& text) {
  if (running_ || noted_ || text.empty() || !note_) return;
  noted_ = true;
  note_(text);
}

void ConsoleView::progress(int position, int max) {
  if (!started_) {
    progress_.start(max);
    started_ = true;
  }
  position_ = position;
}

bool ConsoleView::stopRequested() {
  return StopSignals::requested();
}

}  // namespace imq::import
