// The days a catch-up fetches, the incomplete periods it repairs or tells, and its options.
#include "apps/import/catchup.h"

#include <gtest/gtest.h>

#include "apps/import/importoptions.h"

namespace imq::import {
namespace {

QDate D(int day, int month = 1, int year = 2021) {
  return QDate(year, month, day);
}

struct DaysCase {
  const char* name;
  QDate stored, until;
  std::vector<QDate> days;
};

TEST(CatchUpDays, TheWeekdaysAfterTheStoresLatestUpToUntil) {
  // 04/01/2021 is a Monday; 09/01 and 10/01 a weekend.
  const std::vector<DaysCase> cases = {
      {"TheRestOfTheWeek", D(4), D(8), {D(5), D(6), D(7), D(8)}},
      {"OverAWeekend", D(8), D(12), {D(11), D(12)}},
      {"UntilASunday", D(7), D(10), {D(8)}},
      {"UpToDate", D(8), D(8), {}},
      {"UpToDateOverAWeekend", D(8), D(10), {}},
      {"TheStoreIsAhead", D(12), D(8), {}},
      {"OverTheYearsEnd", D(30, 12, 2020), D(4), {D(31, 12, 2020), D(1), D(4)}},
      {"AnEmptyStoreTakesUntilsDay", QDate(), D(6), {D(6)}},
      {"AnEmptyStoreOnASundayTakesFriday", QDate(), D(10), {D(8)}},
  };
  for (const DaysCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catchUpDays(c.stored, c.until), c.days);
  }
}

// A history row: its file, outcome, the date it cleared from and (a server that marks them) the
// date its period is incomplete from; marks false: a server older than the marks.
serverlink::HistoryRow Row(const char* file, const char* outcome, const char* cleared,
                           const char* incompleteFrom = "", bool marks = true) {
  serverlink::HistoryRow r;
  r.fileName = file;
  r.outcome = outcome;
  r.clearedFrom = cleared;
  r.incompleteFrom = incompleteFrom;
  r.serverMarksIncomplete = marks;
  return r;
}

struct PeriodsCase {
  const char* name;
  std::vector<serverlink::HistoryRow> rows;  // newest first
  const char* latestDay;                     // the file of the row found, "" for none
  const char* earlier;
};

// 05/01/2021 is the store's latest date.
TEST(CatchUpIncompletePeriods, TheLatestDayIsRepairedAndAnEarlierPeriodIsTold) {
  const std::vector<PeriodsCase> cases = {
      {"NoHistory", {}, "", ""},
      {"AllWhole",
       {Row("D05", "completed", "05/01/2021"), Row("D04", "completed", "04/01/2021")},
       "",
       ""},
      {"TheLatestDayCutOff",
       {Row("D05", "cutoff", "05/01/2021", "05/01/2021"), Row("D04", "completed", "04/01/2021")},
       "D05",
       ""},
      {"TheNewestOfTwoOnTheLatestDay",
       {Row("D05b", "stopped", "05/01/2021", "05/01/2021"),
        Row("D05a", "failed", "05/01/2021", "05/01/2021")},
       "D05b",
       ""},
      {"AYearCutOffMidway", {Row("A2021", "cutoff", "04/01/2021", "04/01/2021")}, "", "A2021"},
      {"Both",
       {Row("D05", "failed", "05/01/2021", "05/01/2021"),
        Row("A2021", "stopped", "04/01/2021", "04/01/2021")},
       "D05",
       "A2021"},
      // Cut before its first batch: nothing of it is stored, and the catch-up starts there.
      {"AfterTheLatestDay", {Row("D06", "cutoff", "06/01/2021", "06/01/2021")}, "", ""},
      {"StoppedBeforeItsClearing", {Row("D05", "stopped", "")}, "", ""},
      // A server without the marks: failed or cut off after the clearing, until a newer
      // completed import cleared from that date or before.
      {"OldServerFailed", {Row("D05", "failed", "05/01/2021", "", false)}, "D05", ""},
      {"OldServerCovered",
       {Row("D05b", "completed", "05/01/2021", "", false),
        Row("D05a", "cutoff", "05/01/2021", "", false)},
       "",
       ""},
      {"OldServerCoveredByAnEarlierClearing",
       {Row("A2021", "completed", "04/01/2021", "", false),
        Row("D05", "failed", "05/01/2021", "", false)},
       "",
       ""},
      {"OldServerNotCoveredByALaterClearing",
       {Row("D05", "completed", "05/01/2021", "", false),
        Row("A2021", "failed", "04/01/2021", "", false)},
       "",
       "A2021"},
  };
  for (const PeriodsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IncompletePeriods found = incompletePeriods(c.rows, D(5));
    EXPECT_EQ(found.latestDay ? found.latestDay->fileName : "", c.latestDay);
    EXPECT_EQ(found.earlier ? found.earlier->fileName : "", c.earlier);
  }
}

ToolOptions parse(QStringList args) {
  args.prepend(QStringLiteral("imq-import"));
  return parseToolOptions(args);
}

TEST(CatchUpOptions, UntilDefaultsToToday) {
  const ToolOptions o = parse({"--catch-up", "--wait", "1800"});
  EXPECT_TRUE(o.catchUp);
  EXPECT_EQ(o.mode, ToolOptions::Mode::Import);
  EXPECT_EQ(o.until, QDate::currentDate());
  EXPECT_EQ(o.leaseWait, std::chrono::seconds(1800));
  EXPECT_EQ(parse({"--catch-up", "--until", "05012021"}).until, D(5));
  EXPECT_FALSE(parse({"a.txt"}).catchUp);
  EXPECT_TRUE(parse({"--catch-up", "--dry-run"}).dryRun);
  EXPECT_TRUE(parse({"--catch-up", "--json"}).json);
}

TEST(CatchUpOptions, MistakesAreRefused) {
  const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("ddMMyyyy"));
  const std::vector<std::pair<QStringList, std::string>> cases = {
      {{"--catch-up", "a.zip"}, "--catch-up n\xC3\xA3o recebe arquivos"},
      {{"--catch-up", "--check"}, "--check"},
      {{"--catch-up", "--history"}, "--history"},
      {{"--until", "05012021", "a.zip"}, "--until"},
      {{"--dry-run", "a.zip"}, "--dry-run"},
      {{"--catch-up", "--until", "32012021"}, "DDMMAAAA"},
      {{"--catch-up", "--until", "5012021"}, "DDMMAAAA"},
      {{"--catch-up", "--until", "2021-01-05"}, "DDMMAAAA"},
      {{"--catch-up", "--until", tomorrow}, "depois de hoje"},
  };
  for (const auto& [args, says] : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    try {
      parse(args);
      ADD_FAILURE() << "accepted";
    } catch (const EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace imq::import
