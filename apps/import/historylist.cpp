/*
 * Decodes the server's history payload, an array of row arrays, into HistoryRow values and writes
 * them as plain lines, an aligned table or a JSON document. Both public listings go through rowsOf
 * and historyRowFrom, which throw at the first row of a wrong shape, so a partial listing is never
 * returned. Texts become UTF-8 while a row is decoded, and the code after that relies on it.
 * Whether a period is incomplete is decided in HistoryRow alone, and every output asks it there.
 */
#include "apps/import/historylist.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <algorithm>

#include "apps/import/tooltext.h"
#include "base/errors.h"
#include "base/refusals.h"

namespace imq::import {

namespace {

constexpr std::size_t kOldFields = 12;  // before the incomplete marker
// Rows of both sizes are accepted; the size tells whether the server sent its own incomplete
// marker.
constexpr std::size_t kFields = 13;

// The message describes the value it is given, so callers pass the whole row and not just the
// field that failed.
[[noreturn]] void malformed(const OleVariant& row) {
  throw EServerResult("the application server returned a history row of another shape (" +
                      row.describe() + ")");
}

// A null becomes an empty text, so from here on the two cannot be told apart; any other kind that
// is not text refuses the row.
std::string textOrEmpty(const OleVariant& v, const OleVariant& row) {
  if (v.isNull()) return {};
  if (v.kind() != OleVariant::Kind::Text) malformed(row);
  return toConsole(v.toText());  // texts arrive in 1252, as every text in the module
}

// Null gets no leniency here: a missing id or count refuses the row rather than counting as 0.
long long integer(const OleVariant& v, const OleVariant& row) {
  if (v.kind() != OleVariant::Kind::Int) malformed(row);
  return static_cast<long long>(v.toInt());
}

// A text Qt cannot read gives an invalid QDateTime, which the caller has to test for.
QDateTime timeOf(const std::string& isoUtc) {
  return QDateTime::fromString(QString::fromStdString(isoUtc), Qt::ISODate);
}

// "18/12/2026 10:40:01 -03": local time, and its zone, since a log may be read elsewhere.
std::string localTime(const std::string& isoUtc) {
  return refusal::LocalTime(isoUtc, true);
}

std::string outcomeText(const std::string& outcome) {
  if (outcome == "running") return utr(QT_TRANSLATE_NOOP("imq-import", "em andamento"));
  if (outcome == "completed") return utr(QT_TRANSLATE_NOOP("imq-import", "concluída"));
  if (outcome == "stopped")
    return utr(QT_TRANSLATE_NOOP("imq-import", "interrompida pelo usuário"));
  if (outcome == "failed") return utr(QT_TRANSLATE_NOOP("imq-import", "falhou"));
  if (outcome == "cutoff")
    return utr(QT_TRANSLATE_NOOP("imq-import", "interrompida (a conexão caiu)"));
  // A code not listed above is shown as it came, so a row with a new outcome is still listed.
  return outcome;
}

// The first line of an error text: the cause, before what it left (a failed import's text says
// the cause first).
std::string firstLine(const std::string& text) {
  // Leading line ends and spaces are skipped first: "\r\nTimeout\r\nRows kept" gives start 2, end
  // 9 and "Timeout". A text of nothing else gives an empty result, and no parentheses are then
  // added to the outcome.
  const std::size_t start = text.find_first_not_of("\r\n ");
  if (start == std::string::npos) return {};
  const std::size_t end = text.find_first_of("\r\n", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string fileText(const HistoryRow& r) {
  return r.fileName.empty() ? utr(QT_TRANSLATE_NOOP("imq-import", "(arquivo sem nome)"))
                            : r.fileName;
}

// The outcome and what it leaves to do: the period incomplete, the cause of a failure.
std::string outcomeAndNotes(const HistoryRow& r) {
  std::string text = outcomeText(r.outcome);
  if (r.incomplete())
    text += "  " + utr(QT_TRANSLATE_NOOP("imq-import",
                                         "período incompleto desde %1: importe o arquivo "
                                         "novamente"),
                       {r.incompleteSince()});
  const std::string why = firstLine(r.error);
  // An error text kept by a completed import is left out here, while the JSON document still
  // carries it.
  if (!why.empty() && r.outcome != "completed") text += "  (" + why + ")";
  return text;
}

// Characters, not bytes: the texts are UTF-8.
std::size_t width(const std::string& text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: "INÍCIO" is 7 bytes but 6
  // characters. Padding by bytes would shift each column after an accent.
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// ISO 8601 in UTC with its zone ("2026-12-18T13:40:01Z"), or null for an empty text.
QJsonValue isoTime(const std::string& isoUtc) {
  if (isoUtc.empty()) return QJsonValue();
  const QDateTime t = timeOf(isoUtc);
  // A time that cannot be read is passed on as it is, so that null keeps meaning that there was
  // none.
  if (!t.isValid()) return QString::fromStdString(isoUtc);
  return t.toUTC().toString(Qt::ISODate);
}

QJsonValue textOrNull(const std::string& text) {
  return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

std::vector<HistoryRow> rowsOf(const OleVariant& payload) {
  if (!payload.isArray()) malformed(payload);
  std::vector<HistoryRow> rows;
  for (const OleVariant& row : payload.toArray()) rows.push_back(historyRowFrom(row));
  return rows;
}

std::vector<std::string> table(const std::vector<HistoryRow>& rows) {
  // The order must match both the headers and the row cells below. Two names also serve as limits:
  // Inserted begins the columns aligned on the right, and Outcome, the last, is the number of
  // padded columns, 8.
  enum Column { Started, Client, File, Cleared, Inserted, Modified, Removed, Batches, Outcome };
  std::vector<std::vector<std::string>> cells;
  cells.push_back({utr(QT_TRANSLATE_NOOP("imq-import", "INÍCIO")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "CLIENTE")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "ARQUIVO")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "APAGOU DESDE")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "INSERIDOS")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "ALTERADOS")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "REMOVIDOS")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "LOTES")),
                   utr(QT_TRANSLATE_NOOP("imq-import", "SITUAÇÃO"))});
  for (const HistoryRow& r : rows)
    cells.push_back({localTime(r.started), r.client.empty() ? "-" : r.client, fileText(r),
                     r.clearedFrom.empty() ? "-" : r.clearedFrom, std::to_string(r.inserted),
                     std::to_string(r.modified), std::to_string(r.rowsRemoved),
                     std::to_string(r.batches), outcomeAndNotes(r)});
  // Outcome gets no width: nothing follows it, so a long cause of failure neither widens the table
  // nor leaves trailing spaces.
  std::vector<std::size_t> widths(Outcome, 0);
  for (const auto& line : cells)
    for (std::size_t c = 0; c < widths.size(); ++c) widths[c] = std::max(widths[c], width(line[c]));

  std::vector<std::string> lines;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const bool marked = i > 0 && rows[i - 1].incomplete();
    std::string line = marked ? "! " : "  ";
    for (std::size_t c = 0; c < widths.size(); ++c) {
      // The width is the largest of its column, header included, so this unsigned subtraction
      // cannot go below zero.
      const std::string pad(widths[c] - width(cells[i][c]), ' ');
      // The counts line up on the right, the texts on the left.
      line += c >= Inserted ? pad + cells[i][c] : cells[i][c] + pad;
      line += "  ";
    }
    line += cells[i][Outcome];
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

