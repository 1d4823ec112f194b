// Several sessions at once on one database, as the server's connections use it.

#include <algorithm>
#include <random>
#include <thread>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

TEST_P(StoreTest, TwoSessionsWriteAndReadConcurrently) {
  constexpr int kPackets = 20;
  constexpr int kRows = 50;
  auto work = [&](const std::string& prefix, std::string& failure) {
    try {
      auto session = db_->open();
      for (int p = 0; p < kPackets; ++p) {
        Changes c;
        for (int r = 0; r < kRows; ++r)
          c.insert(quote(prefix + std::to_string(p * kRows + r), "2004", "01", "02"));
        session->applyChanges(c.packet());
        readFrom(*session, "2004", "01", "02");
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  std::string failureA, failureB;
  std::thread a(work, "A", std::ref(failureA));
  std::thread b(work, "B", std::ref(failureB));
  a.join();
  b.join();
  EXPECT_EQ(failureA, "");
  EXPECT_EQ(failureB, "");
  EXPECT_EQ(store_->rowCount(), 2 * kPackets * kRows);
}

TEST_P(StoreTest, EightSessionsModifyingTheSameRowsInTheirOwnOrdersAllSucceed) {
  // Each packet changes every shared row, in an order of its own, and adds rows of its own:
  // taken in packet order, the row locks would cross and the database break deadlocks.
  constexpr int kSessions = 8, kPackets = 15, kShared = 120;
  Changes setup;
  for (int r = 0; r < kShared; ++r)
    setup.insert(quote("S" + std::to_string(r), "2004", "01", "02"));
  store_->applyChanges(setup.packet());
  std::vector<std::string> failures(kSessions);
  std::vector<std::thread> threads;
  for (int s = 0; s < kSessions; ++s)
    threads.emplace_back([&, s] {
      try {
        auto session = db_->open();
        std::mt19937 random(s);
        std::vector<int> order(kShared);
        for (int r = 0; r < kShared; ++r) order[r] = r;
        for (int p = 0; p < kPackets; ++p) {
          std::shuffle(order.begin(), order.end(), random);
          Changes c;
          for (int r : order) {
            const Quote row = quote("S" + std::to_string(r), "2004", "01", "02");
            c.modify(row, quote(row.ticker, "2004", "01", "02", 100 * s + p));
            if (r % 10 == 0)
              c.insert(
                  quote("N" + std::to_string(s) + "_" + std::to_string(p) + "_" + std::to_string(r),
                        "2004", "01", "02"));
          }
          session->applyChanges(c.packet());
        }
      } catch (const std::exception& e) {
        failures[s] = e.what();
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  EXPECT_EQ(store_->rowCount(), kShared + kSessions * kPackets * (kShared / 10));
}

TEST_P(StoreTest, SessionsOpeningTogetherCreateTheSchemaOnce) {
  // A table nobody created yet, opened by several sessions at the same moment.
  TestDatabase fresh(GetParam());
  constexpr int kSessions = 6;
  std::vector<std::string> failures(kSessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSessions; ++i)
    threads.emplace_back([&, i] {
      try {
        fresh.open()->rowCount();
      } catch (const std::exception& e) {
        failures[i] = e.what();
      }
    });
  for (auto& t : threads) t.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

}  // namespace
}  // namespace imq::store::test
