#pragma once
// imq-import --catch-up [--until DDMMAAAA]: brings the store up to date with the exchange's daily
// archives. The days are the weekdays after the latest date the store holds (GetDtMax) up to
// --until (default today); on an empty store only the last weekday on or before it. Day by day,
// in date order: the day's archive is taken from the cache folder (archiveCacheFolder) when it is
// there, else fetched from the settings' address (archivefetch.h) and checked as an import
// checks it, and it must hold that day's quotes; then it is imported exactly as imq-import FILE
// imports a file (importQueue). A day answered 404 is passed over (not a trading day). A day
// whose archive is refused or cannot be had, and a day whose import fails, end the catch-up
// there: no later day is imported before an earlier one is in. The exit status is the import's
// (importtool.h), 1 for an archive refused or not had.
//
// A store whose latest day was left with only part of its quotes (an import of it stopped,
// failed or cut off after its clearing: the history marks its period incomplete from that day)
// has that day imported again first, as the catch-up's first day. An incomplete period from an
// earlier day is not: importing one of its days again would delete the days after it. The
// catch-up goes on from the day after the latest and says that importing that file again makes
// the period whole.

#include <QDate>
#include <cstdio>
#include <optional>
#include <vector>

#include "serverlink/importhistory.h"

namespace imq::import {

struct ToolOptions;

// The days to fetch: the weekdays after stored up to until; with stored null (an empty store),
// the last weekday on or before until.
std::vector<QDate> catchUpDays(const QDate& stored, const QDate& until);

// The incomplete periods of the history (rows newest first) as they bear on a catch-up of a store
// whose latest date is stored: the newest that starts on stored itself (that day is imported
// again) and the newest that starts before it (told, not repaired). A row of a server that does
// not mark incomplete periods counts while no newer completed import cleared from its date or
// before.
struct IncompletePeriods {
  std::optional<serverlink::HistoryRow> latestDay;
  std::optional<serverlink::HistoryRow> earlier;
};
IncompletePeriods incompletePeriods(const std::vector<serverlink::HistoryRow>& rows,
                                    const QDate& stored);

// The whole command; the exit status.
int catchUp(const ToolOptions& options, std::FILE* out, std::FILE* err);

}  // namespace imq::import
