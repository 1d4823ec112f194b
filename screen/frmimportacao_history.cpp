// What the store lacks and what was imported into it, from the server's import history: the
// notice of an incomplete period in the host's status bar, and the history window.
#include "screen/frmimportacao.h"

#include <QString>
#include <QStringList>

#include "base/consiste.h"
#include "base/debuglog.h"
#include "base/refusals.h"
#include "base/translate.h"
#include "host/widgets/uitext.h"
#include "protocol/rdmcontract.h"

namespace imq::screen {

namespace {

// An incomplete period may have been left by an import long ago: the notice looks as far back
// as the server lists.
constexpr std::int32_t kHistoryRows = protocol::kMaxHistoryRows;

QString text(const char* sourceUtf8) {
  return widgets::fromCp1252(imq::tr("TfrmImportacao", sourceUtf8));
}

QString utf8(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

void TfrmImportacao::readHistory(bool connect) noexcept {
  // A run has the connection: a batch may be in flight, and nothing else may go on it then.
  if (engine_.running()) return;
  history_.clear();
  historyProblem_.clear();
  historyKept_ = true;
  try {
    if (!connect && !netImpBov.Connected()) {
      historyProblem_ = netImpBov.LastError().empty()
                            ? imq::tr("TfrmImportacao", "sem conexão com o servidor")
                            : netImpBov.LastError();
    } else {
      history_ =
          serverlink::historyRowsFrom(CheckResultServ(remote_.GetHistorico(kHistoryRows), true, 0));
    }
  } catch (const EServerResult& e) {
    // A server older than the history keeps none: there is nothing to tell, and nothing wrong.
    if (e.code() == refusal::kMethodUnknown)
      historyKept_ = false;
    else
      historyProblem_ = e.what();
  } catch (const std::exception& e) {
    historyProblem_ = e.what();
  } catch (...) {
    historyProblem_ = imq::tr("TfrmImportacao", "erro desconhecido");
  }
  if (!historyProblem_.empty())
    LogDebug("IMQ52800: the import history could not be read: " + historyProblem_);
  try {
    showStoreNotice();
    fillHistoryWindow();
  } catch (...) {
    logDroppedFailure("showing the import history");
  }
}

void TfrmImportacao::showStoreNotice() {
  if (!historyProblem_.empty()) {
    panAviso.Show(text(QT_TRANSLATE_NOOP(
                      "TfrmImportacao",
                      "O histórico de importações não pôde ser lido; não se sabe se a base tem "
                      "períodos incompletos.")),
                  widgets::fromCp1252(historyProblem_));
    return;
  }
  const serverlink::HistoryRow* newest = nullptr;
  int incomplete = 0;
  for (const serverlink::HistoryRow& row : history_) {
    if (!row.incomplete()) continue;
    if (!newest) newest = &row;
    ++incomplete;
  }
  if (!newest) {
    panAviso.Clear();
    return;
  }
  QString notice =
      text(QT_TRANSLATE_NOOP("TfrmImportacao",
                             "Período incompleto desde %1: %2, %3.\nImporte esse arquivo "
                             "novamente para completar o período."))
          .arg(utf8(newest->incompleteSince()), utf8(serverlink::historyFileText(*newest)),
               utf8(serverlink::historyOutcomeText(newest->outcome)));
  if (incomplete > 1) {  // on the first line, after the newest
    const qsizetype lineEnd = notice.indexOf(QLatin1Char('\n'));
    notice.insert(lineEnd < 0 ? notice.size() : lineEnd,
                  QLatin1Char(' ') + text(QT_TRANSLATE_NOOP("TfrmImportacao",
                                                            "(%1 períodos incompletos no "
                                                            "histórico)"))
                                         .arg(QString::number(incomplete)));
  }
  panAviso.OnLink = [this] { ShowHistory(); };
  panAviso.Show(notice, utf8(serverlink::historyLine(*newest)).trimmed(),
                text(QT_TRANSLATE_NOOP("TfrmImportacao", "Ver histórico")));
}

bool TfrmImportacao::ShowHistory() {
  if (!historyWindow_) {
    historyWindow_ = new widgets::TTableWindow(
        this, QStringLiteral("frmHistorico"),
        text(QT_TRANSLATE_NOOP("TfrmImportacao", "Histórico de importações")));
    historyWindow_->OnRefresh = [this] { readHistory(true); };
  }
  readHistory(true);  // nothing is read while a run goes on: the window shows the last rows
  fillHistoryWindow();
  historyWindow_->FitToContents();
  historyWindow_->show();
  historyWindow_->raise();
  historyWindow_->activateWindow();
  return true;
}

void TfrmImportacao::fillHistoryWindow() {
  if (!historyWindow_) return;
  QStringList titles;
  for (const std::string& title : serverlink::historyHeaders()) titles << utf8(title);
  std::vector<int> counts;
  for (int c = 0; c < serverlink::kHistoryColumns; ++c)
    if (serverlink::historyColumnIsCount(c)) counts.push_back(c);
  historyWindow_->SetColumns(titles, counts);

  std::vector<widgets::TTableWindow::Row> rows;
  for (const serverlink::HistoryRow& r : history_) {
    widgets::TTableWindow::Row row;
    for (const std::string& cell : serverlink::historyCells(r)) row.cells << utf8(cell);
    // The outcome's parts (how it ended, what it left to do, its cause), a line each.
    row.cells[serverlink::kHistoryOutcome].replace(QStringLiteral("  "), QStringLiteral("\n"));
    row.marked = r.incomplete();
    row.tooltip = utf8(r.error).trimmed();
    rows.push_back(std::move(row));
  }
  historyWindow_->SetRows(rows);
  if (!historyProblem_.empty())
    historyWindow_->SetNote(
        text(
            QT_TRANSLATE_NOOP("TfrmImportacao", "O histórico de importações não pôde ser lido: %1"))
            .arg(widgets::fromCp1252(historyProblem_)));
  else if (!historyKept_)
    historyWindow_->SetNote(text(
        QT_TRANSLATE_NOOP("TfrmImportacao", "O servidor não guarda histórico de importações.")));
  else if (history_.empty())
    historyWindow_->SetNote(utf8(serverlink::noHistoryText()));
  else
    historyWindow_->SetNote({});
  historyWindow_->SetRefreshEnabled(!running_);
}

}  // namespace imq::screen
