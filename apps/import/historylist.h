#pragma once
// The import history as imq-import --history lists it, newest first: each import's start, the
// client, the file's name, the date it cleared from, the counts and the outcome. An import
// that ended after its clearing without completing (stopped, failed, cut off) left its period
// with only part of the file until a later completed import covered it again: its line starts
// with "!" and says "período incompleto desde DD/MM/AAAA".
//
// Three forms: one line per import (a log, a pipe), a table with a header and aligned columns
// (a terminal), and a JSON document (--json; docs/daily-import.md gives its shape).

#include <QJsonDocument>
#include <QJsonValue>
#include <string>
#include <vector>

#include "base/olevariant.h"

namespace imq::import {

// One row of GetHistorico's payload: [id, started, ended, client, fileName, clearedFrom,
// rowsRemoved, batches, inserted, modified, outcome, error, incompleteFrom]; a server that
// predates the last element sends the first twelve. Raises EServerResult for a row of another
// shape.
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

HistoryRow historyRowFrom(const OleVariant& row);

// The line for a row (UTF-8, no line end); started is shown in local time with its zone.
std::string formatHistoryRow(const HistoryRow& row);

// Every row of GetHistorico's payload: one line each, or with table a header and aligned
// columns; a line saying there is none when it holds none.
std::vector<std::string> formatHistory(const OleVariant& payload, bool table = false);

// The payload as a JSON document: {"imports": [{...}, ...]}.
QJsonDocument historyJson(const OleVariant& payload);

// "YYYY-MM-DD" of a date as the history and the checks write it ("DD/MM/AAAA"), for --json;
// null for an empty text.
QJsonValue isoDateJson(const std::string& ddmmyyyy);

}  // namespace imq::import
