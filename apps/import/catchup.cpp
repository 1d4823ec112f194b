/*
 * Builds the list of days the store lacks and hands their archives over one by one for import.
 * catchUp makes a CatchUpQueue and passes it to importQueue: begin asks the server what it holds
 * and fills the day list, next gets hold of one day's file, and done writes that import's result
 * down. begin has to come first, and done belongs to the file next gave last, because both work on
 * the same last entry of records_. A refused or stopped fetch makes next return false with status_
 * set, so later days stay untried and show up in rest and json. catchUpDays and incompletePeriods
 * hold the date rules apart from any server call.
 */
#include "apps/import/catchup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <memory>
#include <optional>
#include <string>

#include "apps/import/archivefetch.h"
#include "apps/import/historylist.h"
#include "apps/import/importoptions.h"
#include "apps/import/importqueue.h"
#include "apps/import/importtool.h"
#include "apps/import/jsonoutput.h"
#include "apps/import/tooltext.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/debuglog.h"
#include "base/errors.h"
#include "base/messages.h"
#include "base/refusals.h"
#include "base/stopsignals.h"
#include "engine/filecheck.h"
#include "engine/importengine.h"
#include "engine/importmessages.h"
#include "protocol/rdmcontract.h"
#include "serverlink/importhistory.h"
#include "serverlink/rdmimpbovespa.h"

