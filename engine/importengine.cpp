#include "engine/importengine.h"

#include <QtGlobal>
#include <optional>
#include <thread>

#include "base/codepage.h"
#include "base/consiste.h"
#include "base/debuglog.h"
#include "base/refusals.h"
#include "base/translate.h"
#include "engine/aggregation.h"
#include "engine/filecheck.h"
#include "host/core/hostui.h"
#include "protocol/rdmcontract.h"
#include "quotes/conversions.h"
#include "quotes/filechecks.h"
#include "quotes/pieces.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::engine {

EImportIncomplete::~EImportIncomplete() = default;
EFileChanged::~EFileChanged() = default;
EStoppedBeforeClearing::~EStoppedBeforeClearing() = default;
ELaterQuotes::~ELaterQuotes() = default;

namespace {

// Quote lines between two reads of the clock when pumping by time. A read costs ~40 ns here,
// a line ~0.5-1 us, so every 16th line keeps the clock out of the loop's cost and the pump
// within a few hundredths of a millisecond of its time.
constexpr std::int32_t kLinesPerClockRead = 16;

// Clean-up on the failure path must not hide the failure that led there; its own failures
// go to the log.
template <typename F>
void Quietly(F&& f) noexcept {
  try {
    f();
  } catch (...) {
    logDroppedFailure("cleaning up after a failed import");
  }
}

std::string CurrentErrorText() {
  return CurrentFailureText(tr("ImportEngine", "erro desconhecido"));
}

// The file's base name (no folders), cut so that it stays within the history's limit once
// converted for the wire.
std::string HistoryFileName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  while (!name.empty() && cp1252ToUtf8(name).size() > protocol::kMaxFileNameBytes) name.pop_back();
  return name;
}

// A date part the server handed back through a by-reference argument.
std::string DatePartText(const OleVariant& v, const char* what) {
  switch (v.kind()) {
    case OleVariant::Kind::Text:
      return v.toText();
    case OleVariant::Kind::Int:
      return std::to_string(v.toInt());
    default:
      throw EServerResult(std::string("the application server handed back a ") + what +
                          " that is not a text (" + v.describe() + ")");
  }
}

// How often a wait for the store's lease looks whether Stop was asked for; a wait the user
// chose lets window messages through as often.
constexpr auto kStopLook = std::chrono::milliseconds(50);
constexpr auto kPumpLook = std::chrono::milliseconds(15);

std::string DateCaption(std::string_view year, std::string_view month, std::string_view day) {
  return std::string(day) + "/" + std::string(month) + "/" + std::string(year);
}

// The latest stored date as GetDtMax hands it: [year, month, day], texts.
struct StoredDate {
  std::string year, month, day;
};
StoredDate StoredDateOf(const OleVariant& payload) {
  const auto refuse = [&] {
    throw EServerResult(
        "the application server handed back a latest date that is not [year, "
        "month, day] (" +
        payload.describe() + ")");
  };
  if (!payload.isArray() || payload.toArray().size() != 3) refuse();
  for (const OleVariant& part : payload.toArray())
    if (part.kind() != OleVariant::Kind::Text) refuse();
  return {payload.toArray()[0].toText(), payload.toArray()[1].toText(),
          payload.toArray()[2].toText()};
}

// A history call that failed: the run goes on, the user's one message is the run's own.
void LogWarning(const std::string& text) {
  LogDebug("IMQ52800: " + text);
}

}  // namespace

ImportEngine::ImportEngine(IImportObserver& observer, IImportDialogs& dialogs,
                           const TMessages& msgPadrao, serverlink::IRdmImpBovespa& server,
                           RunFlags flags)
    : observer_(observer),
      dialogs_(dialogs),
      msg_(msgPadrao),
      server_(server),
      batches_(server, flags.boSet),
      boImport_(flags.boImport ? *flags.boImport : ownBoImport_),
      inNumReg_(flags.inNumReg ? *flags.inNumReg : ownInNumReg_) {
  // One place binds the posting, whatever front end drives the run.
  auto posting = [this](dataset::TClientDataSet& ds) { batches_.cdsImportacaoAfterPost(ds); };
  sets_.cdsImportacao.AfterPost = posting;
  sets_.cdsImportacao.BeforeDelete = posting;
}

