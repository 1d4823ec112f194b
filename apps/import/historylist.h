#pragma once
// The import history as imq-import --history lists it: one line per import, newest first,
// with its start, the file's name, the period it cleared, the counts and the outcome. An
// import that failed or was cut off after its clearing left the period with only part of the
// file; its line starts with "!" and says to import the file again.

#include <string>
#include <vector>

#include "base/olevariant.h"

namespace imq::import {

// One row of GetHistorico's payload: [id, started, ended, client, fileName, clearedFrom,
// rowsRemoved, batches, inserted, modified, outcome, error]. Raises EServerResult for a row of
// another shape.
struct HistoryRow {
  long long id = 0;
  std::string started, ended;  // ISO-8601 UTC; ended empty while running
  std::string client, fileName;
  std::string clearedFrom;  // DD/MM/AAAA; empty when nothing was cleared
  long long rowsRemoved = 0, batches = 0, inserted = 0, modified = 0;
  std::string outcome;  // running, completed, stopped, failed, cutoff
  std::string error;

  // Failed or cut off after the clearing: the store holds only part of the file's period.
  bool incomplete() const;
};

HistoryRow historyRowFrom(const OleVariant& row);

// The line for a row (UTF-8, no line end); started is shown in local time.
std::string formatHistoryRow(const HistoryRow& row);

// Every line of GetHistorico's payload, or one saying there is none.
std::vector<std::string> formatHistory(const OleVariant& payload);

}  // namespace imq::import
