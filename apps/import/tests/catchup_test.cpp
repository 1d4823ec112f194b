// The days a catch-up fetches, and its options.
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
