#pragma once
// A screen for the import engine's tests: plain values, a record of what the run did to them,
// a hook that runs inside each message pump (where the Stop button would) and one that runs
// at the reset between the clearing and the opening of the file.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/importview.h"

namespace imq::testing {

class FakeImportView : public engine::IImportView {
 public:
  std::string pathText() const override { return path; }
  std::string fileSystemPath() const override { return fsPath ? *fsPath : path; }
  void focusPath() override { ++focusCalls; }
  bool confirmMissingTrailer() override {
    ++trailerQuestions;
    return acceptMissingTrailer;
  }

  void setStatus(const std::string& text) override {
    statusText = text;
    statusHistory.push_back(text);
  }
  std::string status() const override { return statusText; }
  void setProgressMax(int max) override { progressMaxValue = max; }
  void setProgressPosition(int position) override { progressPositionValue = position; }
  int progressPosition() const override { return progressPositionValue; }
  int progressMax() const override { return progressMaxValue; }

  std::string periodCaption() const override { return period; }
  void setPeriodCaption(const std::string& text) override { period = text; }
  void setTotImpCaption(const std::string& text) override { totImp = text; }
  void setRegAgrupCaption(const std::string& text) override { regAgrup = text; }
  void setDetailsEnabled(bool enabled) override { detailsEnabled = enabled; }

  void compState(bool idleState) override {
    idle = idleState;
    detailsEnabled = idleState;
    compStates.push_back(idleState);
  }
  void pathChanged() override {
    ++pathChangedCalls;
    if (onPathChanged) onPathChanged();
    statusText.clear();
    detailsEnabled = false;
    progressPositionValue = 0;
  }
  void processMessages() override {
    ++pumps;
    if (onProcessMessages) onProcessMessages();
  }
  void refresh() override { ++refreshes; }
  void flush() override {
    ++flushes;
    flushedStatus = statusText;
    flushedPosition = progressPositionValue;
  }

  std::string path;
  std::optional<std::string> fsPath;  // what the file system gets, when not the path itself
  bool acceptMissingTrailer = false;
  int trailerQuestions = 0;
  std::string statusText, flushedStatus;
  std::vector<std::string> statusHistory;
  int progressMaxValue = 0, progressPositionValue = 0, flushedPosition = -1;
  std::string period, totImp = "untouched", regAgrup = "untouched";
  bool detailsEnabled = false, idle = true;
  std::vector<bool> compStates;
  int focusCalls = 0, pathChangedCalls = 0, pumps = 0, refreshes = 0, flushes = 0;
  std::function<void()> onProcessMessages;
  std::function<void()> onPathChanged;  // between the clearing and the opening of the file
};

}  // namespace imq::testing
