#pragma once
// The Import command, the same for every front end: the path check, one pass over the file
// that checks it whole, the server-side clearing, the line loop with its batches and Stop, the
// final post, the results and the failure path. What the run needs comes in with the request;
// what it did is its result. It owns the two record sets and binds their after-post and
// before-delete events to the change posting (Batches); the front end tells it nothing but
// stop() and only listens (IImportObserver) and answers its questions (IImportDialogs).

#include <chrono>
#include <cstdint>
#include <exception>
#include <string>

#include "base/errors.h"
#include "base/messages.h"
#include "engine/batches.h"
#include "engine/importdialogs.h"
#include "engine/importobserver.h"
#include "engine/quoterecordsets.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::quotes {
class QuotesFile;
struct FileScan;
}  // namespace imq::quotes

namespace imq::engine {

struct RunState;

struct ImportOptions {
  // A file without a trailer is imported without asking.
  bool acceptMissingTrailer = false;
  // The run lets messages through on a quote line only when this much time has passed since
  // the last pump (0: on every quote line).
  std::chrono::steady_clock::duration pumpInterval = std::chrono::milliseconds(1);
  // The clock the pump interval is measured on.
  std::chrono::steady_clock::time_point (*clock)() = &std::chrono::steady_clock::now;
  // The store holds quotes dated after the file's last date: import (deleting them) without
  // asking.
  bool replaceLater = false;
  // Another import holds the store: the clearing is tried again every leaseRetry until it is
  // taken or this long has passed since the first refusal (0: the refusal ends the run).
  std::chrono::seconds leaseWait{0};
  std::chrono::milliseconds leaseRetry{2000};
};

struct ImportRequest {
  // The path as the user gave it, in code page 1252 (the text of edtArquivo): what the checks
  // judge and the history names.
  std::string displayPath;
  // The same name as the file system spells it; empty when it has no such spelling (the path
  // check then reports "Arq_Err"). The file the run reads.
  std::string fileSystemPath;
  ImportOptions options;
};

struct ImportResult {
  // None: no run yet, or the command ended before anything was cleared without a failure
  // (a file without trailer declined; error says so).
  enum class Outcome { None, Completed, Stopped, Failed };
  Outcome outcome = Outcome::None;
  std::int32_t quoteLines = 0;  // quote lines the check counted (inNumReg)
  std::int32_t linesRead = 0;   // lines of the file the run read
  std::int32_t inserted = 0;
  std::int32_t grouped = 0;
  std::string firstDate, lastDate;  // DD/MM/AAAA; empty while not known
  bool cleared = false;             // the server cleared its quotes from firstDate on
  std::string error;                // what the user was told of a failure (1252)
};

// A failure after the clearing: the period from the cleared date on holds only part of the
// file. what() is one line: the failure's own text, then what it left on the server; cause() is
// that failure.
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

// The store holds quotes dated after the file's last date, which the clearing would delete, and
// the front end answered No (or replaceLater was off): nothing was cleared or imported.
class ELaterQuotes : public Exception {
 public:
  ELaterQuotes(const std::string& message, std::string storedUntil, std::string fileUntil)
      : Exception(message),
        storedUntil_(std::move(storedUntil)),
        fileUntil_(std::move(fileUntil)) {}
  ~ELaterQuotes() override;
  const std::string& storedUntil() const { return storedUntil_; }  // DD/MM/AAAA
  const std::string& fileUntil() const { return fileUntil_; }      // DD/MM/AAAA

 private:
  std::string storedUntil_, fileUntil_;
};

// Stop came before the clearing: the run ended with nothing changed on the server (its history
// row opened and closed as stopped).
class EStoppedBeforeClearing : public Exception {
 public:
  using Exception::Exception;
  ~EStoppedBeforeClearing() override;
};

// Where a run keeps its flags boSet (the change posting may send), boImport (the run may go on)
// and inNumReg (the quote lines the check counted). A front end that shares them with others
// (the screen's module state) hands its variables in; the engine keeps those left null itself.
struct RunFlags {
  bool* boSet = nullptr;
  bool* boImport = nullptr;
  std::int32_t* inNumReg = nullptr;
};

class ImportEngine {
 public:
  ImportEngine(IImportObserver& observer, IImportDialogs& dialogs, const TMessages& msgPadrao,
               serverlink::IRdmImpBovespa& server, RunFlags flags = {});
  ImportEngine(const ImportEngine&) = delete;
  ImportEngine& operator=(const ImportEngine&) = delete;

