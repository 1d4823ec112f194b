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

#include <QDate>
#include <cstdio>
#include <vector>

namespace imq::import {

struct ToolOptions;

// The days to fetch: the weekdays after stored up to until; with stored null (an empty store),
// the last weekday on or before until.
std::vector<QDate> catchUpDays(const QDate& stored, const QDate& until);

// The whole command; the exit status.
int catchUp(const ToolOptions& options, std::FILE* out, std::FILE* err);

}  // namespace imq::import