namespace imq::import {

namespace {

std::string shown(const QDate& day) {
  return day.toString(QStringLiteral("dd/MM/yyyy")).toStdString();
}

// Qt counts Monday as 1 and Sunday as 7. Public holidays pass this test too; such a day is only
// dropped when its fetch answers 404.
bool weekday(const QDate& day) {
  return day.dayOfWeek() <= 5;
}

// A null date becomes a JSON null rather than an empty text, so an empty store shows as
// storedUntil null in the document.
QJsonValue isoDate(const QDate& day) {
  return day.isNull() ? QJsonValue() : QJsonValue(day.toString(Qt::ISODate));
}

// A date as the history writes it (DD/MM/AAAA); null for an empty or wrong text.
QDate historyDate(const std::string& ddmmyyyy) {
  return QDate::fromString(QString::fromStdString(ddmmyyyy), QStringLiteral("dd/MM/yyyy"));
}

// The server's import history, newest first; none from a server that keeps none (a debug note).
// Any other failure is thrown: the caller goes on as if the history marked nothing.
std::vector<serverlink::HistoryRow> readHistory(serverlink::IRdmImpBovespa& server) {
  try {
    return serverlink::historyRowsFrom(
        CheckResultServ(server.GetHistorico(protocol::kMaxHistoryRows), true, 0));
  } catch (const EServerResult& e) {
    // Only an unknown method counts as a server without a history; any other refusal goes up to
    // begin, which logs it and goes on without a repair.
    if (e.code() != refusal::kMethodUnknown) throw;
    LogDebug(
        "imq-import --catch-up: the server keeps no import history (GetHistorico); a day "
        "left incomplete is not looked for");
  }
  return {};
}

// The latest date the store holds, as GetDtMax hands it ([year, month, day], texts); null for
// an empty store.
QDate storedUntil(serverlink::IRdmImpBovespa& server) {
  OleVariant latest;
  try {
    latest = CheckResultServ(server.GetDtMax(), true, 0);
  } catch (const EServerResult& e) {
    // An unknown method is fatal here, unlike in readHistory: without the latest date there is no
    // first day to start from. The error keeps its code and only gets a text that tells the user
    // what to do instead.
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
    // A part that is not text, or text that is not a number, counts as 0. Year, month or day 0
    // makes the QDate invalid, so a malformed answer ends in the exception below and is not
    // mistaken for an empty store, which is the null handled above.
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
  // options is kept by reference, so it must outlive the queue. msg_ is loaded here because
  // checkArchive hands it to the file check.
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
    IncompletePeriods incomplete;
    if (!stored_.isNull()) {
      // The history only serves to find an incomplete period, so failing to read it must not stop
      // the catch-up: incomplete stays empty and the days after stored_ are fetched as usual.
      try {
        incomplete = incompletePeriods(readHistory(server), stored_);
      } catch (...) {
        LogDebugFailure(
            "imq-import --catch-up: the import history could not be read; a day left "
            "incomplete is not looked for");
      }
    }
    // The latest day is taken again only within --until; past it, it is told as an earlier one.
    if (incomplete.latestDay && stored_ > options_.until) {
      // An earlier period already found keeps its place, since only one is reported. Example: with
      // 10/05 stored and --until 08/05, a partial 10/05 is not imported again but told on err,
      // unless a period from before 10/05 is told instead.
      if (!incomplete.earlier) incomplete.earlier = incomplete.latestDay;
      incomplete.latestDay.reset();
    }
    if (incomplete.latestDay) {
      // catchUpDays starts the day after stored_, so the repaired day has to be put in front by
      // hand. It goes first because the days after it may only be imported once it is whole;
      // repairDay_ lets next and open recognise it later.
      repairDay_ = stored_;
      days_.insert(days_.begin(), stored_);
    }
    // Set only after the server has answered, so a run that fails before this point gives catchUp
    // as null in the JSON document instead of an empty day list.
    begun_ = true;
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
    // In a dry run this line is shown even with --quiet, like the lines of plan, because the plan
    // is the whole result of such a run.
    if (const auto& row = incomplete.latestDay)
      say(utr(QT_TRANSLATE_NOOP("imq-import",
                                "Atualização: o dia %1 ficou incompleto (importação de %2, %3); "
                                "ele é importado de novo."),
              {shown(repairDay_), serverlink::historyFileText(*row),
               serverlink::historyOutcomeText(row->outcome)}),
          options_.dryRun);
    if (const auto& row = incomplete.earlier) {
      // A store that stays partial while every night succeeds: said on err, also with --quiet.
      std::fprintf(err_, "imq-import: %s\n",
                   utr(QT_TRANSLATE_NOOP("imq-import",
                                         "a base tem um período incompleto desde %1 (importação "
                                         "de %2, %3), que a atualização não completa: importe "
                                         "esse arquivo novamente para completá-lo."),
                       {row->incompleteSince(), serverlink::historyFileText(*row),
                        serverlink::historyOutcomeText(row->outcome)})
                       .c_str());
      std::fflush(err_);
      // Kept for json as well, since the line on err is not part of the document. A row without a
      // file name gives null, not an empty text.
      incompleteEarlier_ = QJsonObject{
          {QStringLiteral("from"), isoDateJson(row->incompleteSince())},
          {QStringLiteral("fileName"), row->fileName.empty()
                                           ? QJsonValue()
                                           : QJsonValue(QString::fromStdString(row->fileName))},
          {QStringLiteral("outcome"), QString::fromStdString(row->outcome)},
      };
    }
    if (options_.dryRun) plan();
  }

  bool next(std::string& file) override {
    // begin has already written the plan, so a dry run never hands over a file.
    if (options_.dryRun) return false;
    while (next_ < days_.size()) {
      // next_ moves on before the fetch, so from here it counts this day as tried. left_ takes the
      // step back when a stop cut the fetch short.
      const QDate day = days_[next_++];
      const QString path = cachePath(day);
      const QUrl url = archiveUrl(fetcher_.settings().address, day);
      file = QFile::encodeName(path).toStdString();
      // The reference stays good only until the next open, which may move the vector's contents;
      // each turn of the loop therefore uses the record it opened itself.
      QJsonObject& record = open(day, url);
      // A file under the final name is taken without running checkArchive again: the fetcher gives
      // an archive that name only after its checks passed. This also lets a run that stopped
      // during an import go on later without a new download.
      if (QFileInfo(path).isFile()) {
        say(utr(QT_TRANSLATE_NOOP("imq-import", "%1: já baixado antes: %2"), {shown(day), file}));
        record.insert(QStringLiteral("fetch"), QStringLiteral("cached"));
        record.insert(QStringLiteral("file"), path);
        return true;
      }
      // fetch needs the target's folder to exist. It is made only once a download is due, so days
      // found in the cache and dry runs create nothing.
      if (!QDir().mkpath(archiveCacheFolder())) {
        const std::string why =
            utr(QT_TRANSLATE_NOOP("imq-import", "não foi possível criar a pasta %1"),
                {archiveCacheFolder().toStdString()});
        record.insert(QStringLiteral("outcome"), QStringLiteral("refused"));
        record.insert(QStringLiteral("error"), errorJson("cache", why));
        return refuse(day, url, why);
      }
      // The archive is checked against this day while it is still a temporary file, so a wrong one
      // never reaches the cache path. The retry note gets the number of the coming attempt: with
      // the default settings the first one reads 2 s (2 de 4), the next 4 s (3 de 4).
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
          record.insert(QStringLiteral("fetch"), QStringLiteral("fetched"));
          record.insert(QStringLiteral("file"), path);
          record.insert(QStringLiteral("bytes"), static_cast<qint64>(fetched.bytes));
          record.insert(QStringLiteral("attempts"), fetched.attempts);
          return true;
        case FetchOutcome::Kind::NotFound:
          // For other days a 404 means no trading and the loop goes on. Here the store already
          // holds quotes of the day, so passing over it would import later days behind a gap that
          // a later repair could only fill by deleting them. repairDay_ is null when nothing is
          // repaired and then matches no day.
          if (day == repairDay_) {  // the store holds part of it: the day after it must wait
            const std::string why =
                utr(QT_TRANSLATE_NOOP("imq-import",
                                      "o endereço respondeu 404 (não há arquivo deste dia), mas "
                                      "a base guarda parte das cotações dele"));
            record.insert(QStringLiteral("outcome"), QStringLiteral("refused"));
            record.insert(QStringLiteral("attempts"), fetched.attempts);
            record.insert(QStringLiteral("error"), errorJson("http-status", why));
            return refuse(day, url, why);
          }
          say(utr(QT_TRANSLATE_NOOP("imq-import",
                                    "%1: não é dia de pregão (%2 respondeu 404: não há arquivo "
                                    "deste dia)"),
                  {shown(day), shownUrl(url).toStdString()}));
          record.insert(QStringLiteral("outcome"), QStringLiteral("not-a-trading-day"));
          // Goes on to the next day within the same call, so the caller only hears of days that
          // have a file to import.
          continue;
        case FetchOutcome::Kind::Stopped:
          status_ = kExitStopped;
          // The record gets no fetch entry, and left_ relies on that to tell a stop during the
          // download from one during the import.
          record.insert(QStringLiteral("outcome"), QStringLiteral("stopped"));
          return false;
        case FetchOutcome::Kind::Refused:
          record.insert(QStringLiteral("outcome"), QStringLiteral("refused"));
          record.insert(QStringLiteral("attempts"), fetched.attempts);
          record.insert(QStringLiteral("error"), errorJson(fetched.code, fetched.message));
          return refuse(day, url, fetched.message);
      }
    }
    return false;
  }

