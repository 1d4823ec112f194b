#include "apps/import/catchup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>
#include <string>

#include "apps/import/archivefetch.h"
#include "apps/import/importoptions.h"
#include "apps/import/importqueue.h"
#include "apps/import/importtool.h"
#include "apps/import/tooltext.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/refusals.h"
#include "base/stopsignals.h"
#include "engine/filecheck.h"
#include "engine/importengine.h"
#include "engine/importmessages.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::import {

namespace {

std::string shown(const QDate& day) {
  return day.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

bool weekday(const QDate& day) {
  return day.dayOfWeek() <= 5;
}

// The latest date the store holds, as GetDtMax hands it ([year, month, day], texts); null for
// an empty store.
QDate storedUntil(serverlink::IRdmImpBovespa& server) {
  OleVariant latest;
  try {
    latest = CheckResultServ(server.GetDtMax(), true, 0);
  } catch (const EServerResult& e) {
    if (e.code() != refusal::kMethodUnknown) throw;
    throw EServerResult(utf8ToCp1252(utr(QT_TRANSLATE_NOOP(
                            "imq-import",
                            "o servidor de aplicação não informa a última data que guarda "
                            "(GetDtMax), e a atualização parte dela; atualize o servidor ou "
                            "importe os arquivos com imq-import ARQUIVO..."))),
                        e.code());
  }
  if (latest.isNull()) return {};
  QDate day;
  if (latest.isArray() && latest.toArray().size() == 3) {
    const auto& parts = latest.toArray();
    const auto number = [&](int i) {
      return parts[i].kind() == OleVariant::Kind::Text
                 ? QString::fromStdString(parts[i].toText()).toInt()
                 : 0;
    };
    day = QDate(number(0), number(1), number(2));
  }
  if (!day.isValid())
    throw EServerResult(
        utf8ToCp1252(utr(QT_TRANSLATE_NOOP("imq-import",
                                           "o servidor de aplicação informou como última data "
                                           "guardada %1, que não é uma data"),
                         {cp1252ToUtf8(latest.describe())})));
  return day;
}

// The days of a catch-up, one after the other: each is had from the cache or fetched when the
// run asks for it, and given to the run to import.
class CatchUpQueue final : public ImportQueue {
 public:
  CatchUpQueue(const ToolOptions& options, FetchSettings settings, std::FILE* out, std::FILE* err)
      : options_(options),
        fetcher_(std::move(settings), [] { return StopSignals::requested(); }),
        out_(out),
        err_(err) {
    msg_.SetMessages(engine::importMessages());
  }

  void begin(serverlink::IRdmImpBovespa& server) override {
    stored_ = storedUntil(server);
    days_ = catchUpDays(stored_, options_.until);
    if (days_.empty())
      say(utr(QT_TRANSLATE_NOOP("imq-import",
                                "Atualização: o servidor já guarda cotações até %1; nada a "
                                "buscar."),
              {shown(stored_)}));
    else if (stored_.isNull())
      say(utr(QT_TRANSLATE_NOOP("imq-import",
                                "Atualização: o servidor não guarda cotações; só o dia %1."),
              {shown(days_.front())}));
    else
      say(utr(QT_TRANSLATE_NOOP(
                  "imq-import",
                  "Atualização: o servidor guarda cotações até %1; dias úteis de %2 a %3 (%4)."),
              {shown(stored_), shown(days_.front()), shown(days_.back()),
               countText(static_cast<long long>(days_.size()),
                         QT_TRANSLATE_NOOP("imq-import", "%1 dia"),
                         QT_TRANSLATE_NOOP("imq-import", "%1 dias"))}));
  }

  bool next(std::string& file) override {
    while (next_ < days_.size()) {
      const QDate day = days_[next_++];
      const QString path = QDir(archiveCacheFolder()).filePath(archiveFileName(day));
      const QUrl url = archiveUrl(fetcher_.settings().address, day);
      file = QFile::encodeName(path).toStdString();
      if (QFileInfo(path).isFile()) {
        say(utr(QT_TRANSLATE_NOOP("imq-import", "%1: já baixado antes: %2"), {shown(day), file}));
        return true;
      }
      if (!QDir().mkpath(archiveCacheFolder()))
        return refuse(day, url,
                      utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível criar a pasta %1"),
                          {archiveCacheFolder().toStdString()}));
      const FetchOutcome fetched = fetcher_.fetch(
          url, path, [&](const QString& part) { return checkArchive(part, day); },
          [&](const std::string& why, std::chrono::milliseconds pause, int attempt, int of) {
            if (!options_.quiet)
              std::fprintf(
                  err_, "imq-import: %s: %s\n", shown(day).c_str(),
                  utr(QT_TRANSLATE_NOOP("imq-import", "%1; nova tentativa em %2 s (%3 de %4)"),
                      {why, secondsText(pause), std::to_string(attempt), std::to_string(of)})
                      .c_str());
          });
      switch (fetched.kind) {
        case FetchOutcome::Kind::Fetched:
          say(utr(QT_TRANSLATE_NOOP("imq-import", "%1: baixado de %2 (%3 bytes)"),
                  {shown(day), shownUrl(url).toStdString(), std::to_string(fetched.bytes)}));
          return true;
        case FetchOutcome::Kind::NotFound:
          say(utr(QT_TRANSLATE_NOOP("imq-import",
                                    "%1: não é dia de pregão (%2 respondeu 404: não há arquivo "
                                    "deste dia)"),
                  {shown(day), shownUrl(url).toStdString()}));
          continue;
        case FetchOutcome::Kind::Stopped:
          status_ = kExitStopped;
          --next_;  // not had: it is left with the days after it
          return false;
        case FetchOutcome::Kind::Refused:
          return refuse(day, url, fetched.message);
      }
    }
    return false;
  }

  int status() const override { return status_; }

  std::vector<std::string> rest() const override {
    std::vector<std::string> left;
    for (std::size_t i = next_; i < days_.size(); ++i) left.push_back(shown(days_[i]));
    return left;
  }

 private:
  // Not quiet: a line on out.
  void say(const std::string& line) {
    if (options_.quiet) return;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  }

  bool refuse(const QDate& day, const QUrl& url, const std::string& why) {
    std::fprintf(err_, "imq-import: %s: %s: %s\n", shown(day).c_str(),
                 shownUrl(url).toStdString().c_str(),
                 utr(QT_TRANSLATE_NOOP("imq-import",
                                       "recusado: %1. Nada foi guardado, e a atualização para "
                                       "neste dia."),
                     {why})
                     .c_str());
    status_ = kExitRefused;
    return false;
  }

  // A fetched archive passes when an import would take it and it holds the day's quotes.
  std::string checkArchive(const QString& part, const QDate& day) {
    engine::FileCheck check;
    try {
      if (engine::CheckImportFile(utf8ToCp1252(archiveFileName(day).toStdString()),
                                  QFile::encodeName(part).toStdString(), msg_,
                                  check) == engine::FileVerdict::NoTrailer &&
          !options_.acceptNoTrailer)
        return utr(QT_TRANSLATE_NOOP("imq-import",
                                     "o arquivo não tem o registro final (trailer); use "
                                     "--accept-no-trailer para aceitá-lo"));
    } catch (const EUsage& e) {
      return e.what();
    } catch (const std::exception& e) {
      return toConsole(e.what());
    }
    const quotes::FileScan& s = check.scan;
    const auto date = [](const std::string& y, const std::string& m, const std::string& d) {
      return QDate::fromString(QString::fromStdString(y + m + d), QStringLiteral("yyyyMMdd"));
    };
    const QDate first = date(s.firstYear, s.firstMonth, s.firstDay);
    const QDate last = date(s.lastYear, s.lastMonth, s.lastDay);
    if (first != day || last != day)
      return utr(
          QT_TRANSLATE_NOOP("imq-import", "o arquivo traz cotações de %1 a %2, não do dia %3"),
          {s.firstDay + "/" + s.firstMonth + "/" + s.firstYear,
           s.lastDay + "/" + s.lastMonth + "/" + s.lastYear, shown(day)});
    return {};
  }

  const ToolOptions& options_;
  ArchiveFetcher fetcher_;
  std::FILE* out_;
  std::FILE* err_;
  TMessages msg_;
  QDate stored_;
  std::vector<QDate> days_;
  std::size_t next_ = 0;
  int status_ = kExitOk;
};

}  // namespace

std::vector<QDate> catchUpDays(const QDate& stored, const QDate& until) {
  std::vector<QDate> days;
  if (stored.isNull()) {
    QDate day = until;
    while (!weekday(day)) day = day.addDays(-1);
    days.push_back(day);
    return days;
  }
  for (QDate day = stored.addDays(1); day <= until; day = day.addDays(1))
    if (weekday(day)) days.push_back(day);
  return days;
}

int catchUp(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  FetchSettings settings = fetchSettingsFrom(*openSettings(options));
  CatchUpQueue queue(options, std::move(settings), out, err);
  return importQueue(options, queue, out, err);
}

}  // namespace imq::import
