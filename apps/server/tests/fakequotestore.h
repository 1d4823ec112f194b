/*
 * Keeps quotes and the import history in plain containers outside the store object, so several
 * FakeQuoteStore sessions over one FakeQuoteStoreData act like several connections to one
 * database. The rows sit in a map sorted by date, then ticker, which the range operations and the
 * latest date rely on. Each import has a history record whose counts the write methods keep up,
 * and a single lease, tied to one session and one import, is what takeLease grants or refuses.
 * Setting failWith makes the operations that call check() throw before they change the rows or the
 * history.
 */
#pragma once
// An in-memory IQuoteStore with the store's rules (key without regard to ASCII case, all or
// nothing), so the server object's own logic can be tested without a database. It can be
// told to fail.

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>

#include "apps/server/store/quotestore.h"

namespace imq::testing {

// The state the sessions share. It must outlive each store made over it: they hold a reference,
// and their destructors still write to it.
struct FakeQuoteStoreData {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  // Keyed by year, month, day and ticker in capitals. The parts compare as text, so month and day
  // need their leading zero: "9" would sort after "12".
  std::map<Key, dataset::PacketRow> rows;
  std::string failWith;  // when set, every operation raises StoreError with it
  int deleteCalls = 0;
  std::vector<std::string> lastDeleteFrom;   // year, month, day
  std::vector<store::ImportRecord> history;  // oldest first
  const void* leaseHolder = nullptr;         // the session holding the lease
  // Means something only while leaseHolder is set; a release leaves the old value here.
  store::ImportId leaseImport = store::kNoImport;
  std::set<store::ImportId> open;  // imports a live session has open
};

// One session on the shared data. Its own address is its identity as lease holder, and mine_ lists
// what it must take out of open when it goes.
class FakeQuoteStore final : public store::IQuoteStore {
 public:
  explicit FakeQuoteStore(FakeQuoteStoreData& data) : d_(data) {}
  // Leaves the history alone: an import still Running merely drops out of open, and the next
  // closeAbandonedImports of another session closes it as Cutoff.
  ~FakeQuoteStore() override {
    for (store::ImportId import : mine_) d_.open.erase(import);
    if (d_.leaseHolder == this) d_.leaseHolder = nullptr;
  }