  // Completes the record next opened last, so it may only follow a call of next that returned
  // true. A later next would open a new record and the result would land on the wrong day.
  void done(const QueuedFileDone& file) override {
    QJsonObject& record = records_.back();
    const engine::ImportResult& r = file.result;
    const bool stopped = r.outcome == engine::ImportResult::Outcome::Stopped;
    // The exit code decides first: only kExitOk counts as imported. A stop is recognised by the
    // import's outcome or by the code, and whatever remains is failed.
    record.insert(QStringLiteral("outcome"), file.code == kExitOk ? QStringLiteral("imported")
                                             : stopped || file.code == kExitStopped
                                                 ? QStringLiteral("stopped")
                                                 : QStringLiteral("failed"));
    // The figures are written for a stopped import too, as it may have inserted part of the day;
    // linesRead then shows how far it came. For other outcomes the record has no import entry.
    if (r.outcome == engine::ImportResult::Outcome::Completed || stopped) {
      QJsonObject import{
          {QStringLiteral("period"), QJsonObject{{QStringLiteral("from"), isoDateJson(r.firstDate)},
                                                 {QStringLiteral("to"), isoDateJson(r.lastDate)}}},
          {QStringLiteral("inserted"), r.inserted},
          {QStringLiteral("grouped"), r.grouped},
          {QStringLiteral("seconds"), file.seconds},
      };
      if (stopped) import.insert(QStringLiteral("linesRead"), r.linesRead);
      record.insert(QStringLiteral("import"), import);
    }
    if (!file.error.empty())
      record.insert(QStringLiteral("error"), errorJson(file.errorCode, file.error));
  }

  // Tells only how getting the files went: it stays kExitOk until a fetch is stopped or a day is
  // refused. A failed import does not change it.
  int status() const override { return status_; }

  std::vector<std::string> rest() const override {
    std::vector<std::string> left;
    for (const QDate& day : left_()) left.push_back(shown(day));
    return left;
  }

  bool begun() const { return begun_; }