void ImportEngine::run(const ImportRequest& request) {
  // The run pumps window messages; a click on Import that slips through one of those pumps
  // must not start a second run inside the first.
  if (running_) return;
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};
  result_ = {};
  stopRequested_ = false;
  options_ = request.options;
  if (!options_.clock) options_.clock = &std::chrono::steady_clock::now;

  quotes::FileScan scan;
  try {
    // Preparation: a failure here ends the command as it stands, with nothing cleared.
    observer_.status("");
    if (!prepare(request, scan)) return;
    historyFile_ = HistoryFileName(request.displayPath);
    stopBeforeClearingIfAsked();
    checkLaterQuotes(scan);
    stopBeforeClearingIfAsked();
    ClearETL(scan);
  } catch (const ELaterQuotes&) {
    throw;  // declined, as a file without trailer is: no failure
  } catch (...) {
    if (result_.outcome == ImportResult::Outcome::None) {
      result_.outcome = ImportResult::Outcome::Failed;
      result_.error = CurrentErrorText();
    }
    throw;
  }
  importFile(request, scan);
}

bool ImportEngine::prepare(const ImportRequest& request, quotes::FileScan& scan) {
  FileCheck check;
  FileVerdict verdict;
  try {
    verdict = CheckImportFile(request.displayPath, request.fileSystemPath, msg_, check,
                              [this] { Quietly([this] { observer_.pathRefused(); }); });
  } catch (...) {
    if (check.linesPassed) {  // a file without a period: its count stands
      inNumReg_ = check.scan.quoteLines;
      result_.quoteLines = check.scan.quoteLines;
    }
    throw;
  }
  scan = std::move(check.scan);
  inNumReg_ = scan.quoteLines;
  result_.quoteLines = scan.quoteLines;
  if (verdict == FileVerdict::NoTrailer && !options_.acceptMissingTrailer &&
      !dialogs_.importWithoutTrailer()) {
    result_.error =
        tr("ImportEngine", "O arquivo não tem o registro final (trailer); nada foi importado.");
    return false;
  }
  return true;
}

bool ImportEngine::stopAsked() {
  return stopRequested_ || dialogs_.stopRequested();
}

void ImportEngine::stopBeforeClearingIfAsked() {
  if (!stopAsked()) return;
  // The history tells the operator the import was asked for and stopped with nothing changed.
  openHistory();
  stoppedBeforeClearing();
}

void ImportEngine::stoppedBeforeClearing() {
  stop();
  closeHistory("stopped", "");
  result_.outcome = ImportResult::Outcome::Stopped;
  throw EStoppedBeforeClearing(
      tr("ImportEngine",
         "A importação foi interrompida antes de apagar qualquer cotação; nada foi alterado no "
         "servidor."));
}

void ImportEngine::checkLaterQuotes(const quotes::FileScan& scan) {
  laterQuotes_ = {scan.lastYear, scan.lastMonth, scan.lastDay, options_.replaceLater, {}};
  OleVariant latest;
  try {
    latest = CheckResultServ(server_.GetDtMax(), true, 0);
  } catch (const EServerResult& e) {
    // A server older than the method: the date is unknown, and the run goes on without it.
    if (e.code() == refusal::kMethodUnknown) return;
    throw;
  }
  if (latest.isNull()) return;  // the store holds no quote
  const StoredDate stored = StoredDateOf(latest);
  if (!quotes::DateBefore({scan.lastYear, scan.lastMonth, scan.lastDay},
                          {stored.year, stored.month, stored.day}))
    return;  // nothing after the file's end: the daily file on a store that ends the day before
  const std::string storedUntil = DateCaption(stored.year, stored.month, stored.day);
  const std::string fileUntil = DateCaption(scan.lastYear, scan.lastMonth, scan.lastDay);
  if (options_.replaceLater) return;
  if (dialogs_.replaceLaterQuotes(storedUntil, fileUntil)) {
    // The user agreed to these: the server deletes no more than they were shown.
    laterQuotes_.replaceUpTo = std::vector<std::string>{stored.year, stored.month, stored.day};
    return;
  }
  declineLaterQuotes(storedUntil, fileUntil);
}

void ImportEngine::declineLaterQuotes(const std::string& storedUntil,
                                      const std::string& fileUntil) {
  result_.error =
      trArg("ImportEngine",
            "O servidor guarda cotações até %1, depois do fim deste arquivo (%2), que a "
            "importação apagaria; nada foi importado.",
            {storedUntil, fileUntil});
  throw ELaterQuotes(result_.error, storedUntil, fileUntil);
}

