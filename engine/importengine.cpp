#include "engine/importengine.h"

#include <QtGlobal>
#include <optional>

#include "base/codepage.h"
#include "base/consiste.h"
#include "base/translate.h"
#include "engine/aggregation.h"
#include "engine/batches.h"
#include "engine/changeposting.h"
#include "host/core/hostui.h"
#include "protocol/rdmcontract.h"
#include "quotes/conversions.h"
#include "quotes/filechecks.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::engine {

EImportIncomplete::~EImportIncomplete() = default;
EFileChanged::~EFileChanged() = default;

namespace {

// Quote lines between two reads of the clock when pumping by time. A read costs ~40 ns here,
// a line ~0.5-1 us, so every 16th line keeps the clock out of the loop's cost and the pump
// within a few hundredths of a millisecond of its time.
constexpr std::int32_t kLinesPerClockRead = 16;

bool HasPendingRow(const dataset::TClientDataSet& ds) {
  return ds.State() == dataset::TDataSetState::dsInsert ||
         ds.State() == dataset::TDataSetState::dsEdit;
}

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
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return tr("ImportEngine", "erro desconhecido");
  }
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

void LogWarning(const std::string& text) {
  qWarning("IMQ52800: %s", cp1252ToUtf8(text).c_str());
}

}  // namespace

struct ImportEngine::Checked {
  std::string fileSystemPath;
  quotes::FileScan scan;
};

ImportEngine::ImportEngine(IImportView& view, const TMessages& msgPadrao,
                           serverlink::IRdmImpBovespa& server, ImportOptions options)
    : view_(view), msg_(msgPadrao), server_(server), pipeline_(server), options_(options) {
  if (!options_.clock) options_.clock = &std::chrono::steady_clock::now;
  // One place binds the posting, whatever front end drives the run. In the line loop a batch
  // boundary sends without waiting; every other post waits for the batch in flight, then
  // sends and waits for its own packet.
  auto posting = [this](dataset::TClientDataSet& ds) {
    if (!boSet_) return;
    if (pipelined_) {
      pipeline_.post(ds);
      return;
    }
    pipeline_.finish();
    cdsImportacaoAfterPost(ds, server_, boSet_);
  };
  sets_.cdsImportacao.AfterPost = posting;
  sets_.cdsImportacao.BeforeDelete = posting;
}

void ImportEngine::run() {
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

  Checked checked;
  try {
    // Preparation: a failure here ends the command as it stands, with nothing cleared.
    view_.setStatus("");
    if (!prepare(checked)) return;
    clear(checked);
  } catch (...) {
    result_.outcome = ImportResult::Outcome::Failed;
    result_.error = CurrentErrorText();
    throw;
  }

  RunState run;
  std::optional<quotes::QuotesFile> file;
  bool allSent = false;  // the server holds the whole file (or all of a stopped run's lines)
  try {
    view_.pathChanged();
    boSet_ = false;
    boImport_ = true;
    view_.compState(false);
    view_.setStatus(msg_.Msg("Importando"));
    view_.refresh();

    file.emplace(checked.fileSystemPath);
    importLines(*file, run, checked.scan.lines);
    if (boImport_ && file->digest() != checked.scan.digest)
      throw EFileChanged(tr("ImportEngine",
                            "O arquivo mudou depois de verificado: a importação leu um conteúdo "
                            "diferente do que foi verificado."));

    view_.refresh();
    boSet_ = true;
    if (HasPendingRow(sets_.cdsImportacao)) sets_.cdsImportacao.Post();  // sends the rest
    pipeline_.finish();  // a run whose last rows went with the last batch
    sets_.cdsImportacao.Close();
    sets_.cdsMedia.Close();
    allSent = true;

    const bool completed = boImport_;
    result_.inserted = run.inserted;
    result_.grouped = run.grouped;
    result_.lastDate = run.latestDay + "/" + run.latestMonth + "/" + run.latestYear;
    closeHistory(completed ? "completed" : "stopped", "");
    if (completed) {
      view_.setStatus(msg_.Msg("Imp_Done"));
      view_.flush();
      msg_.ShowMsg("Imp_Done", TMsgDlgType::mtInformation, mbOK, 0);
    } else {
      view_.setStatus(msg_.Msg("Imp_Canc"));
      view_.setProgressPosition(view_.progressMax());
      view_.flush();
    }
    boSet_ = false;
    view_.setTotImpCaption(std::to_string(run.inserted));
    view_.setPeriodCaption(view_.periodCaption() + result_.lastDate);
    view_.setRegAgrupCaption(std::to_string(run.grouped));
    view_.compState(true);
    file->close();
    result_.outcome = completed ? ImportResult::Outcome::Completed : ImportResult::Outcome::Stopped;
  } catch (...) {
    const std::exception_ptr cause = std::current_exception();
    // The connection carries nothing else while a batch is in flight; what the server says
    // of it changes nothing now: the run has failed either way.
    pipeline_.abandon();
    Quietly([&] { view_.compState(true); });
    if (file) Quietly([&] { file->close(); });
    // Rows and unsent changes of a failed run would otherwise be taken up by the next run.
    Quietly([&] { sets_.cdsImportacao.Close(); });
    Quietly([&] { sets_.cdsMedia.Close(); });
    Quietly([&] { view_.setDetailsEnabled(false); });
    Quietly([&] {
      view_.setStatus("");
      view_.flush();
    });
    if (allSent) {  // what failed came after the last send: nothing is missing on the server
      closeHistory("failed", CurrentErrorText());
      result_.outcome = ImportResult::Outcome::Failed;
      result_.error = CurrentErrorText();
      throw;
    }
    const std::string text =
        trArg("ImportEngine",
              "A importação não terminou. O período a partir de %1 contém agora só parte do "
              "arquivo; importe o arquivo novamente para restaurá-lo.",
              {result_.firstDate}) +
        "\n" + CurrentErrorText();
    closeHistory("failed", text);
    result_.outcome = ImportResult::Outcome::Failed;
    result_.error = text;
    result_.inserted = run.inserted;
    result_.grouped = run.grouped;
    throw EImportIncomplete(text, cause);
  }
}

