#include "apps/import/historylist.h"

#include <QDateTime>

#include "apps/import/tooltext.h"
#include "base/errors.h"

namespace imq::import {

namespace {

constexpr std::size_t kFields = 12;

[[noreturn]] void malformed(const OleVariant& row) {
  throw EServerResult("the application server returned a history row of another shape (" +
                      row.describe() + ")");
}

std::string textOrEmpty(const OleVariant& v, const OleVariant& row) {
  if (v.isNull()) return {};
  if (v.kind() != OleVariant::Kind::Text) malformed(row);
  return toConsole(v.toText());  // texts arrive in 1252, as every text in the module
}

long long integer(const OleVariant& v, const OleVariant& row) {
  if (v.kind() != OleVariant::Kind::Int) malformed(row);
  return static_cast<long long>(v.toInt());
}

std::string localTime(const std::string& isoUtc) {
  const QDateTime t = QDateTime::fromString(QString::fromStdString(isoUtc), Qt::ISODate);
  if (!t.isValid()) return isoUtc;
  return t.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")).toStdString();
}

std::string outcomeText(const std::string& outcome) {
  if (outcome == "running") return utr(QT_TRANSLATE_NOOP("imq-import", "em andamento"));
  if (outcome == "completed") return utr(QT_TRANSLATE_NOOP("imq-import", "concluída"));
  if (outcome == "stopped")
    return utr(QT_TRANSLATE_NOOP("imq-import", "interrompida pelo usuário"));
  if (outcome == "failed") return utr(QT_TRANSLATE_NOOP("imq-import", "falhou"));
  if (outcome == "cutoff")
    return utr(QT_TRANSLATE_NOOP("imq-import", "interrompida (a conexão caiu)"));
  return outcome;
}

// The last line of an error text: the cause, after the notes that lead to it.
std::string lastLine(const std::string& text) {
  std::size_t end = text.find_last_not_of("\r\n ");
  if (end == std::string::npos) return {};
  const std::size_t start = text.find_last_of('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end + 1 - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace

bool HistoryRow::incomplete() const {
  return !clearedFrom.empty() && (outcome == "failed" || outcome == "cutoff");
}

HistoryRow historyRowFrom(const OleVariant& row) {
  if (!row.isArray() || row.toArray().size() != kFields) malformed(row);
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
  return r;
}

std::string formatHistoryRow(const HistoryRow& r) {
  std::string line = r.incomplete() ? "! " : "  ";
  line += localTime(r.started) + "  ";
  if (!r.client.empty()) line += r.client + "  ";
  line +=
      r.fileName.empty() ? utr(QT_TRANSLATE_NOOP("imq-import", "(arquivo sem nome)")) : r.fileName;
  line += "  ";
  line += r.clearedFrom.empty()
              ? utr(QT_TRANSLATE_NOOP("imq-import", "nada apagado"))
              : utr(QT_TRANSLATE_NOOP("imq-import", "a partir de %1"), {r.clearedFrom});
  line += "  " +
          utr(QT_TRANSLATE_NOOP("imq-import", "%1 inseridos, %2 alterados, %3 removidos, %4 lotes"),
              {std::to_string(r.inserted), std::to_string(r.modified),
               std::to_string(r.rowsRemoved), std::to_string(r.batches)});
  line += "  " + outcomeText(r.outcome);
  if (r.incomplete())
    line += "  " + utr(QT_TRANSLATE_NOOP("imq-import", "INCOMPLETO: importe o arquivo novamente"));
  const std::string why = lastLine(r.error);
  if (!why.empty() && r.outcome != "completed") line += "  (" + why + ")";
  return line;
}

std::vector<std::string> formatHistory(const OleVariant& payload) {
  if (!payload.isArray()) malformed(payload);
  std::vector<std::string> lines;
  for (const OleVariant& row : payload.toArray())
    lines.push_back(formatHistoryRow(historyRowFrom(row)));
  if (lines.empty())
    lines.push_back(utr(QT_TRANSLATE_NOOP("imq-import", "Nenhuma importação registrada.")));
  return lines;
}

}  // namespace imq::import