  // The whole Import command. Failures pass on after the clean-up (which closes both record
  // sets); result() then tells the outcome Failed and the error. A call made while a run is
  // going on (from inside one of its message pumps) does nothing.
  void run(const ImportRequest& request);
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
  bool boSet() const { return batches_.boSet(); }
  bool boImport() const { return boImport_; }
  std::int32_t inNumReg() const { return inNumReg_; }

 private:
  // false: a file without trailer, declined.
  bool prepare(const ImportRequest& request, quotes::FileScan& scan);
  bool stopAsked();  // stop() came, or the dialogs ask for it
  void stopBeforeClearingIfAsked();
  [[noreturn]] void stoppedBeforeClearing();  // the history row is open
  // The preview: the store's latest date, and the question when it is after the file's end.
  // Sets what the clearing tells the server (laterQuotes_).
  void checkLaterQuotes(const quotes::FileScan& scan);
  // The period scan's clearing, once the file passed its checks (the path check Vd_Arquivo,
  // the file's one pass with the header check Vd_Header, CheckImportFile): the server deletes
  // its quotes from the earliest date the pass found on (SetDelDtSup, taking the store's lease,
  // waiting for it when the run may), and the period label starts with that date. inNumReg
  // holds the pass's count of quote lines already, and a file without a period was refused by
  // the check ("Arq_Inv").
  void ClearETL(const quotes::FileScan& scan);
  // The first refusal with the lease held elsewhere, in hand: when the wait for it ends (now
  // plus leaseWait, or never when the front end's user chose to wait); raises the refusal again
  // when the run is not to wait.
  std::chrono::steady_clock::time_point leaseDeadline(const EServerResult& refusal);
  // After a refusal later-quotes (the store holds more after the file's end than was agreed
  // to, now): returns to clear again when the user agreed to replace the quotes up to the date
  // it names; raises ELaterQuotes when they are to stay.
  void askAgainAboutLaterQuotes(const EServerResult& refusal);
  // The later quotes stay: ends the command with ELaterQuotes (nothing cleared).
  [[noreturn]] void declineLaterQuotes(const std::string& storedUntil,
                                       const std::string& fileUntil);
  // After a refusal with the lease held elsewhere: true when the clearing is to be tried again
  // (the wait went by), false when the time is up. A stop during the wait raises.
  bool waitForLease(const EServerResult& refusal, std::chrono::steady_clock::time_point deadline);
  void importFile(const ImportRequest& request, const quotes::FileScan& scan);
  void importLines(quotes::QuotesFile& file, RunState& run, std::int64_t fileLines);
  void pump();
  void showProgress(int position) { observer_.progress(position, inNumReg_); }
  // The period label: "first a " from the clearing on, the last date added at the end.
  void showPeriod() { observer_.period(result_.firstDate + " a " + result_.lastDate); }
  void openHistory();
  // The failure of the closing, if any (a server that keeps no history is none): a run is
  // complete only once the server has recorded its completion.
  std::exception_ptr closeHistory(const char* state, const std::string& errorText) noexcept;

  IImportObserver& observer_;
  IImportDialogs& dialogs_;
  const TMessages& msg_;
  serverlink::IRdmImpBovespa& server_;
  Batches batches_;
  ImportOptions options_;
  QuoteRecordSets sets_;
  ImportResult result_;

  bool ownBoImport_ = false;
  std::int32_t ownInNumReg_ = 0;
  bool& boImport_;  // the running import may go on; stop() clears it
  std::int32_t& inNumReg_;
  bool running_ = false;
  bool stopRequested_ = false;
  bool historyOpen_ = false;
  bool waitAsked_ = false;                // the wait for the lease is the front end's user's choice
  serverlink::LaterQuotes laterQuotes_;  // what the clearing tells the server of later quotes
  std::string historyFile_;              // the base name the history row was opened with
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace imq::engine
