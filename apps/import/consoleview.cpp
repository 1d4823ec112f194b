#include "apps/import/consoleview.h"

#include "base/codepage.h"

namespace imq::import {

ConsoleView::ConsoleView(std::string path, ProgressLine& progress, std::function<void()> onPump)
    // The module keeps its texts in 1252; the file system gets the name as it was given.
    : path_(std::move(path)),
      pathText_(utf8ToCp1252(path_)),
      progress_(progress),
      onPump_(std::move(onPump)) {}

void ConsoleView::setProgressMax(int max) {
  max_ = max;
  progress_.start(max);
}

void ConsoleView::processMessages() {
  if (onPump_) onPump_();
  progress_.update(position_);
}

}  // namespace imq::import