  // The document of --json: the days tried, in order, and those left.
  QJsonObject json() const {
    QJsonArray days, left;
    for (const QJsonObject& record : records_) days.append(record);
    for (const QDate& day : left_()) left.append(isoDate(day));
    // When the latest day is repaired, from equals storedUntil, because that day stands first in
    // the list; otherwise it is the first weekday to be had.
    return {
        {QStringLiteral("storedUntil"), isoDate(stored_)},
        {QStringLiteral("from"), days_.empty() ? QJsonValue() : isoDate(days_.front())},
        {QStringLiteral("until"), isoDate(options_.until)},
        {QStringLiteral("dryRun"), options_.dryRun},
        {QStringLiteral("days"), days},
        {QStringLiteral("notImported"), left},
        {QStringLiteral("incompletePeriod"),
         incompleteEarlier_.isEmpty() ? QJsonValue() : QJsonValue(incompleteEarlier_)},
    };
  }

 private:
  // The path depends on the day alone, so a later run, the dry run and the fetch all look for the
  // same file.
  QString cachePath(const QDate& day) const {
    return QDir(archiveCacheFolder()).filePath(archiveFileName(day));
  }

  // The days not tried: after the last one given, or from the one a stop left.
  std::vector<QDate> left_() const {
    // A dry run tries nothing and leaves next_ at 0, which would otherwise list all planned days
    // as not imported.
    if (options_.dryRun) return {};
    std::size_t from = next_;
    // Example: of the days 06, 07 and 08, a stop while 07 is fetched leaves next_ at 2; the step
    // back to 1 gives 07 and 08 as left. If 07 was refused instead, only 08 is left, as 07 stands
    // in the records with its error.
    if (status_ == kExitStopped && !records_.empty() &&
        records_.back().value(QStringLiteral("outcome")) == QStringLiteral("stopped") &&
        !records_.back().contains(QStringLiteral("fetch")))
      --from;  // stopped while it was fetched: it is left with the days after it
    return {days_.begin() + static_cast<std::ptrdiff_t>(from), days_.end()};
  }

  // The record of a day tried, with what is known before it is had.
  QJsonObject& open(const QDate& day, const QUrl& url) {
    // file starts as null and is replaced once the archive is had, so the key is there even for a
    // day that was refused or had no archive.
    records_.push_back({{QStringLiteral("date"), isoDate(day)},
                        {QStringLiteral("url"), shownUrl(url)},
                        {QStringLiteral("file"), QJsonValue()}});
    if (day == repairDay_) records_.back().insert(QStringLiteral("repair"), true);
    return records_.back();
  }

  // --dry-run: what the catch-up would do, day by day.
  void plan() {
    // Looks only at the cache folder and never at the network, so a day listed as to fetch may
    // still turn out to have no archive.
    for (const QDate& day : days_) {
      const QString path = cachePath(day);
      const QUrl url = archiveUrl(fetcher_.settings().address, day);
      QJsonObject& record = open(day, url);
      if (QFileInfo(path).isFile()) {
        say(utr(QT_TRANSLATE_NOOP("imq-import", "%1: já baixado antes, a importar: %2"),
                {shown(day), QFile::encodeName(path).toStdString()}),
            true);
        record.insert(QStringLiteral("outcome"), QStringLiteral("cached"));
        record.insert(QStringLiteral("file"), path);
      } else {
        say(utr(QT_TRANSLATE_NOOP("imq-import", "%1: a buscar de %2"),
                {shown(day), shownUrl(url).toStdString()}),
            true);
        record.insert(QStringLiteral("outcome"), QStringLiteral("to-fetch"));
      }
    }
  }

  // A line on out, but for a JSON document (its records say it) and, unless always, --quiet.
  void say(const std::string& line, bool always = false) {
    if (options_.json || (options_.quiet && !always)) return;
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  }

  // Written on err even with --quiet or --json, because the catch-up ends here. It always returns
  // false so that next can return it directly; the caller fills in the record first, since only it
  // knows the error code.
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
      // The check is given the day's archive name along with the path, because the temporary file
      // does not carry that name. A missing trailer is a verdict, not an exception, and is let
      // through only with --accept-no-trailer.
      if (engine::CheckImportFile(utf8ToCp1252(archiveFileName(day).toStdString()),
                                  QFile::encodeName(part).toStdString(), msg_,
                                  check) == engine::FileVerdict::NoTrailer &&
          !options_.acceptNoTrailer)
        return utr(QT_TRANSLATE_NOOP("imq-import",
                                     "o arquivo não tem o registro final (trailer); use "
                                     "--accept-no-trailer para aceitá-lo"));
    } catch (const EUsage& e) {
      // Failures are returned as text, not thrown: the fetcher takes a text that is not empty as a
      // refusal of the archive and keeps nothing.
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
    // Both ends must be the day itself, so an archive covering several days is refused even if the
    // day is among them. Parts that form no date give a null QDate, which never equals the day,
    // and are refused as well.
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
  QDate repairDay_;                // the store's latest day, imported again (null: none)
  QJsonObject incompleteEarlier_;  // the period told and not repaired (empty: none)
  std::vector<QDate> days_;
  // Index into days_ of the next day to try; outside a dry run the last record belongs to the day
  // just before it.
  std::size_t next_ = 0;
  int status_ = kExitOk;
  bool begun_ = false;                // the store's latest date is known
  std::vector<QJsonObject> records_;  // the days tried (for --dry-run: planned)
};

}  // namespace