void ImportEngine::askAgainAboutLaterQuotes(const EServerResult& refusal) {
  const std::vector<std::string>& v = refusal.values();
  // Values that are not the dates, or a refusal of what was agreed to already: no question
  // would change it.
  const std::vector<std::string> stored(v.begin(), v.begin() + std::min<std::size_t>(v.size(), 3));
  if (v.size() != 6 || laterQuotes_.replaceAny || laterQuotes_.replaceUpTo == stored)
    throw;  // the refusal in hand (this runs in its handler)
  const std::string storedUntil = DateCaption(v[0], v[1], v[2]);
  const std::string fileUntil = DateCaption(v[3], v[4], v[5]);
  if (!dialogs_.replaceLaterQuotes(storedUntil, fileUntil))
    declineLaterQuotes(storedUntil, fileUntil);
  laterQuotes_.replaceUpTo = stored;
}

void ImportEngine::openHistory() {
  // The server opens the history row at the clearing even when this call fails, so the row
  // is closed at the end all the same; a history that cannot be written stops no import.
  historyOpen_ = true;
  try {
    CheckResultServ(server_.SetHistorico("started", historyFile_, ""), true, 0);
  } catch (const std::exception& e) {
    LogWarning(std::string("the import history could not be opened: ") + e.what());
  }
}

void ImportEngine::ClearETL(const quotes::FileScan& scan) {
  openHistory();
  try {
    OleVariant vMonth, vYear, vDay;
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The front end is told when a wait for the lease begins and when it ends, on every path.
    struct WaitShown {
      IImportObserver& observer;
      bool shown = false;
      ~WaitShown() {
        if (shown) Quietly([this] { observer.waiting(false); });
      }
    } waitShown{observer_};
    for (;;) {
      vMonth = scan.firstMonth, vYear = scan.firstYear, vDay = scan.firstDay;
      try {
        // Checked by the server at the deletion itself: after a wait, or a question left open,
        // the store may hold more after the file's end than the preview saw.
        CheckResultServ(server_.SetDelDtSup(vMonth, vYear, vDay, laterQuotes_), true, 0);
        break;
      } catch (const EServerResult& e) {
        // More quotes after the file's end than were agreed to: nothing was deleted; asked
        // again with the dates as they are now.
        if (e.code() == refusal::kLaterQuotes) {
          askAgainAboutLaterQuotes(e);
          continue;
        }
        // Another import holds the store: nothing was deleted. The refusal passes on, unless
        // the run may wait for the lease: for leaseWait, or for as long as the front end's
        // user chooses to when asked.
        if (e.code() != refusal::kImportRunning) throw;
        if (!deadline) {
          deadline = leaseDeadline(e);
          waitShown.shown = true;
          observer_.waiting(true);
        }
        if (!waitForLease(e, *deadline)) throw;
      }
    }
    result_.cleared = true;
    result_.firstDate = DatePartText(vDay, "day") + "/" + DatePartText(vMonth, "month") + "/" +
                        DatePartText(vYear, "year");
    showPeriod();
  } catch (const EStoppedBeforeClearing&) {
    throw;
  } catch (...) {
    closeHistory("failed", CurrentErrorText());
    throw;
  }
}

std::chrono::steady_clock::time_point ImportEngine::leaseDeadline(const EServerResult& refusal) {
  waitAsked_ = false;
  if (options_.leaseWait.count() > 0) return std::chrono::steady_clock::now() + options_.leaseWait;
  const std::vector<std::string>& v = refusal.values();
  const bool named = v.size() == 3;
  if (!dialogs_.waitForOtherImport(named ? v[0] : "", named ? v[1] : "",
                                   named ? refusal::LocalTime(v[2]) : ""))
    throw;  // the refusal in hand
  waitAsked_ = true;
  return std::chrono::steady_clock::time_point::max();
}

bool ImportEngine::waitForLease(const EServerResult& refusal,
                                std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (now >= deadline) return false;
  const std::vector<std::string>& v = refusal.values();
  if (waitAsked_) {
    // The screen's status line, short enough for it: the question before it told the rest.
    observer_.status(
        v.size() == 3 ? trArg("ImportEngine", "Esperando a importação de %2 (%1)...", {v[0], v[1]})
                      : tr("ImportEngine", "Esperando a outra importação terminar..."));
  } else {
    const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - now);
    observer_.status(
        v.size() == 3
            ? trArg("ImportEngine",
                    "Esperando a importação de %2 (cliente %1, desde %3) "
                    "terminar; até %4 s.",
                    {v[0], v[1], refusal::LocalTime(v[2], true), std::to_string(left.count())})
            : trArg("ImportEngine", "Esperando a outra importação terminar; até %1 s.",
                    {std::to_string(left.count())}));
  }
  const Clock::time_point until = std::min(deadline, now + options_.leaseRetry);
  // The user's wait lets the screen go on (and Stop be pressed) as the run's pumps do.
  const Clock::duration look = waitAsked_ ? kPumpLook : kStopLook;
  while (Clock::now() < until) {
    if (waitAsked_) observer_.pump();
    if (stopAsked()) stoppedBeforeClearing();
    std::this_thread::sleep_for(std::min<Clock::duration>(look, until - Clock::now()));
  }
  observer_.status("");
  return true;
}

