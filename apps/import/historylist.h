#pragma once
// The import history as imq-import --history lists it, newest first, in the words the import
// screen shares (serverlink/importhistory.h): one line per import (a log, a pipe), a table with a
// header and aligned columns (a terminal), and a JSON document (--json; docs/daily-import.md
// gives its shape). An import whose period holds only part of its file has its line start with
// "!" and say "período incompleto desde DD/MM/AAAA".

#include <QJsonDocument>
#include <QJsonValue>
#include <string>
#include <vector>

#include "base/olevariant.h"
#include "serverlink/importhistory.h"

namespace imq::import {

using serverlink::HistoryRow;
using serverlink::historyRowFrom;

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
