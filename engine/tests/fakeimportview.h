#pragma once
// A front end for the import engine's tests: the path it hands the run, plain values for what
// the run tells it (as the screen's widgets would hold them), a record of what the run did, a
// hook that runs inside each message pump (where the Stop button would) and one that runs at
// the reset between the clearing and the opening of the file.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"
#include "engine/importdialogs.h"
#include "engine/importengine.h"
#include "engine/importobserver.h"

namespace imq::testing {

class FakeImportView : public engine::IImportObserver, public engine::IImportDialogs {
 public:
  // The request the screen would make: the path as typed, the file system's spelling of it.
  engine::ImportRequest request(engine::ImportOptions options = {}) const {
    return {path, fsPath ? *fsPath : path, options};
  }

  // engine::IImportObserver
  void status(const std::string& text) override { setStatus(text); }
  void progress(int position, int max) override {
    progressMaxValue = max;
    progressPositionValue = position;
  }
  void period(const std::string& caption) override { periodText = caption; }
  void results(std::int32_t inserted, std::int32_t grouped) override {
    totImp = std::to_string(inserted);
    regAgrup = std::to_string(grouped);
    resultsShown = true;
  }
  void running(bool running) override {
    if (running) {  // the reset a path change makes, then the running state
      resultsShown = false;
      ++pathChangedCalls;
      if (onPathChanged) onPathChanged();
      statusText.clear();
      detailsEnabled = false;
      progressPositionValue = 0;
    } else {
      detailsEnabled = resultsShown;
      flush();
    }
    idle = !running;
    compStates.push_back(!running);
  }
  void pump() override {
    ++pumps;
    if (onProcessMessages) onProcessMessages();
  }
  void refresh() override { ++refreshes; }
  void pathRefused() override { ++focusCalls; }

  // engine::IImportDialogs
  bool importWithoutTrailer() override {
    ++trailerQuestions;
    return acceptMissingTrailer;
  }
  bool replaceLaterQuotes(const std::string& storedUntil, const std::string& fileUntil) override {
    laterQuestions.push_back(storedUntil + " " + fileUntil);
    if (laterAnswers.empty()) return replaceLater;
    const bool answer = laterAnswers.front();
    laterAnswers.pop_front();
    return answer;
  }
  bool stopRequested() override { return stopAsked; }
  // As the screen shows it: what is held written first, then the message table's dialog.
  void importDone() override {
    flush();
    if (messages) messages->ShowMsg("Imp_Done", TMsgDlgType::mtInformation, mbOK, 0);
  }

  // What the screen would show.
  void setStatus(const std::string& text) {
    statusText = text;
    statusHistory.push_back(text);
  }
  std::string status() const { return statusText; }
  int progressPosition() const { return progressPositionValue; }
  int progressMax() const { return progressMaxValue; }
  void flush() {
    ++flushes;
    flushedStatus = statusText;
    flushedPosition = progressPositionValue;
  }

  std::string path;
  std::optional<std::string> fsPath;    // what the file system gets, when not the path itself
  const TMessages* messages = nullptr;  // the table the Imp_Done dialog is shown through
  bool acceptMissingTrailer = false;
  bool replaceLater = false;                // the answer to the later-quotes question
  std::deque<bool> laterAnswers;            // the answers to the next ones, before replaceLater
  std::vector<std::string> laterQuestions;  // "stored until" and "file until" of each
  bool stopAsked = false;
  int trailerQuestions = 0;
  std::string statusText, flushedStatus;
  std::vector<std::string> statusHistory;
  int progressMaxValue = 0, progressPositionValue = 0, flushedPosition = -1;
  std::string periodText, totImp = "untouched", regAgrup = "untouched";
  bool detailsEnabled = false, idle = true, resultsShown = false;
  std::vector<bool> compStates;
  int focusCalls = 0, pathChangedCalls = 0, pumps = 0, refreshes = 0, flushes = 0;
  std::function<void()> onProcessMessages;
  std::function<void()> onPathChanged;  // between the clearing and the opening of the file
};

}  // namespace imq::testing
