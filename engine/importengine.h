#pragma once
// The Import command, the same for every front end: the path check, one pass over the file
// that checks it whole, the server-side clearing, the line loop with its batches and Stop, the
// final post, the results and the failure path. It owns the two record sets and binds their
// after-post and before-delete events to the change posting; the front end only implements
// the view.

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/changeposting.h"
#include "engine/importview.h"
#include "engine/quoterecordsets.h"
#include "base/errors.h"
#include "base/messages.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::quotes {
class QuotesFile;
}

namespace imq::engine {

struct RunState;

struct ImportOptions {
  // A file without a trailer is imported without asking the view.
  bool acceptMissingTrailer = false;
  // The run lets messages through on a quote line only when this much time has passed since
  // the last pump (0: on every quote line).
  std::chrono::steady_clock::duration pumpInterval = std::chrono::milliseconds(1);
  // The clock the pump interval is measured on.
  std::chrono::steady_clock::time_point (*clock)() = &std::chrono::steady_clock::now;
};

struct ImportResult {
  // None: no run yet, or the command ended before anything was cleared without a failure
  // (the view declined a file without trailer; error says so).
  enum class Outcome { None, Completed, Stopped, Failed };
  Outcome outcome = Outcome::None;
  std::int32_t quoteLines = 0;  // quote lines the check counted (inNumReg)
  std::int32_t linesRead = 0;   // lines of the file the run read
  std::int32_t inserted = 0;
  std::int32_t grouped = 0;
  std::string firstDate, lastDate;  // DD/MM/AAAA; empty while not known
  std::string error;                // what the user was told of a failure (1252)
};

// A failure after the clearing: the period from the cleared date on holds only part of the
// file. what() says so and ends with the failure's own text; cause() is that failure.
class EImportIncomplete : public Exception {
 public:
  EImportIncomplete(const std::string& message, std::exception_ptr cause)
      : Exception(message), cause_(std::move(cause)) {}
  ~EImportIncomplete() override;
  const std::exception_ptr& cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

// The file is not the one that was checked: it shrank, grew or changed its lines meanwhile.
class EFileChanged : public Exception {
 public:
  using Exception::Exception;
  ~EFileChanged() override;
};

class ImportEngine {
 public:
  ImportEngine(IImportView& view, const TMessages& msgPadrao, serverlink::IRdmImpBovespa& server,
               ImportOptions options = {});
  ImportEngine(const ImportEngine&) = delete;
  ImportEngine& operator=(const ImportEngine&) = delete;

  // The whole Import command. Failures pass on after the clean-up (which closes both record
  // sets); result() then tells the outcome Failed and the error. A call made while a run is
  // going on (from inside one of its message pumps) does nothing.
  void run();
  // Stop confirmed: the run finishes the line in hand and ends as stopped.
  void stop() {
    boImport_ = false;
    stopRequested_ = true;
  }
  // stop() was called since the last run started.
  bool stopRequested() const { return stopRequested_; }
  bool running() const { return running_; }
  const ImportResult& result() const { return result_; }
  QuoteRecordSets& recordSets() { return sets_; }

  // The run's flags, for front ends and tests that watch it.
  bool boSet() const { return boSet_; }
  bool boImport() const { return boImport_; }
  std::int32_t inNumReg() const { return inNumReg_; }

 private:
  struct Checked;
  bool prepare(Checked& checked);  // false: the view declined a file without trailer
  void clear(const Checked& checked);
  void importLines(quotes::QuotesFile& file, RunState& run, std::int64_t fileLines);
  void closeHistory(const char* state, const std::string& errorText) noexcept;

  IImportView& view_;
  const TMessages& msg_;
  serverlink::IRdmImpBovespa& server_;
  // The line loop's batches: one in flight while the next lines are read. The final post
  // (and any other call to the server) waits for it first.
  ChangePipeline pipeline_;
  bool pipelined_ = false;  // the posting keeps a batch in flight (inside the line loop)
  ImportOptions options_;
  QuoteRecordSets sets_;
  ImportResult result_;

  bool boSet_ = false;     // the change posting may send (batch boundaries, final post)
  bool boImport_ = false;  // the running import may go on; stop() clears it
  std::int32_t inNumReg_ = 0;
  bool running_ = false;
  bool stopRequested_ = false;
  bool historyOpen_ = false;
  std::string historyFile_;  // the base name the history row was opened with
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace imq::engine
