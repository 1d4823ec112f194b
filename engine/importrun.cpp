#include "engine/importrun.h"

#include <optional>

#include "engine/aggregation.h"
#include "host/core/consiste.h"
#include "host/core/hostui.h"
#include "quotes/conversions.h"
#include "quotes/filechecks.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::engine {

namespace {

// Lines after which the change log is sent (the batch boundary falls after every 1000th
// line of the file, whatever its type).
constexpr std::int32_t kBatchLines = 1000;

bool HasPendingRow(const dataset::TClientDataSet& ds) {
  return ds.State() == dataset::TDataSetState::dsInsert ||
         ds.State() == dataset::TDataSetState::dsEdit;
}

// Clean-up on the failure path must not hide the failure that led there.
template <typename F>
void Quietly(F&& f) noexcept {
  try {
    f();
  } catch (...) {
  }
}

}  // namespace

ImportRun::ImportRun(IImportView& view, const TMessages& msgPadrao, QuoteRecordSets& recordSets,
                     serverlink::IRdmImpBovespa& server, module::ModuleState& state)
    : view_(view), msg_(msgPadrao), sets_(recordSets), server_(server), state_(state) {}

void ImportRun::Vd_Arquivo() {
  quotes::Vd_Arquivo(view_.pathText(), msg_, [this] { view_.focusPath(); });
}

void ImportRun::ClearETL() {
  quotes::ClearETL(view_.pathText(), msg_, server_, state_.inNumReg,
                   [this](const std::string& caption) { view_.setPeriodCaption(caption); });
}

void ImportRun::Vd_Header(const std::string& path) {
  quotes::Vd_Header(path, msg_, [this] { view_.focusPath(); });
}

void ImportRun::sbtImportExportClick() {
  // The run pumps window messages; a click on Import that slips through one of those pumps
  // must not start a second run inside the first.
  if (running_) return;
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};

  // Preparation: a failure here ends the command as it stands.
  view_.setStatus("");
  Vd_Arquivo();
  // The header check comes before the period scan, because the scan has the server delete
  // its quotes from the file's first date on: a file without a valid header must not get
  // that far.
  Vd_Header(view_.pathText());
  ClearETL();
  RunState run;
  view_.pathChanged();
  state_.boSet = false;
  state_.boImport = true;
  view_.compState(false);
  view_.setStatus(msg_.Msg("Importando"));
  view_.refresh();

  std::optional<quotes::QuotesFile> file;
  try {
    file.emplace(view_.pathText());
    importLines(*file, run);

    view_.refresh();
    state_.boSet = true;
    if (HasPendingRow(sets_.cdsImportacao)) sets_.cdsImportacao.Post();  // sends the rest
    sets_.cdsImportacao.Close();
    sets_.cdsMedia.Close();

    if (state_.boImport) {
      view_.setStatus(msg_.Msg("Imp_Done"));
      view_.flush();
      msg_.ShowMsg("Imp_Done", TMsgDlgType::mtInformation, mbOK, 0);
    } else {
      view_.setStatus(msg_.Msg("Imp_Canc"));
      view_.setProgressPosition(view_.progressMax());
      view_.flush();
    }
    state_.boSet = false;
    view_.setTotImpCaption(std::to_string(run.inserted));
    view_.setPeriodCaption(view_.periodCaption() + run.latestDay + "/" + run.latestMonth + "/" +
                           run.latestYear);
    view_.setRegAgrupCaption(std::to_string(run.grouped));
    view_.compState(true);
    file->close();
  } catch (...) {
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
    throw;
  }
}

void ImportRun::importLines(quotes::QuotesFile& file, RunState& run) {
  std::int32_t batchLines = 1;
  view_.setProgressPosition(0);
  view_.setProgressMax(state_.inNumReg);
  run.inserted = 0;
  run.grouped = 0;

  std::string_view line;
  while (!file.atEnd() && state_.boImport) {
    file.readLine(line);
    if (quotes::RecordType(line) == quotes::kQuoteType) {
      view_.processMessages();
      // The row the previous quote line wrote; right after a batch boundary (boSet true)
      // its post sends the change log.
      if (HasPendingRow(sets_.cdsImportacao)) sets_.cdsImportacao.Post();
      QuoteValues quote;
      try {
        quote = PrepareQuote(line, run);
      } catch (const quotes::EPieceConvertError& e) {
        throw e.atLine(file.lineNumber());
      }
      if (!sets_.cdsImportacao.Active())
        sets_.cdsImportacao.SetData(CheckResultServ(server_.GetOpen(), true, 0));
      if (!sets_.cdsMedia.Active()) sets_.cdsMedia.CreateDataSet();
      StoreQuote(quote, sets_, run);
      view_.setStatus(msg_.Msg("Importando") + std::to_string(run.inserted) + "/" +
                      std::to_string(state_.inNumReg));
      view_.setProgressPosition(view_.progressPosition() + 1);
    }
    state_.boSet = false;
    if (batchLines >= kBatchLines) {
      view_.processMessages();
      DeactiveShowAvi();
      batchLines = 1;
      state_.boSet = true;
      view_.refresh();
    } else {
      ++batchLines;
    }
  }
}

}  // namespace imq::engine
