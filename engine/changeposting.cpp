#include "engine/changeposting.h"

#include "host/core/consiste.h"
#include "host/core/hostui.h"

namespace imq::engine {

void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao,
                            serverlink::IRdmImpBovespa& server, bool boSet) {
  if (!boSet) return;
  try {
    ActiveShowAvi(ApplicationMainForm(), TShowAvi::saProcessing);
    SetScreenCursor(TCursor::crHourGlass);
    if (cdsImportacao.ChangeCount() > 0) {
      OleVariant result = server.SetDadosEtl(cdsImportacao.Delta());
      CheckResultServ(result, true, 0);
      cdsImportacao.MergeChangeLog();
    }
    SetScreenCursor(TCursor::crDefault);
    DeactiveShowAvi();
  } catch (...) {
    // The caller gets the failure that stopped the posting, not one from restoring the screen.
    try {
      SetScreenCursor(TCursor::crDefault);
    } catch (...) {
    }
    try {
      DeactiveShowAvi();
    } catch (...) {
    }
    throw;
  }
}

}  // namespace imq::engine
