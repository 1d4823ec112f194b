#include "apps/import/historylist.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace imq::import {

namespace {

// ISO 8601 in UTC with its zone ("2026-12-18T13:40:01Z"), or null for an empty text.
QJsonValue isoTime(const std::string& isoUtc) {
  if (isoUtc.empty()) return QJsonValue();
  const QDateTime t = QDateTime::fromString(QString::fromStdString(isoUtc), Qt::ISODate);
  if (!t.isValid()) return QString::fromStdString(isoUtc);
  return t.toUTC().toString(Qt::ISODate);
}

QJsonValue textOrNull(const std::string& text) {
  return text.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(text));
}

}  // namespace

QJsonValue isoDateJson(const std::string& ddmmyyyy) {
  if (ddmmyyyy.size() != 10)
    return ddmmyyyy.empty() ? QJsonValue() : QJsonValue(QString::fromStdString(ddmmyyyy));
  return QString::fromStdString(ddmmyyyy.substr(6, 4) + "-" + ddmmyyyy.substr(3, 2) + "-" +
                                ddmmyyyy.substr(0, 2));
}

std::string formatHistoryRow(const HistoryRow& r) {
  return serverlink::historyLine(r);
}

std::vector<std::string> formatHistory(const OleVariant& payload, bool asTable) {
  return serverlink::historyLines(serverlink::historyRowsFrom(payload), asTable);
}

QJsonDocument historyJson(const OleVariant& payload) {
  QJsonArray imports;
  for (const HistoryRow& r : serverlink::historyRowsFrom(payload)) {
    QJsonObject o;
    o[QStringLiteral("id")] = r.id;
    o[QStringLiteral("started")] = isoTime(r.started);
    o[QStringLiteral("ended")] = isoTime(r.ended);
    o[QStringLiteral("client")] = textOrNull(r.client);
    // The name the server recorded ("file" is, in every document, the path as given).
    o[QStringLiteral("fileName")] = textOrNull(r.fileName);
    o[QStringLiteral("clearedFrom")] = isoDateJson(r.clearedFrom);
    o[QStringLiteral("rowsRemoved")] = r.rowsRemoved;
    o[QStringLiteral("batches")] = r.batches;
    o[QStringLiteral("inserted")] = r.inserted;
    o[QStringLiteral("modified")] = r.modified;
    o[QStringLiteral("outcome")] = QString::fromStdString(r.outcome);
    o[QStringLiteral("errorMessage")] = textOrNull(r.error);
    o[QStringLiteral("incompleteFrom")] =
        r.incomplete() ? isoDateJson(r.incompleteSince()) : QJsonValue();
    imports.append(o);
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("imports"), imports}});
}

}  // namespace imq::import
