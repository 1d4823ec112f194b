#pragma once
// An in-memory IQuoteStore with the store's rules (key without regard to ASCII case, all or
// nothing), so the server object's own logic can be tested without a database. It can be
// told to fail.

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>

#include "apps/server/store/quotestore.h"

namespace imq::testing {

struct FakeQuoteStoreData {
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  std::map<Key, dataset::PacketRow> rows;
  std::string failWith;  // when set, every operation raises StoreError with it
  int deleteCalls = 0;
  std::vector<std::string> lastDeleteFrom;  // year, month, day
};

class FakeQuoteStore final : public store::IQuoteStore {
 public:
  explicit FakeQuoteStore(FakeQuoteStoreData& data) : d_(data) {}

  static FakeQuoteStoreData::Key keyOf(const dataset::PacketRow& row) {
    std::string ticker = std::get<std::string>(row[0]);
    std::transform(ticker.begin(), ticker.end(), ticker.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return {std::get<std::string>(row[2]), std::get<std::string>(row[3]),
            std::get<std::string>(row[4]), ticker};
  }

  long long deleteFrom(const std::string& year, const std::string& month,
                       const std::string& day) override {
    check();
    ++d_.deleteCalls;
    d_.lastDeleteFrom = {year, month, day};
    long long n = 0;
    for (auto it = d_.rows.begin(); it != d_.rows.end();) {
      const auto& [y, m, dd, t] = it->first;
      if (std::tie(y, m, dd) >= std::tie(year, month, day)) {
        it = d_.rows.erase(it);
        ++n;
      } else {
        ++it;
      }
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

  void applyChanges(const dataset::ChangePacket& packet) override {
    check();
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
  }

  long long rowCount() override {
    check();
    return static_cast<long long>(d_.rows.size());
  }

 private:
  void check() {
    if (!d_.failWith.empty()) throw store::StoreError(d_.failWith);
  }
  FakeQuoteStoreData& d_;
};

}  // namespace imq::testing
