#pragma once
// The import engine's front end on a console: a printer of the run's progress line, drawn at
// the run's pumps, and the answers of a program without a user to ask (the trailer question is
// answered by --accept-no-trailer in the request; a stop signal is the stop question's yes).
// The summary of a run is printed from the engine's result by the tool itself.

#include <functional>
#include <string>

#include "apps/import/progressline.h"
#include "engine/importdialogs.h"
#include "engine/importobserver.h"

namespace imq::import {

class ConsoleView final : public engine::IImportObserver, public engine::IImportDialogs {
 public:
  // note: given the first status the run shows before it starts (1252), once: the only one
  // there is the wait for another import to end (ImportOptions::leaseWait). Null: not shown.
  explicit ConsoleView(ProgressLine& progress, std::function<void(const std::string&)> note = {})
      : progress_(progress), note_(std::move(note)) {}

  // engine::IImportObserver
  void status(const std::string& text) override;
  void progress(int position, int max) override;
  void period(const std::string&) override {}
  void results(std::int32_t, std::int32_t) override {}
  void running(bool running) override {
    if (running) started_ = false;  // the next progress starts a new line
    running_ = running;
  }
  void pump() override { progress_.update(position_); }
  void refresh() override {}
  void pathRefused() override {}

  // engine::IImportDialogs
  bool importWithoutTrailer() override { return false; }
  // --replace-later is the request's option; without it the run refuses.
  bool replaceLaterQuotes(const std::string&, const std::string&) override { return false; }
  bool stopRequested() override;  // SIGINT or SIGTERM came (StopSignals)
  void importDone() override {}

 private:
  ProgressLine& progress_;
  std::function<void(const std::string&)> note_;
  bool started_ = false;  // the progress line of this run was started
  bool running_ = false;
  bool noted_ = false;
  int position_ = 0;
};

}  // namespace imq::import
