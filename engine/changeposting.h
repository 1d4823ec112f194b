#pragma once
// The change posting bound to cdsImportacao's AfterPost and BeforeDelete: while boSet is true it
// sends the whole change log as one change packet through SetDadosEtl and merges it, with the
// hourglass cursor and the busy animation on while it works and restored on every path.
//
// During the line loop of an import the posting keeps batches in flight instead
// (ChangePipeline): the next lines are aggregated while the server applies the last batches.

#include <cstdint>
#include <deque>

#include "dataset/clientdataset.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::engine {

void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao,
                            serverlink::IRdmImpBovespa& server, bool boSet);

// At most kInFlight change packets sent and not yet answered: while the server applies one, the
// next one is already on its way. Each packet stays all or nothing on the server, and the
// server applies them in order; a packet the server refused raises at the boundary that ends
// it (or finish()), and the one sent after it is refused unapplied (the server refuses every
// later packet of the run), so nothing after a refused packet is stored. A server that does
// not say it refuses them (IRdmImpBovespa::SetDadosEtlInFlightAllowed) gets one at a time. The
// change log is merged as soon as its packet is sent: whoever uses this must drop the record set on
// any failure, so that merged changes the server may not have applied are never taken for stored
// ones.
class ChangePipeline {
 public:
  explicit ChangePipeline(serverlink::IRdmImpBovespa& server) : server_(server) {}
  ChangePipeline(const ChangePipeline&) = delete;
  ChangePipeline& operator=(const ChangePipeline&) = delete;

  static constexpr int kInFlight = serverlink::IRdmImpBovespa::kMaxDadosEtlBegun;

  // A batch boundary: makes the change log's packet, if there is one, ends the oldest packet
  // in flight when kInFlight are (raising its failure), then sends the new one without waiting
  // for its answer, and merges the log. Without changes every packet in flight is ended.
  // linesCovered: the lines of the file whose changes the change log holds, counted from the
  // first.
  void post(dataset::TClientDataSet& cdsImportacao, std::int64_t linesCovered = 0);
  // Waits for the packets in flight, if any, and raises the first failure.
  void finish();
  // Waits for the packets in flight, if any; failures are dropped (the run failed already).
  void abandon() noexcept;
  // The packets sent and not answered yet, as the server link knows them.
  int inFlight() const { return server_.SetDadosEtlPending(); }
  // The lines whose changes the server has said it stored: linesCovered of the last packet it
  // took, or of a post that found nothing left to send.
  std::int64_t confirmedLines() const { return confirmed_; }
  // Sets the lines confirmed: at the start of a run (0), and after a posting that waited for
  // its answer. A failure before is forgotten.
  void confirm(std::int64_t lines) {
    confirmed_ = lines;
    failed_ = false;
  }

 private:
  void endOldest();
  serverlink::IRdmImpBovespa& server_;
  std::deque<std::int64_t> inFlightLines_;  // linesCovered of each packet in flight, oldest first
  std::int64_t confirmed_ = 0;
  bool failed_ = false;  // a packet of this run failed: none after it confirms its lines
};

}  // namespace imq::engine