QJsonValue isoDateJson(const std::string& ddmmyyyy) {
  // Length is the only test of the form; a text of another length goes out unchanged instead of
  // being cut at wrong places.
  if (ddmmyyyy.size() != 10)
    return ddmmyyyy.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(ddmmyyyy));
  // "18/12/2026" is taken apart as 2026, 12 and 18 and becomes "2026-12-18".
  return QString::fromStdString(ddmmyyyy.substr(6, 4) + "-" + ddmmyyyy.substr(3, 2) + "-" +
                                ddmmyyyy.substr(0, 2));
}

bool HistoryRow::incomplete() const {
  // When the server sends the marker, it alone decides: a failed import with an empty marker
  // counts as complete.
  if (serverMarksIncomplete) return !incompleteFrom.empty();
  // Without the marker it is inferred: something was cleared and the import failed or was cut off.
  // A running or stopped import does not count.
  return !clearedFrom.empty() && (outcome == "failed" || outcome == "cutoff");
}

// Meaningful only while incomplete() is true; for a completed import of an older row this would
// still give its clearing date.
std::string HistoryRow::incompleteSince() const {
  return serverMarksIncomplete ? incompleteFrom : clearedFrom;
}

HistoryRow historyRowFrom(const OleVariant& row) {
  // The fields are read by position below, so the size has to be checked before the first of them
  // is touched.
  if (!row.isArray() || (row.toArray().size() != kFields && row.toArray().size() != kOldFields))
    malformed(row);
  const auto& f = row.toArray();
  HistoryRow r;
  r.id = integer(f[0], row);
  r.started = textOrEmpty(f[1], row);
  r.ended = textOrEmpty(f[2], row);
  r.client = textOrEmpty(f[3], row);
  r.fileName = textOrEmpty(f[4], row);
  r.clearedFrom = textOrEmpty(f[5], row);
  r.rowsRemoved = integer(f[6], row);
  r.batches = integer(f[7], row);
  r.inserted = integer(f[8], row);
  r.modified = integer(f[9], row);
  r.outcome = textOrEmpty(f[10], row);
  r.error = textOrEmpty(f[11], row);
  if (f.size() == kFields) {
    r.serverMarksIncomplete = true;
    r.incompleteFrom = textOrEmpty(f[12], row);
  }
  return r;
}

