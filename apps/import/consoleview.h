#pragma once
// The import engine's view on a console: the path as given on the command line, the run's
// status, progress and results kept as values, the progress line drawn from the message pump,
// and the pump's hook where a stop signal becomes Stop confirmed.

#include <functional>
#include <string>

#include "apps/import/progressline.h"
#include "engine/importview.h"

namespace imq::import {

class ConsoleView final : public engine::IImportView {
 public:
  // path: as the file system spells it. onPump runs in every message pump.
  ConsoleView(std::string path, ProgressLine& progress, std::function<void()> onPump);

  std::string pathText() const override { return pathText_; }
  std::string fileSystemPath() const override { return path_; }
  void focusPath() override {}

  void setStatus(const std::string& text) override { status_ = text; }
  std::string status() const override { return status_; }
  void setProgressMax(int max) override;
  void setProgressPosition(int position) override { position_ = position; }
  int progressPosition() const override { return position_; }
  int progressMax() const override { return max_; }

  std::string periodCaption() const override { return period_; }
  void setPeriodCaption(const std::string& text) override { period_ = text; }
  void setTotImpCaption(const std::string& text) override { totImp_ = text; }
  void setRegAgrupCaption(const std::string& text) override { regAgrup_ = text; }
  void setDetailsEnabled(bool) override {}

  void compState(bool) override {}
  void pathChanged() override {}
  void processMessages() override;
  void refresh() override {}
  void flush() override {}

 private:
  std::string path_, pathText_;
  ProgressLine& progress_;
  std::function<void()> onPump_;
  std::string status_, period_, totImp_, regAgrup_;
  int max_ = 0, position_ = 0;
};

}  // namespace imq::import