std::vector<QDate> catchUpDays(const QDate& stored, const QDate& until) {
  std::vector<QDate> days;
  if (stored.isNull()) {
    // With an empty store nothing says how far back to go, so one day is enough. If until is a
    // Sunday, the loop steps back over Saturday to Friday.
    QDate day = until;
    while (!weekday(day)) day = day.addDays(-1);
    days.push_back(day);
    return days;
  }
  // until itself is included. Example: stored Thursday 02/05/2024 and until Tuesday 07/05/2024
  // give 03/05, 06/05 and 07/05. If until is not after stored, the list is empty.
  for (QDate day = stored.addDays(1); day <= until; day = day.addDays(1))
    if (weekday(day)) days.push_back(day);
  return days;
}

IncompletePeriods incompletePeriods(const std::vector<serverlink::HistoryRow>& rows,
                                    const QDate& stored) {
  IncompletePeriods found;
  QDate coveredFrom;  // the earliest clearing of a completed import newer than the row at hand
  for (const serverlink::HistoryRow& row : rows) {
    const QDate since = historyDate(row.incompleteSince());
    // Worked out before this row can move coveredFrom, so an import covers only older rows and
    // never itself. Example: a completed import cleared from 03/05 covers an older one left
    // incomplete since 05/05, but not one since 02/05. Where the server marks the periods itself,
    // its mark counts and this test is skipped.
    const bool covered = !row.serverMarksIncomplete && !coveredFrom.isNull() && since.isValid() &&
                         coveredFrom <= since;
    if (row.outcome == "completed") {
      const QDate cleared = historyDate(row.clearedFrom);
      // Only the earliest clearing is kept: it covers whatever the later ones would. A row without
      // a readable clearing date covers nothing.
      if (cleared.isValid() && (coveredFrom.isNull() || cleared < coveredFrom))
        coveredFrom = cleared;
    }
    if (!row.incomplete() || covered || !since.isValid()) continue;
    // Rows come newest first, so the first match of each kind is the newest and later ones are
    // ignored. A period that starts after stored fits neither case and is left out.
    if (since == stored && !found.latestDay)
      found.latestDay = row;
    else if (since < stored && !found.earlier)
      found.earlier = row;
  }
  return found;
}

int catchUp(const ToolOptions& options, std::FILE* out, std::FILE* err) {
  if (!options.json) {
    CatchUpQueue queue(options, fetchSettingsFrom(*openSettings(options)), out, err);
    return importQueue(options, queue, out, err);
  }
  // One document on out whatever happens; the imports' summaries are its days.
  ToolOptions run = options;
  // Only importQueue gets the quiet copy. The queue below keeps the user's own options, so retry
  // notes still appear on err unless --quiet was really given.
  run.quiet = true;
  // Declared outside the try block so that the days already recorded still reach the document when
  // importQueue throws.
  std::unique_ptr<CatchUpQueue> queue;
  int code = kExitOk;
  QJsonObject error;
  try {
    queue = std::make_unique<CatchUpQueue>(options, fetchSettingsFrom(*openSettings(options)), out,
                                           err);
    code = importQueue(run, *queue, out, err);
  } catch (...) {
    // The failure ends here, unlike without --json, where it goes on to the caller. It becomes the
    // exit code, a line on err and the document's error entry, so out still gets its one document.
    const std::exception_ptr failure = std::current_exception();
    code = exitCodeFor(failure);
    const std::string text = failureText(failure);
    std::fprintf(err, "imq-import: %s\n", text.c_str());
    error = errorJson(failureCode(failure, {}), text);
  }
  QJsonObject document = jsonDocument(code);
  if (!error.isEmpty()) document.insert(QStringLiteral("error"), error);
  // queue is null when reading the settings failed, and begun is false when the server did not
  // give its latest date; in both cases there are no days to report.
  document.insert(QStringLiteral("catchUp"),
                  queue && queue->begun() ? QJsonValue(queue->json()) : QJsonValue());
  printJson(out, document);
  return code;
}

}  // namespace imq::import