void ImportEngine::importFile(const ImportRequest& request, const quotes::FileScan& scan) {
  RunState run;
  std::optional<quotes::QuotesFile> file;
  bool allSent = false;        // the server holds the whole file (or all of a stopped run's lines)
  bool closingFailed = false;  // ... but did not record the completion
  try {
    observer_.running(true);  // the reset of a path change, then the running state
    batches_.closeGate();
    boImport_ = true;
    observer_.status(msg_.Msg("Importando"));
    observer_.refresh();

    file.emplace(request.fileSystemPath);
    importLines(*file, run, scan.lines);
    if (boImport_ && file->digest() != scan.digest)
      throw EFileChanged(tr("ImportEngine",
                            "O arquivo mudou depois de verificado: a importação leu um conteúdo "
                            "diferente do que foi verificado."));

    observer_.refresh();
    batches_.sendRest(sets_.cdsImportacao);
    sets_.cdsImportacao.Close();
    sets_.cdsMedia.Close();
    allSent = true;
    file->close();

    const bool completed = boImport_;
    result_.inserted = run.inserted;
    result_.grouped = run.grouped;
    result_.lastDate = run.latestDay + "/" + run.latestMonth + "/" + run.latestYear;
    if (const std::exception_ptr unrecorded = closeHistory(completed ? "completed" : "stopped", "");
        unrecorded && completed) {
      // The server has every line, but not the import's end: its history says it did not
      // complete (the server closes the row as failed or cut off itself), and so does the run.
      closingFailed = true;
      std::rethrow_exception(unrecorded);
    }
    if (completed) {
      observer_.status(msg_.Msg("Imp_Done"));
      dialogs_.importDone();
    } else {
      observer_.status(msg_.Msg("Imp_Canc"));
      showProgress(inNumReg_);  // the bar full
    }
    batches_.closeGate();
    showPeriod();
    observer_.results(run.inserted, run.grouped);
    observer_.running(false);
    result_.outcome = completed ? ImportResult::Outcome::Completed : ImportResult::Outcome::Stopped;
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    // The connection carries nothing else while a batch is in flight; what the server says
    // of it changes nothing now: the run has failed either way.
    batches_.abandon();
    if (file) Quietly([&] { file->close(); });
    // Rows and unsent changes of a failed run would otherwise be taken up by the next run.
    Quietly([&] { sets_.cdsImportacao.Close(); });
    Quietly([&] { sets_.cdsMedia.Close(); });
    Quietly([&] {
      observer_.status("");
      observer_.running(false);
    });
    // One line, the failure's own text first (what the user can act on), then what it left.
    if (closingFailed) {
      const std::string text =
          CurrentErrorText() + " " +
          trArg("ImportEngine",
                "A importação não terminou: o servidor recebeu todas as linhas do arquivo, mas "
                "não registrou o fim da importação, e o período a partir de %1 consta como "
                "incompleto; importe o arquivo novamente.",
                {result_.firstDate});
      result_.outcome = ImportResult::Outcome::Failed;
      result_.error = text;
      throw EImportIncomplete(text, cause);
    }
    if (allSent) {  // what failed came after the last send: nothing is missing on the server
      closeHistory("failed", CurrentErrorText());
      result_.outcome = ImportResult::Outcome::Failed;
      result_.error = CurrentErrorText();
      throw;
    }
    // Only what this run knows: the server cleared from the first date, and took the changes
    // of the lines it confirmed; of a batch it did not answer nothing is known.
    const std::int64_t confirmed = batches_.confirmedLines();
    // One line, its cause first: what failed, then what that left on the server.
    const std::string text =
        CurrentErrorText() + " " +
        (confirmed > 0
             ? trArg("ImportEngine",
                     "A importação não terminou. O servidor apagou as cotações a partir de %1 e "
                     "confirmou as das linhas 1 a %2 do arquivo; importe o arquivo novamente "
                     "para completar o período.",
                     {result_.firstDate, std::to_string(confirmed)})
             : trArg("ImportEngine",
                     "A importação não terminou. O servidor apagou as cotações a partir de %1 e "
                     "não confirmou nenhuma linha do arquivo; importe o arquivo novamente para "
                     "completar o período.",
                     {result_.firstDate}));
    closeHistory("failed", text);
    result_.outcome = ImportResult::Outcome::Failed;
    result_.error = text;
    result_.inserted = run.inserted;
    result_.grouped = run.grouped;
    throw EImportIncomplete(text, cause);
  }
}

