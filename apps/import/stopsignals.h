#pragma once
// SIGINT and SIGTERM during an import act as Stop confirmed: the handler only sets a flag,
// and the run's message pump sees it and stops the engine, which finishes the line in hand,
// sends what it holds and ends as stopped. A second signal ends the process at once.

#include <string>

namespace imq::import {

class StopSignals {
 public:
  // Installs the handlers; notice (UTF-8) is written to stderr when the first signal comes.
  explicit StopSignals(const std::string& notice);
  // Puts back the handlers that were there before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A signal came since the handlers were installed.
  static bool requested();
};

}  // namespace imq::import