bool ImportEngine::prepare(Checked& checked) {
  const std::string pathText = view_.pathText();
  checked.fileSystemPath = view_.fileSystemPath();
  quotes::FileScan& scan = checked.scan;
  try {
    quotes::Vd_Arquivo(pathText, checked.fileSystemPath, msg_);
    // The whole file is checked before the server is asked to clear anything: a file that
    // cannot be imported in full must leave the stored quotes as they are.
    scan = quotes::ScanFile(checked.fileSystemPath);
    if (scan.header != quotes::FileScan::Header::Valid) MensErro(msg_.Msg("Arq_Inv"), true);
    if (!scan.problem.empty()) MensErro(scan.problem, true);
  } catch (...) {
    Quietly([&] { view_.focusPath(); });
    throw;
  }
  inNumReg_ = scan.quoteLines;
  result_.quoteLines = scan.quoteLines;
  if (!scan.periodFound()) MensErro(msg_.Msg("Arq_Inv"), true);
  if (!scan.hasTrailer && !options_.acceptMissingTrailer && !view_.confirmMissingTrailer()) {
    result_.error =
        tr("ImportEngine", "O arquivo não tem o registro final (trailer); nada foi importado.");
    return false;
  }
  return true;
}

void ImportEngine::clear(const Checked& checked) {
  const quotes::FileScan& scan = checked.scan;
  historyFile_ = HistoryFileName(view_.pathText());
  // The server opens the history row at the clearing even when this call fails, so the row
  // is closed at the end all the same; a history that cannot be written stops no import.
  historyOpen_ = true;
  try {
    CheckResultServ(server_.SetHistorico("started", historyFile_, ""), true, 0);
  } catch (const std::exception& e) {
    LogWarning(std::string("the import history could not be opened: ") + e.what());
  }
  try {
    OleVariant vMonth(scan.firstMonth), vYear(scan.firstYear), vDay(scan.firstDay);
    CheckResultServ(server_.SetDelDtSup(vMonth, vYear, vDay), true, 0);
    result_.firstDate = DatePartText(vDay, "day") + "/" + DatePartText(vMonth, "month") + "/" +
                        DatePartText(vYear, "year");
    view_.setPeriodCaption(result_.firstDate + " a ");
  } catch (...) {
    closeHistory("failed", CurrentErrorText());
    throw;
  }
}

void ImportEngine::importLines(quotes::QuotesFile& file, RunState& run, std::int64_t fileLines) {
  std::int32_t batchLines = 1;
  pipelined_ = true;
  struct EndPipelining {
    bool& flag;
    ~EndPipelining() { flag = false; }
  } endPipelining{pipelined_};
  view_.setProgressPosition(0);
  view_.setProgressMax(inNumReg_);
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
        view_.processMessages();
      } else if (--linesToClockRead <= 0) {
        linesToClockRead = kLinesPerClockRead;
        const auto now = options_.clock();
        if (now - lastPump_ >= options_.pumpInterval) {
          lastPump_ = now;
          view_.processMessages();
        }
      }
      // The row the previous quote line wrote; right after a batch boundary (boSet true)
      // its post sends the change log.
      if (HasPendingRow(sets_.cdsImportacao)) sets_.cdsImportacao.Post();
      QuoteValues quote;
      try {
        quote = PrepareQuote(line, run);
      } catch (const quotes::EPieceConvertError& e) {
        throw e.atLine(file.lineNumber());
      }
      if (!sets_.cdsImportacao.Active()) {
        pipeline_.finish();
        sets_.cdsImportacao.SetData(CheckResultServ(server_.GetOpen(), true, 0));
      }
      if (!sets_.cdsMedia.Active()) sets_.cdsMedia.CreateDataSet();
      StoreQuote(quote, sets_, run);
      view_.setStatus(msg_.Msg("Importando") + std::to_string(run.inserted) + "/" +
                      std::to_string(inNumReg_));
      view_.setProgressPosition(view_.progressPosition() + 1);
    }
    boSet_ = false;
    if (batchLines >= kBatchLines) {
      view_.processMessages();
      lastPump_ = options_.clock();
      DeactiveShowAvi();
      batchLines = 1;
      boSet_ = true;
      view_.refresh();
    } else {
      ++batchLines;
    }
  }
  // A stopped run read only part of the file; a run that read it all must have read the file
  // that was checked.
  if (boImport_ && (linesRead != fileLines || quoteLines != inNumReg_))
    throw changed(linesRead, quoteLines);
}

void ImportEngine::closeHistory(const char* state, const std::string& errorText) noexcept {
  pipeline_.abandon();  // never the case on the way here; the call must not overtake it
  if (!historyOpen_) return;
  historyOpen_ = false;
  try {
    CheckResultServ(server_.SetHistorico(state, historyFile_, errorText), true, 0);
  } catch (...) {
    logDroppedFailure(std::string("the import history could not be closed as ") + state);
  }
}

}  // namespace imq::engine
