#pragma once
// The batches in which a run's changes reach the server. A batch boundary falls after every
// kBatchLines-th line of the file, whatever the line's type (a header line in first place is
// line 1). From a boundary to the end of the next line boSet is set, so that the post of the
// row the last quote line left pending, made at the top of that next line when it is a quote
// line, runs the change posting (cdsImportacaoAfterPost) with the gate open: the whole change
// log goes to the server as one batch. When the line after a boundary is no quote line nothing
// is posted there, boSet falls again, and those changes wait for the next boundary or the end.
// The final post goes with boSet set and sends the rest.
//
// In the line loop one batch stays in flight while the next lines are read (ChangePipeline);
// every other post, and every other call to the server, waits for it first.

#include <cstdint>

#include "dataset/clientdataset.h"
#include "engine/changeposting.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::engine {

inline constexpr std::int32_t kBatchLines = 1000;

class Batches {
 public:
  // boSet: where the flag is kept (null: here).
  explicit Batches(serverlink::IRdmImpBovespa& server, bool* boSet = nullptr)
      : server_(server), pipeline_(server), boSet_(boSet ? *boSet : ownBoSet_) {}
  Batches(const Batches&) = delete;
  Batches& operator=(const Batches&) = delete;

  // The change posting, bound to cdsImportacao's AfterPost and BeforeDelete: nothing while
  // boSet is clear; the batch when it is set.
  void cdsImportacaoAfterPost(dataset::TClientDataSet& cdsImportacao);

  // The line loop begins: the batch line counter at 1, boSet clear, a batch kept in flight.
  void beginLines();
  // After each line the loop read, whatever its type: boSet falls, and true when the line
  // closes a batch. The run then lets messages through and opens the gate: boSet is set until
  // the end of the next line.
  bool lineRead();
  void openGate() { boSet_ = true; }
  // The line loop ended (or failed): from here on every post waits for the batch in flight.
  void endLines() { pipelined_ = false; }
  // The final post: with boSet set, the row left pending is posted, which sends every change
  // not sent yet, and the batch in flight is ended; its failure raises.
  void sendRest(dataset::TClientDataSet& cdsImportacao);
  void closeGate() { boSet_ = false; }
  // Before any other call to the server: the batch in flight is ended; its failure raises.
  void waitForInFlight() { pipeline_.finish(); }
  // The run failed: the batch in flight is ended and its outcome dropped.
  void abandon() noexcept { pipeline_.abandon(); }

  bool boSet() const { return boSet_; }
  // The lines of the file, counted from the first, whose changes the server has said it
  // stored in this run.
  std::int64_t confirmedLines() const { return pipeline_.confirmedLines(); }

 private:
  serverlink::IRdmImpBovespa& server_;
  ChangePipeline pipeline_;
  bool ownBoSet_ = false;
  bool& boSet_;
  bool pipelined_ = false;
  std::int32_t lines_ = 1;      // lines read since the last boundary, plus 1
  std::int64_t linesDone_ = 0;  // lines of the file read and handled in the line loop
};

// A row being inserted or edited waits for its post.
inline bool HasPendingRow(const dataset::TClientDataSet& ds) {
  return ds.State() == dataset::TDataSetState::dsInsert ||
         ds.State() == dataset::TDataSetState::dsEdit;
}

}  // namespace imq::engine