// Unlike the table, which puts "-" for a missing client, this line has no columns to keep and
// simply leaves it out.
std::string formatHistoryRow(const HistoryRow& r) {
  std::string line = r.incomplete() ? "! " : "  ";
  line += localTime(r.started) + "  ";
  if (!r.client.empty()) line += r.client + "  ";
  line += fileText(r) + "  ";
  line += r.clearedFrom.empty()
              ? utr(QT_TRANSLATE_NOOP("imq-import", "nada apagado"))
              : utr(QT_TRANSLATE_NOOP("imq-import", "a partir de %1"), {r.clearedFrom});
  line += "  " + countText(r.inserted, QT_TRANSLATE_NOOP("imq-import", "%1 inserido"),
                           QT_TRANSLATE_NOOP("imq-import", "%1 inseridos"));
  line += ", " + countText(r.modified, QT_TRANSLATE_NOOP("imq-import", "%1 alterado"),
                           QT_TRANSLATE_NOOP("imq-import", "%1 alterados"));
  line += ", " + countText(r.rowsRemoved, QT_TRANSLATE_NOOP("imq-import", "%1 removido"),
                           QT_TRANSLATE_NOOP("imq-import", "%1 removidos"));
  line += ", " + countText(r.batches, QT_TRANSLATE_NOOP("imq-import", "%1 lote"),
                           QT_TRANSLATE_NOOP("imq-import", "%1 lotes"));
  line += "  " + outcomeAndNotes(r);
  return line;
}

std::vector<std::string> formatHistory(const OleVariant& payload, bool asTable) {
  const std::vector<HistoryRow> rows = rowsOf(payload);
  // Tested before the table is built, so an empty history gives this sentence and not a lone
  // header.
  if (rows.empty()) return {utr(QT_TRANSLATE_NOOP("imq-import", "Nenhuma importação registrada."))};
  if (asTable) return table(rows);
  std::vector<std::string> lines;
  for (const HistoryRow& r : rows) lines.push_back(formatHistoryRow(r));
  return lines;
}

// An empty history gives an empty "imports" array, not the sentence of the text listing.
QJsonDocument historyJson(const OleVariant& payload) {
  QJsonArray imports;
  for (const HistoryRow& r : rowsOf(payload)) {
    QJsonObject o;
    o[QStringLiteral("id")] = r.id;
    o[QStringLiteral("started")] = isoTime(r.started);
    o[QStringLiteral("ended")] = isoTime(r.ended);
    o[QStringLiteral("client")] = textOrNull(r.client);
    o[QStringLiteral("file")] = textOrNull(r.fileName);
    o[QStringLiteral("clearedFrom")] = isoDateJson(r.clearedFrom);
    o[QStringLiteral("rowsRemoved")] = r.rowsRemoved;
    o[QStringLiteral("batches")] = r.batches;
    o[QStringLiteral("inserted")] = r.inserted;
    o[QStringLiteral("modified")] = r.modified;
    // The server's own code, untranslated, so that a script reads the same word in whatever
    // language the run speaks.
    o[QStringLiteral("outcome")] = QString::fromStdString(r.outcome);
    o[QStringLiteral("error")] = textOrNull(r.error);
    // The key is present in every entry, null when the period is complete, so a reader need not
    // test for its absence.
    o[QStringLiteral("incompleteFrom")] =
        r.incomplete() ? isoDateJson(r.incompleteSince()) : QJsonValue();
    imports.append(o);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("imports"), imports}});
}

}  // namespace imq::import
