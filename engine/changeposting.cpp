#include "engine/changeposting.h"

#include <algorithm>

#include "base/consiste.h"
#include "base/debuglog.h"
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

void ChangePipeline::endOldest() {
  // The server link forgets the packet at its End, whatever the End raises.
  const std::int64_t lines = inFlightLines_.front();
  inFlightLines_.pop_front();
  try {
    CheckResultServ(server_.EndSetDadosEtl(), true, 0);
  } catch (...) {
    failed_ = true;
    throw;
  }
  // A packet after a failed one confirms nothing, even from a server that applied it.
  if (!failed_) confirmed_ = lines;
}

void ChangePipeline::post(dataset::TClientDataSet& cdsImportacao, std::int64_t linesCovered) {
  WhileBusy([&] {
    // The packet, and the bytes it goes as, are made while the server may still be applying
    // the last two. It goes once the older of them was answered, so that the server has it at
    // hand when it is done with the other. Lines without changes are confirmed once every
    // packet before them was.
    const bool changes = cdsImportacao.ChangeCount() > 0;
    if (changes) server_.PrepareSetDadosEtl(cdsImportacao.Delta());
    const int keep =
        changes ? std::clamp(server_.SetDadosEtlInFlightAllowed(), 1, kInFlight) - 1 : 0;
    while (inFlight() > keep) endOldest();
    if (changes) {
      server_.BeginPreparedSetDadosEtl();
      inFlightLines_.push_back(linesCovered);
      cdsImportacao.MergeChangeLog();
    } else {
      confirmed_ = linesCovered;
    }
  });
}

void ChangePipeline::finish() {
  if (!inFlight()) return;
  WhileBusy([&] {
    while (inFlight() > 0) endOldest();
  });
}

void ChangePipeline::abandon() noexcept {
  // Their outcomes are still worth knowing: what a failed run says it left stands on them.
  while (inFlight() > 0 && !inFlightLines_.empty()) {
    try {
      endOldest();
    } catch (...) {
      // Refused as sent after the failed one, as a rule: the run's one message is that one's.
      LogDebugFailure("IMQ52800: a batch in flight of a failed run");
    }
  }
}

}  // namespace imq::engine
