#pragma once
// The import history the server keeps (GetHistorico), read and put into words the same way for
// every front end: imq-import --history prints it, the import screen shows it in its history
// window and tells from it what the store lacks. Newest first: each import's start, the client,
// the file's name, the date it cleared from, the counts and the outcome. An import that ended
// after its clearing without completing (stopped, failed, cut off) left its period with only
// part of the file until a later completed import covered it again: it is marked incomplete,
// "período incompleto desde DD/MM/AAAA".
//
// Two forms: one line per import (a log, a pipe) and a table of columns under a header (a
// terminal, a window). The words are in the user's language and, unlike the module's other
// texts, UTF-8: they go to a console or a widget as they are. A row's own texts (client, file,
// error) are converted from the wire's 1252 once, when the row is read.

#include <string>
#include <vector>

#include "base/olevariant.h"

namespace imq::serverlink {

// One row of GetHistorico's payload: [id, started, ended, client, fileName, clearedFrom,
// rowsRemoved, batches, inserted, modified, outcome, error, incompleteFrom]; a server that
// predates the last element sends the first twelve. Texts are UTF-8.
struct HistoryRow {
  long long id = 0;
  std::string started, ended;  // ISO-8601 UTC; ended empty while running
  std::string client, fileName;
  std::string clearedFrom;  // DD/MM/AAAA; empty when nothing was cleared
  long long rowsRemoved = 0, batches = 0, inserted = 0, modified = 0;
  std::string outcome;  // running, completed, stopped, failed, cutoff
  std::string error;
  // DD/MM/AAAA from which the store holds only part of this import's file; empty when whole.
  std::string incompleteFrom;
  bool serverMarksIncomplete = false;  // the row had the thirteenth element

  // The period from incompleteFrom on is partial. From a server that does not say, the
  // estimate of the rows themselves: failed or cut off after the clearing.
  bool incomplete() const;
  // The date the period is incomplete from (incompleteFrom, or for the estimate clearedFrom).
  std::string incompleteSince() const;
};

// Raise EServerResult for a row (or a payload) of another shape.
HistoryRow historyRowFrom(const OleVariant& row);
std::vector<HistoryRow> historyRowsFrom(const OleVariant& payload);

// The columns of the table form, in order.
enum HistoryColumn {
  kHistoryStarted,
  kHistoryClient,
  kHistoryFile,
  kHistoryCleared,
  kHistoryInserted,
  kHistoryModified,
  kHistoryRemoved,
  kHistoryBatches,
  kHistoryOutcome,
  kHistoryColumns
};
// The counts, which line up on the right.
inline bool historyColumnIsCount(int column) {
  return column >= kHistoryInserted && column <= kHistoryBatches;
}

// The table's header, one title a column.
std::vector<std::string> historyHeaders();
// A row's cells, one a column: the start in local time with its zone, "-" for no client and
// for nothing cleared, the outcome with what it leaves to do (historyOutcomeAndNotes).
std::vector<std::string> historyCells(const HistoryRow& row);

// "18/12/2026 10:40:01 -03": the start in local time, and its zone, since a log may be read
// elsewhere.
std::string historyStartText(const HistoryRow& row);
// The outcome in words ("concluída", "interrompida (a conexão caiu)", ...).
std::string historyOutcomeText(const std::string& outcome);
// The file's name, or words saying it has none.
std::string historyFileText(const HistoryRow& row);
// The last line of the error text: the cause, after the notes that lead to it.
std::string historyCause(const HistoryRow& row);
// The outcome and what it leaves to do: the period incomplete, the cause of a failure.
std::string historyOutcomeAndNotes(const HistoryRow& row);

// The line for a row (no line end), marked "! " when incomplete.
std::string historyLine(const HistoryRow& row);
// Every row: one line each, or with table a header and columns aligned in characters; a line
// saying there is none when there is none.
std::vector<std::string> historyLines(const std::vector<HistoryRow>& rows, bool table);
// "Nenhuma importação registrada."
std::string noHistoryText();

}  // namespace imq::serverlink
