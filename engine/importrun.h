#pragma once
// The Import command: checks, server-side clearing, the line loop with its batches, Stop,
// results and the failure path, over the screen's view, its message table, its record sets
// and the server object.

#include <string>

#include "importview.h"
#include "messages.h"
#include "modulestate.h"
#include "quoterecordsets.h"
#include "rdmimpbovespa.h"

namespace imq::engine {

class ImportRun {
 public:
  ImportRun(IImportView& view, const TMessages& msgPadrao, QuoteRecordSets& recordSets,
            server::IRdmImpBovespa& server, module::ModuleState& state);

  // The whole Import command (sbtImportExportClick). Failures pass on after the clean-up.
  void sbtImportExportClick();

  // The three checks, also reachable on their own.
  void Vd_Arquivo();
  void ClearETL();
  void Vd_Header(const std::string& path);

 private:
  IImportView& view_;
  const TMessages& msg_;
  QuoteRecordSets& sets_;
  server::IRdmImpBovespa& server_;
  module::ModuleState& state_;
};

}  // namespace imq::engine
