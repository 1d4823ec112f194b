#pragma once
// The Import command: checks, server-side clearing, the line loop with its batches, Stop,
// results and the failure path, over the screen's view, its message table, its record sets
// and the server object.

#include <string>

#include "engine/importview.h"
#include "engine/quoterecordsets.h"
#include "host/core/messages.h"
#include "module/modulestate.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::quotes {
class QuotesFile;
}

namespace imq::engine {

struct RunState;

class ImportRun {
 public:
  ImportRun(IImportView& view, const TMessages& msgPadrao, QuoteRecordSets& recordSets,
            serverlink::IRdmImpBovespa& server, module::ModuleState& state);

  // The whole Import command (sbtImportExportClick). Failures pass on after the clean-up,
  // which also closes both record sets. A call made while a run is going on (from inside one
  // of its message pumps) does nothing.
  void sbtImportExportClick();

  // True while sbtImportExportClick is running.
  bool running() const { return running_; }

  // The three checks, also reachable on their own.
  void Vd_Arquivo();
  void ClearETL();
  void Vd_Header(const std::string& path);

 private:
  IImportView& view_;
  const TMessages& msg_;
  QuoteRecordSets& sets_;
  serverlink::IRdmImpBovespa& server_;
  module::ModuleState& state_;
  bool running_ = false;

  void importLines(quotes::QuotesFile& file, RunState& run);  // the line loop
};

}  // namespace imq::engine