  static FakeQuoteStoreData::Key keyOf(const dataset::PacketRow& row) {
    std::string ticker = std::get<std::string>(row[0]);
    // toupper is undefined for negative values, which a plain char may hold, hence the unsigned
    // char.
    std::transform(ticker.begin(), ticker.end(), ticker.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return {std::get<std::string>(row[2]), std::get<std::string>(row[3]),
            std::get<std::string>(row[4]), ticker};
  }

  long long deleteFrom(const std::string& year, const std::string& month, const std::string& day,
                       store::ImportId import,
                       const std::optional<store::LaterQuotesCheck>& later) override {
    check();
    // Comes before anything is counted or erased, so a refusal leaves rows, deleteCalls and record
    // as they were. An empty store has no latest date and refuses nothing.
    if (later)
      if (const auto latest = latestDate())
        if (auto refused = later->refusalFor(*latest)) throw *refused;
    ++d_.deleteCalls;
    d_.lastDeleteFrom = {year, month, day};
    long long n = 0;
    for (auto it = d_.rows.begin(); it != d_.rows.end();) {
      const auto& [y, m, dd, t] = it->first;
      // Takes the given day and all after it. From 2003-12-29 on, a row of 2004-01-05 goes too:
      // the year decides first.
      if (std::tie(y, m, dd) >= std::tie(year, month, day)) {
        it = d_.rows.erase(it);
        ++n;
      } else {
        ++it;
      }
    }
    // A later clearing by the same import replaces the date but adds to the count. An id without a
    // record still deletes.
    if (auto* record = find(import)) {
      record->clearedFrom = year + "-" + month + "-" + day;
      record->rowsRemoved += n;
    }
    return n;
  }

  std::string dataPacketFrom(const std::string& year, const std::string& month,
                             const std::string& day) override {
    check();
    dataset::DataPacketWriter writer(store::quoteFields());
    for (const auto& [key, row] : d_.rows)
      if (std::tie(std::get<0>(key), std::get<1>(key), std::get<2>(key)) >=
          std::tie(year, month, day))
        writer.addRow(row);
    return writer.finish();
  }

  void applyChanges(const dataset::ChangePacket& packet, store::ImportId import) override {
    check();
    // The changes go into a copy that replaces the rows only at the end, so a throw halfway leaves
    // the store as it was. Each change sees the effect of those before it.
    auto rows = d_.rows;
    for (const auto& c : packet.changes) {
      using Op = dataset::PacketChange::Op;
      if (c.op == Op::Insert) {
        if (!rows.emplace(keyOf(c.newValues), c.newValues).second)
          throw store::StoreError("insert of a quote that exists");
      } else {
        auto it = rows.find(keyOf(c.oldValues));
        if (it == rows.end()) throw store::StoreError("change of a quote that does not exist");
        rows.erase(it);
        if (c.op == Op::Modify) rows.emplace(keyOf(c.newValues), c.newValues);
      }
    }
    d_.rows = std::move(rows);
    if (auto* record = find(import)) {
      ++record->batches;
      for (const auto& c : packet.changes) {
        record->inserted += c.op == dataset::PacketChange::Op::Insert;
        record->modified += c.op == dataset::PacketChange::Op::Modify;
      }
    }
  }

  store::ImportId startImport(const std::string& started, const std::string& client,
                              const std::string& fileName) override {
    check();
    store::ImportRecord record;
    // Ids run from 1 in history order, so id n stands at index n - 1. find() depends on this, so
    // records must not be removed or reordered.
    record.id = static_cast<store::ImportId>(d_.history.size()) + 1;
    record.started = started;
    record.client = client;
    record.fileName = fileName;
    d_.history.push_back(record);
    d_.open.insert(record.id);
    mine_.insert(record.id);
    return record.id;
  }

  void endImport(store::ImportId import, store::ImportOutcome outcome, const std::string& ended,
                 const std::string& error) override {
    // Before check(), so the lease is given up even when the store is told to fail. The record
    // then stays Running and open, and the call can be repeated.
    if (d_.leaseHolder == this && d_.leaseImport == import) d_.leaseHolder = nullptr;
    check();
    d_.open.erase(import);
    mine_.erase(import);
    close(import, outcome, ended, error);
  }

  bool holdsLease(store::ImportId import) override {
    return d_.leaseHolder == this && d_.leaseImport == import;
  }

  void releaseLease(store::ImportId import) override {
    if (holdsLease(import)) d_.leaseHolder = nullptr;
  }

  // An empty result means the lease is granted. A session that already holds it may take it again,
  // which moves it to the import given.
  std::optional<store::LeaseHolder> takeLease(store::ImportId import,
                                              const std::string& now) override {
    check();
    if (d_.leaseHolder && d_.leaseHolder != this) {
      const auto* holder = find(d_.leaseImport);
      if (!holder) return store::LeaseHolder{};  // held for a write outside any import
      return store::LeaseHolder{holder->client, holder->fileName, holder->started};
    }
    d_.leaseHolder = this;
    d_.leaseImport = import;
    closeAbandonedImports(now);
    return std::nullopt;
  }

  int closeAbandonedImports(const std::string& ended) override {
    check();
    int closed = 0;
    for (auto& record : d_.history)
      if (record.outcome == store::ImportOutcome::Running && !d_.open.contains(record.id)) {
        close(record.id, store::ImportOutcome::Cutoff, ended, "abandoned");
        ++closed;
      }
    return closed;
  }

  std::vector<store::ImportRecord> importHistory(int limit) override {
    check();
    std::vector<store::ImportRecord> newest(d_.history.rbegin(), d_.history.rend());
    if (newest.size() > static_cast<std::size_t>(limit)) newest.resize(limit);
    return newest;
  }

  long long rowCount() override {
    check();
    return static_cast<long long>(d_.rows.size());
  }

  std::optional<store::QuoteDate> latestDate() override {
    check();
    if (d_.rows.empty()) return std::nullopt;
    const auto& [year, month, day, ticker] = d_.rows.rbegin()->first;
    return store::QuoteDate{year, month, day};
  }

 private:
  void close(store::ImportId import, store::ImportOutcome outcome, const std::string& ended,
             const std::string& error) {
    auto* record = find(import);
    if (!record || record->outcome != store::ImportOutcome::Running) return;
    record->outcome = outcome;
    record->ended = ended;
    record->error = error;
    if (outcome != store::ImportOutcome::Completed) {
      record->incompleteFrom = record->clearedFrom;
    } else if (!record->clearedFrom.empty()) {
      // Everything from the clearing date on has been filled again, so marks at or after it go and
      // earlier ones stay. The yyyy-mm-dd texts compare in date order.
      for (auto& earlier : d_.history)
        if (!earlier.incompleteFrom.empty() && earlier.incompleteFrom >= record->clearedFrom)
          earlier.incompleteFrom.clear();
    }
  }
  // The pointer goes into the history vector and must not be kept across startImport, whose
  // push_back may move the records.
  store::ImportRecord* find(store::ImportId import) {
    if (import < 1 || import > static_cast<store::ImportId>(d_.history.size())) return nullptr;
    return &d_.history[static_cast<std::size_t>(import - 1)];
  }
  void check() {
    if (!d_.failWith.empty()) throw store::StoreError(d_.failWith);
  }
  FakeQuoteStoreData& d_;
  std::set<store::ImportId> mine_;
};

}  // namespace imq::testing
