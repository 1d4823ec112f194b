/*
 * Times the least work that storing a quotes file takes: the file is read, aggregated in memory
 * into one row per ticker and day, and written in batches to SQLite or PostgreSQL. Both timed
 * functions run the same steps in the same order: the extra read passes, the aggregation, the
 * opening of the store so that its table exists, then the writes through a connection of their
 * own. Rows keep the order of their first line, so each batch's rows lie together and need one
 * transaction. Failures leave as exceptions, and ok is set only after the last commit.
 */
#include "bench/importbench_floor.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "apps/server/store/pgtext.h"
#include "apps/server/store/quotecolumns.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/store/sqlitedb.h"
#include "base/codepage.h"
#include "engine/aggregation.h"
#include "engine/batches.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::bench {

namespace {

using engine::kBatchLines;  // the import sends its changes after every kBatchLines file lines

// One ticker and day: the values the import stores for it, in a fixed-size record.
struct FloorRow {
  char year[4], month[2], day[2];
  char ticker[12], name[12];
  // The arrays above have no terminator: a 12-byte ticker fills its array, so these sizes alone
  // tell where a text ends.
  std::uint8_t yearSize, monthSize, daySize, tickerSize, nameSize;
  std::int32_t monthNumber;
  std::int32_t lines;
  std::uint32_t batch;  // the batch of the row's first line: the one that sends its insert
  double total;         // of the lines' average prices
  double last;
};

// Cuts v to the array's N bytes and returns the length kept.
template <std::size_t N>
std::uint8_t put(char (&to)[N], std::string_view v) {
  const std::size_t n = v.size() < N ? v.size() : N;
  std::memcpy(to, v.data(), n);
  return static_cast<std::uint8_t>(n);
}

// The key as the import's lookups compare it: the date as it is, the ticker without regard to
// case. 8 + 12 bytes, zero padded.
struct FloorKey {
  // 24 bytes for the 20 in use; the rest stay zero, so comparing whole words compares keys.
  std::uint64_t w[3] = {0, 0, 0};
  bool operator==(const FloorKey&) const = default;
};

// Folds ASCII letters while copying; a ticker with any byte from 0x80 up is folded again as a
// whole by code page 1252. The buffer starts zeroed, so a short ticker gets the same padding each
// time. folded is scratch space of the caller.
FloorKey keyOf(std::string_view year, std::string_view month, std::string_view day,
               std::string_view ticker, std::string& folded) {
  char bytes[24] = {};
  std::memcpy(bytes, year.data(), std::min<std::size_t>(year.size(), 4));
  std::memcpy(bytes + 4, month.data(), std::min<std::size_t>(month.size(), 2));
  std::memcpy(bytes + 6, day.data(), std::min<std::size_t>(day.size(), 2));
  const std::size_t n = std::min<std::size_t>(ticker.size(), 12);
  bool ascii = true;
  for (std::size_t i = 0; i < n; ++i) {
    char c = ticker[i];
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    bytes[8 + i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  if (!ascii) {
    folded = imq::cp1252UpperCase(ticker.substr(0, n));
    std::memcpy(bytes + 8, folded.data(), std::min<std::size_t>(folded.size(), 12));
  }
  FloorKey k;
  std::memcpy(k.w, bytes, sizeof k.w);
  return k;
}

// The closing shift brings high bits down into the low ones, the only bits that find's mask keeps.
std::uint64_t hashOf(const FloorKey& k) {
  std::uint64_t h = (k.w[0] ^ 0x9E3779B97F4A7C15ull) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ k.w[1]) * 0x94D049BB133111EBull;
  h = (h ^ k.w[2]) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

// The file aggregated as the import does it: rows in the order of their first line.
struct FloorRows {
  std::vector<FloorRow> rows;
  std::vector<FloorKey> keys;
  std::vector<std::uint32_t> buckets;  // open addressing; 0 empty, else row number + 1

  // Returns row number + 1, or 0 when the key is new; slot is then the empty bucket to fill, valid
  // until the next grow. The mask needs a power of two as size, and the probing ends only because
  // some bucket is always empty.
  std::uint32_t find(const FloorKey& k, std::size_t& slot) const {
    const std::size_t mask = buckets.size() - 1;
    for (slot = hashOf(k) & mask;; slot = (slot + 1) & mask) {
      const std::uint32_t r = buckets[slot];
      if (r == 0 || keys[r - 1] == k) return r;
    }
  }
  // Starts at 65,536 buckets and doubles from there. Slots depend on the mask, so each row is
  // placed anew; keys are distinct, so no comparison is needed.
  void grow() {
    std::vector<std::uint32_t> old(buckets.size() ? buckets.size() * 2 : 1 << 16, 0);
    old.swap(buckets);
    const std::size_t mask = buckets.size() - 1;
    for (std::uint32_t r : old)
      if (r) {
        std::size_t s = hashOf(keys[r - 1]) & mask;
        while (buckets[s]) s = (s + 1) & mask;
        buckets[s] = r;
      }
  }
};

FloorRows aggregateForFloor(const std::string& path) {
  FloorRows out;
  // find needs buckets from the first line on: with none, its mask would wrap round.
  out.grow();
  imq::quotes::QuotesFile file(path);
  imq::engine::RunState run;
  std::string folded;
  std::string_view line;
  std::int64_t lineNumber = 0;
  while (file.readLine(line)) {
    // Counts lines of every type, since batches are cut by file lines and not by quotes.
    ++lineNumber;
    if (imq::quotes::RecordType(line) != imq::quotes::kQuoteType) continue;
    const imq::engine::QuoteValues q = imq::engine::PrepareQuote(line, run);
    const FloorKey key = keyOf(q.year, q.month, q.day, q.ticker, folded);
    std::size_t slot;
    if (const std::uint32_t r = out.find(key, slot)) {
      // A later line of the same ticker and day adds to the total and replaces last; texts and
      // batch stay those of the first line.
      FloorRow& row = out.rows[r - 1];
      ++row.lines;
      row.total += q.average;
      row.last = q.last;
      continue;
    }
    FloorRow row{};
    row.yearSize = put(row.year, q.year);
    row.monthSize = put(row.month, q.month);
    row.daySize = put(row.day, q.day);
    row.tickerSize = put(row.ticker, q.ticker);
    row.nameSize = put(row.name, q.shortName);
    row.monthNumber = q.monthNumber;
    row.lines = 1;
    row.batch = static_cast<std::uint32_t>((lineNumber - 1) / kBatchLines);
    row.total = q.average;
    row.last = q.last;
    out.rows.push_back(row);
    out.keys.push_back(key);
    // The size after the push is the row number + 1 that find expects.
    out.buckets[slot] = static_cast<std::uint32_t>(out.rows.size());
    // Keeps the table at most half full: the 32,769th row doubles the first 65,536 buckets.
    if (out.rows.size() * 2 > out.buckets.size()) out.grow();
  }
  file.close();
  return out;
}

// The ten texts and numbers of a row in the store's column order (date first), UTF-8.
struct RowTexts {
  // Views into the FloorRow, labels or converted: they hold only while that row lives and until
  // the next textsOf on this object.
  std::string_view text[imq::store::detail::kFirstNumberColumn];
  double average, last;
  imq::engine::PeriodLabels labels;
  std::string converted[imq::store::detail::kFirstNumberColumn];
};

void textsOf(const FloorRow& r, RowTexts& t) {
  using namespace imq::store::detail;
  t.labels = imq::engine::LabelsOfMonth(r.monthNumber);
  const std::string_view raw[kFirstNumberColumn] = {
      {r.year, r.yearSize},     {r.month, r.monthSize},   {r.day, r.daySize},
      {r.ticker, r.tickerSize}, {r.name, r.nameSize},     t.labels.bimester.view(),
      t.labels.semester.view(), t.labels.trimester.view()};
  for (int c = 0; c < kFirstNumberColumn; ++c) {
    if (imq::isAscii(raw[c])) {
      t.text[c] = raw[c];
    } else {
      t.converted[c].clear();
      imq::appendCp1252AsUtf8(t.converted[c], raw[c]);
      t.text[c] = t.converted[c];
    }
  }
  t.average = r.total / r.lines;
  t.last = r.last;
}

// The reads the import makes before its own: plain passes over the file.
void readPasses(const std::string& path, int reads) {
  // Starts at 1 because the aggregation is itself a read: reads = 2 makes one pass here.
  for (int i = 1; i < reads; ++i) countQuoteLines(path);
}

}  // namespace

std::int64_t countQuoteLines(const std::string& path) {
  imq::quotes::QuotesFile file(path);
  std::string_view line;
  std::int64_t n = 0;
  while (file.readLine(line))
    if (imq::quotes::RecordType(line) == imq::quotes::kQuoteType) ++n;
  file.close();
  return n;
}

Figures sqliteFloor(const std::string& path, const std::string& dbPath, int reads) {
  using namespace imq::store::detail;
  Figures f;
  auto start = Clock::now();
  readPasses(path, reads);
  FloorRows agg = aggregateForFloor(path);
  imq::store::openQuoteStore(dbPath);  // the store's own schema
  SqliteDb db(dbPath);                 // and its own connection settings
  std::string sql =
      "INSERT INTO quotes (" + columnList() + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
  SqliteStatement insert(db.get(), sql, dbPath);
  RowTexts t;
  std::unique_ptr<SqliteTransaction> transaction;
  // A number no row's batch has, so the first row opens a transaction.
  std::uint32_t batch = UINT32_MAX;
  for (const FloorRow& r : agg.rows) {
    if (r.batch != batch) {
      if (transaction) transaction->commit();
      // Ends the old transaction object before the next is built; assignment alone would build the
      // new one first.
      transaction.reset();
      transaction = std::make_unique<SqliteTransaction>(db);
      batch = r.batch;
    }
    textsOf(r, t);
    for (int c = 0; c < kFirstNumberColumn; ++c) insert.bindText(c + 1, t.text[c]);
    insert.bindNumberOrNull(kAverage + 1, t.average);
    insert.bindNumberOrNull(kLast + 1, t.last);
    if (insert.step() != SQLITE_DONE) db.fail("inserting a row");
    insert.reset();
  }
  // Commits the last batch; without quote rows there is no transaction.
  if (transaction) transaction->commit();
  f.wall = seconds(start);
  f.rows = static_cast<long long>(agg.rows.size());
  f.ok = true;
  return f;
}

Figures pgFloor(const std::string& path, const std::string& url, const std::string& table,
                int reads) {
  using namespace imq::store::detail;
  Figures f;
  auto start = Clock::now();
  readPasses(path, reads);
  FloorRows agg = aggregateForFloor(path);
  imq::store::openQuoteStore(url, table);  // the store's own schema
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error(std::string("PostgreSQL: ") + PQerrorMessage(conn.get()));
  auto exec = [&](const std::string& sql, ExecStatusType want) {
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQexec(conn.get(), sql.c_str()), &PQclear);
    if (PQresultStatus(r.get()) != want)
      throw std::runtime_error(sql + ": " + PQerrorMessage(conn.get()));
  };
  exec("SET client_encoding TO 'UTF8'", PGRES_COMMAND_OK);
  const std::string copy = "COPY \"" + table + "\" (" + columnList() + ") FROM STDIN";
  RowTexts t;
  std::string data;
  auto send = [&] {
    exec("BEGIN", PGRES_COMMAND_OK);
    exec(copy, PGRES_COPY_IN);
    // libpq takes the length as an int, so one batch's text must stay below 2 GB.
    if (PQputCopyData(conn.get(), data.data(), static_cast<int>(data.size())) != 1 ||
        PQputCopyEnd(conn.get(), nullptr) != 1)
      throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn.get()));
    // The server's verdict on the rows comes only here; the loop below then reads to the null
    // result that ends the COPY, before COMMIT.
    std::unique_ptr<PGresult, decltype(&PQclear)> r(PQgetResult(conn.get()), &PQclear);
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("COPY: ") + PQerrorMessage(conn.get()));
    while (PGresult* more = PQgetResult(conn.get())) PQclear(more);
    exec("COMMIT", PGRES_COMMAND_OK);
    data.clear();
  };
  std::uint32_t batch = UINT32_MAX;
  for (const FloorRow& r : agg.rows) {
    // A batch goes out when the first row of a later one arrives; the last is sent after the loop.
    if (r.batch != batch && !data.empty()) send();
    batch = r.batch;
    textsOf(r, t);
    for (int c = 0; c < kFirstNumberColumn; ++c) {
      const std::string text(t.text[c]);
      appendCopyText(data, &text);
      data += '\t';
    }
    appendCopyNumber(data, t.average);
    data += '\t';
    appendCopyNumber(data, t.last);
    data += '\n';
  }
  if (!data.empty()) send();
  f.wall = seconds(start);
  f.rows = static_cast<long long>(agg.rows.size());
  f.ok = true;
  return f;
}

// Best effort: without a connection it returns quietly. The warning level silences the notice
// about tables that do not exist.
void dropPgTable(const std::string& url, const std::string& table) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(url.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) return;
  PQclear(PQexec(conn.get(), "SET client_min_messages TO warning"));
  PQclear(PQexec(conn.get(),
                 ("DROP TABLE IF EXISTS \"" + table + "\", \"" + table + "_history\"").c_str()));
}

}  // namespace imq::bench