void ImportEngine::pump() {
  observer_.pump();
  if (!stopRequested_ && dialogs_.stopRequested()) stop();
}

void ImportEngine::importLines(quotes::QuotesFile& file, RunState& run, std::int64_t fileLines) {
  batches_.beginLines();
  struct EndLines {
    Batches& batches;
    ~EndLines() { batches.endLines(); }
  } endLines{batches_};
  int position = 0;  // quote lines done: the progress bar's position
  showProgress(position);
  const std::string importing = msg_.Msg("Importando");  // the status line's text, per line
  run.inserted = 0;
  run.grouped = 0;

  const bool pumpEveryLine = options_.pumpInterval <= std::chrono::steady_clock::duration::zero();
  // The first quote line pumps: the running state shows at once and Stop can come early.
  std::int32_t linesToClockRead = 0;
  lastPump_ = options_.clock() - options_.pumpInterval;
  auto changed = [&](std::int64_t linesRead, std::int32_t quoteLines) {
    return EFileChanged(
        trArg("ImportEngine",
              "O arquivo mudou depois de verificado: a verificação contou %1 linhas (%2 cotações), "
              "a importação leu %3 linhas (%4 cotações).",
              {std::to_string(fileLines), std::to_string(inNumReg_), std::to_string(linesRead),
               std::to_string(quoteLines)}));
  };

  std::int64_t linesRead = 0;
  std::int32_t quoteLines = 0;
  std::string_view line;
  while (!file.atEnd() && boImport_) {
    file.readLine(line);
    if (++linesRead > fileLines) throw changed(linesRead, quoteLines);
    result_.linesRead = static_cast<std::int32_t>(linesRead);
    if (quotes::RecordType(line) == quotes::kQuoteType) {
      ++quoteLines;
      if (pumpEveryLine) {
        pump();
      } else if (--linesToClockRead <= 0) {
        linesToClockRead = kLinesPerClockRead;
        const auto now = options_.clock();
        if (now - lastPump_ >= options_.pumpInterval) {
          lastPump_ = now;
          pump();
        }
      }
      // The row the previous quote line wrote. Right after a batch boundary boSet is set, and
      // this post is where the batch goes to the server (Batches).
      if (HasPendingRow(sets_.cdsImportacao)) sets_.cdsImportacao.Post();
      QuoteValues quote;
      try {
        quote = PrepareQuote(line, run);
      } catch (const quotes::EPieceConvertError& e) {
        throw e.atLine(file.lineNumber());
      }
      if (!sets_.cdsImportacao.Active()) {
        batches_.waitForInFlight();
        sets_.cdsImportacao.SetData(CheckResultServ(server_.GetOpen(), true, 0));
        sets_.cdsImportacao.ExpectRows(inNumReg_);
      }
      if (!sets_.cdsMedia.Active()) {
        sets_.cdsMedia.CreateDataSet();
        sets_.cdsMedia.ExpectRows(inNumReg_);
      }
      StoreQuote(quote, sets_, run);
      observer_.status(importing + std::to_string(run.inserted) + "/" + std::to_string(inNumReg_));
      showProgress(++position);
    }
    if (batches_.lineRead()) {  // a batch boundary
      pump();
      lastPump_ = options_.clock();
      DeactiveShowAvi();
      batches_.openGate();
      observer_.refresh();
    }
  }
  // A stopped run read only part of the file; a run that read it all must have read the file
  // that was checked.
  if (boImport_ && (linesRead != fileLines || quoteLines != inNumReg_))
    throw changed(linesRead, quoteLines);
}

std::exception_ptr ImportEngine::closeHistory(const char* state,
                                              const std::string& errorText) noexcept {
  batches_.abandon();  // never the case on the way here; the call must not overtake it
  if (!historyOpen_) return nullptr;
  historyOpen_ = false;
  try {
    CheckResultServ(server_.SetHistorico(state, historyFile_, errorText), true, 0);
  } catch (const EServerResult& e) {
    if (e.code() == refusal::kMethodUnknown) return nullptr;  // a server without the history
    LogDebugFailure(std::string("IMQ52800: the import history could not be closed as ") + state);
    return std::current_exception();
  } catch (...) {
    LogDebugFailure(std::string("IMQ52800: the import history could not be closed as ") + state);
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace imq::engine
