#pragma once
// The change posting bound to cdsImportacao's AfterPost and BeforeDelete: while boSet is true it
// sends the whole change log as one change packet through SetDadosEtl and merges it, with the
// hourglass cursor and the busy animation on while it works and restored on every path.
//
// During the line loop of an import the posting keeps one batch in flight instead
// (ChangePipeline): the next lines are aggregated while the server applies the last batch.

#include <cstdint>

#include "dataset/clientdataset.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::engine {

void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao,
                            serverlink::IRdmImpBovespa& server, bool boSet);

// At most one change packet sent and not yet answered. Each packet stays all or nothing on the
// server; a packet the server refused raises at the next boundary (or finish()), before any
// later packet is sent. The change log is merged as soon as its packet is sent: whoever uses
// this must drop the record set on any failure, so that merged changes the server may not have
// applied are never taken for stored ones.
class ChangePipeline {
 public:
  explicit ChangePipeline(serverlink::IRdmImpBovespa& server) : server_(server) {}
  ChangePipeline(const ChangePipeline&) = delete;
  ChangePipeline& operator=(const ChangePipeline&) = delete;

  // A batch boundary: ends the packet in flight (raising its failure), then sends the change
  // log, if there is one, without waiting for its answer, and merges it. linesCovered: the
  // lines of the file whose changes the change log holds, counted from the first.
  void post(dataset::TClientDataSet& cdsImportacao, std::int64_t linesCovered = 0);
  // Waits for the packet in flight, if any, and raises its failure.
  void finish();
  // Waits for the packet in flight, if any; a failure is dropped (the run failed already).
  void abandon() noexcept;
  // A packet was sent and not answered yet, as the server link knows it.
  bool inFlight() const { return server_.SetDadosEtlPending(); }
  // The lines whose changes the server has said it stored: linesCovered of the last packet it
  // took, or of a post that found nothing left to send.
  std::int64_t confirmedLines() const { return confirmed_; }
  void confirm(std::int64_t lines) { confirmed_ = lines; }

 private:
  void endInFlight();
  serverlink::IRdmImpBovespa& server_;
  std::int64_t inFlightLines_ = 0;
  std::int64_t confirmed_ = 0;
};

}  // namespace imq::engine
