#include "engine/changeposting.h"

#include "base/consiste.h"
#include "host/core/hostui.h"

namespace imq::engine {

namespace {

// The hourglass cursor and the busy animation while the posting works, restored on every
// path; the caller gets the failure that stopped the posting, not one from restoring the
// screen.
template <typename F>
void WhileBusy(F&& work) {
  try {
    ActiveShowAvi(ApplicationMainForm(), TShowAvi::saProcessing);
    SetScreenCursor(TCursor::crHourGlass);
    work();
    SetScreenCursor(TCursor::crDefault);
    DeactiveShowAvi();
  } catch (...) {
    try {
      SetScreenCursor(TCursor::crDefault);
    } catch (...) {
      logDroppedFailure("the cursor could not be restored after a failed posting");
    }
    try {
      DeactiveShowAvi();
    } catch (...) {
      logDroppedFailure("the busy animation could not be stopped after a failed posting");
    }
    throw;
  }
}

}  // namespace

void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao,
                            serverlink::IRdmImpBovespa& server, bool boSet) {
  if (!boSet) return;
  WhileBusy([&] {
    if (cdsImportacao.ChangeCount() > 0) {
      OleVariant result = server.SetDadosEtl(cdsImportacao.Delta());
      CheckResultServ(result, true, 0);
      cdsImportacao.MergeChangeLog();
    }
  });
}

void ChangePipeline::endInFlight() {
  if (!inFlight()) return;
  CheckResultServ(server_.EndSetDadosEtl(), true, 0);
  confirmed_ = inFlightLines_;
}

void ChangePipeline::post(dataset::TClientDataSet& cdsImportacao, std::int64_t linesCovered) {
  WhileBusy([&] {
    // The packet, and the bytes it goes as, are made while the server may still be applying
    // the last one; it goes only once that one was applied.
    const bool changes = cdsImportacao.ChangeCount() > 0;
    if (changes) server_.PrepareSetDadosEtl(cdsImportacao.Delta());
    endInFlight();
    if (changes) {
      server_.BeginPreparedSetDadosEtl();
      inFlightLines_ = linesCovered;
      cdsImportacao.MergeChangeLog();
    } else {
      confirmed_ = linesCovered;
    }
  });
}

void ChangePipeline::finish() {
  if (!inFlight()) return;
  WhileBusy([&] { endInFlight(); });
}

void ChangePipeline::abandon() noexcept {
  if (!inFlight()) return;
  try {
    // Its outcome is still worth knowing: what a failed run says it left stands on it.
    CheckResultServ(server_.EndSetDadosEtl(), true, 0);
    confirmed_ = inFlightLines_;
  } catch (...) {
    logDroppedFailure("the batch in flight of a failed run");
  }
}

}  // namespace imq::engine
