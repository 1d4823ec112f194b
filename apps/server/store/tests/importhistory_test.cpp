// The import history table on both engines: a row's life, the counts written in the clearing's
// and the batches' own transactions, the order and limit of the reading, the incomplete
// periods' marks, and the import lease between sessions.

#include <chrono>
#include <thread>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using ImportHistory = StoreTest;
INSTANTIATE_TEST_SUITE_P(Store, ImportHistory, IMQ_STORE_ENGINES, engineParamName);

TEST_P(ImportHistory, ARowHoldsWhatTheImportDidAndHowItEnded) {
  store_->applyChanges(Changes().insert(quote("OLD3", "2004", "01", "05")).packet());
  const ImportId id =
      store_->startImport("2026-12-18T13:20:05Z", "127.0.0.1:50412", "COTAHIST_A2004.TXT");
  EXPECT_EQ(store_->deleteFrom("2004", "01", "02", id), 1);
  store_->applyChanges(Changes()
                           .insert(quote("PETR4", "2004", "01", "02"))
                           .insert(quote("VALE5", "2004", "01", "02"))
                           .packet(),
                       id);
  store_->applyChanges(
      Changes()
          .modify(quote("PETR4", "2004", "01", "02"), quote("PETR4", "2004", "01", "02", 12.5))
          .insert(quote("PETR4", "2004", "01", "05"))
          .packet(),
      id);
  store_->endImport(id, ImportOutcome::Failed, "2026-12-18T13:21:00Z",
                    "Linha 7: pre\xC3\xA7o inv\xC3\xA1lido");

  ImportRecord expected;
  expected.id = id;
  expected.started = "2026-12-18T13:20:05Z";
  expected.ended = "2026-12-18T13:21:00Z";
  expected.client = "127.0.0.1:50412";
  expected.fileName = "COTAHIST_A2004.TXT";
  expected.clearedFrom = "2004-01-02";
  expected.rowsRemoved = 1;
  expected.batches = 2;
  expected.inserted = 3;
  expected.modified = 1;
  expected.outcome = ImportOutcome::Failed;
  expected.error = "Linha 7: pre\xC3\xA7o inv\xC3\xA1lido";
  expected.incompleteFrom = "2004-01-02";  // it failed after its clearing
  EXPECT_EQ(store_->importHistory(10), std::vector<ImportRecord>{expected});
  // Another session sees the same.
  EXPECT_EQ(db_->open()->importHistory(10), std::vector<ImportRecord>{expected});
}

TEST_P(ImportHistory, ARunningRowHasNoEndAndNothingCounted) {
  const ImportId id = store_->startImport("2026-12-18T13:20:05Z", "[::1]:4000", "");
  const auto rows = store_->importHistory(1);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, id);
  EXPECT_EQ(rows[0].ended, "");
  EXPECT_EQ(rows[0].clearedFrom, "");
  EXPECT_EQ(rows[0].outcome, ImportOutcome::Running);
  EXPECT_EQ(rows[0].batches, 0);
}

TEST_P(ImportHistory, AFailedPacketCountsNothingAndAnEndedRowStaysEnded) {
  const ImportId id = store_->startImport("2026-12-18T13:20:05Z", "c", "f");
  store_->applyChanges(Changes().insert(quote("PETR4", "2004", "01", "02")).packet(), id);
  EXPECT_THROW(store_->applyChanges(Changes()
                                        .insert(quote("VALE5", "2004", "01", "02"))
                                        .insert(quote("petr4", "2004", "01", "02"))
                                        .packet(),
                                    id),
               StoreError);
  store_->endImport(id, ImportOutcome::Completed, "2026-12-18T13:20:06Z", "");
  store_->endImport(id, ImportOutcome::Cutoff, "2026-12-18T13:20:07Z", "lost");
  const auto row = store_->importHistory(1).at(0);
  EXPECT_EQ(row.batches, 1);
  EXPECT_EQ(row.inserted, 1);
  EXPECT_EQ(row.outcome, ImportOutcome::Completed);
  EXPECT_EQ(row.ended, "2026-12-18T13:20:06Z");
  EXPECT_EQ(store_->rowCount(), 1);
}

TEST_P(ImportHistory, NewestFirstAndNoMoreThanAsked) {
  std::vector<ImportId> ids;
  for (int i = 0; i < 5; ++i)
    ids.push_back(store_->startImport("2026-12-18T13:20:0" + std::to_string(i) + "Z", "c",
                                      "f" + std::to_string(i)));
  const auto rows = store_->importHistory(3);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].id, ids[4]);
  EXPECT_EQ(rows[1].fileName, "f3");
  EXPECT_EQ(rows[2].started, "2026-12-18T13:20:02Z");
}

TEST_P(ImportHistory, ClearingWithoutAnImportWritesNoHistory) {
  store_->applyChanges(Changes().insert(quote("PETR4", "2004", "01", "02")).packet());
  EXPECT_EQ(store_->deleteFrom("2004", "01", "01"), 1);
  EXPECT_TRUE(store_->importHistory(10).empty());
}

TEST_P(ImportHistory, ACompletedImportTakesTheMarkOffThePeriodsItsClearingCovered) {
  auto run = [&](const char* day, ImportOutcome outcome) {
    const ImportId id = store_->startImport("2026-12-18T13:20:05Z", "c", "f");
    store_->deleteFrom("2004", "01", day, id);
    store_->endImport(id, outcome, "2026-12-18T13:21:00Z", "");
  };
  run("05", ImportOutcome::Stopped);
  run("02", ImportOutcome::Failed);
  run("03", ImportOutcome::Completed);  // from 3 January: the mark of the 5th goes
  auto marks = [&] {
    std::vector<std::string> m;
    for (const auto& r : store_->importHistory(10)) m.push_back(r.incompleteFrom);
    return m;
  };
  EXPECT_EQ(marks(), (std::vector<std::string>{"", "2004-01-02", ""}));
  run("02", ImportOutcome::Completed);  // the repair
  EXPECT_EQ(marks(), (std::vector<std::string>{"", "", "", ""}));
}

// The lease between two sessions, as two connections of a server (or of two servers) have.
TEST_P(ImportHistory, OneImportAtATimeHoldsTheLease) {
  auto other = db_->open();
  const ImportId first = store_->startImport("2026-12-18T13:20:05Z", "10.0.0.7:1", "A2004.TXT");
  const ImportId second = other->startImport("2026-12-18T13:20:06Z", "10.0.0.8:2", "D0102.TXT");
  EXPECT_EQ(store_->takeLease(first, "2026-12-18T13:20:07Z"), std::nullopt);
  EXPECT_EQ(other->takeLease(second, "2026-12-18T13:20:08Z"),
            (LeaseHolder{"10.0.0.7:1", "A2004.TXT", "2026-12-18T13:20:05Z"}));
  // Its own holder takes it again: a clearing again within its run.
  EXPECT_EQ(store_->takeLease(first, "2026-12-18T13:20:09Z"), std::nullopt);
  store_->endImport(first, ImportOutcome::Completed, "2026-12-18T13:21:00Z", "");
  EXPECT_EQ(other->takeLease(second, "2026-12-18T13:21:01Z"), std::nullopt);
  EXPECT_EQ(store_->importHistory(2).at(0).outcome, ImportOutcome::Running);  // the second's
}

TEST_P(ImportHistory, ASessionThatEndsLetsGoOfItsLeaseAndItsImportIsClosedAsCutOff) {
  auto other = db_->open();
  const ImportId lost = other->startImport("2026-12-18T13:20:05Z", "10.0.0.8:2", "A2004.TXT");
  ASSERT_EQ(other->takeLease(lost, "2026-12-18T13:20:05Z"), std::nullopt);
  other->deleteFrom("2004", "01", "02", lost);
  const ImportId next = store_->startImport("2026-12-18T13:20:06Z", "10.0.0.7:1", "A2004.TXT");
  // A live session's import is never closed.
  EXPECT_EQ(store_->closeAbandonedImports("2026-12-18T13:20:07Z"), 0);
  EXPECT_NE(store_->takeLease(next, "2026-12-18T13:20:07Z"), std::nullopt);
  other.reset();  // as a connection closed, or a server killed, ends its session
  // PostgreSQL ends the session's process, and lets go of its locks, a moment later.
  std::optional<LeaseHolder> holder;
  for (int i = 0; i < 500 && (holder = store_->takeLease(next, "2026-12-18T13:20:08Z")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(holder, std::nullopt);
  const ImportRecord cut = store_->importHistory(2).at(1);
  EXPECT_EQ(cut.id, lost);
  EXPECT_EQ(cut.outcome, ImportOutcome::Cutoff);
  EXPECT_EQ(cut.ended, "2026-12-18T13:20:08Z");
  EXPECT_EQ(cut.incompleteFrom, "2004-01-02");
  EXPECT_EQ(store_->importHistory(2).at(0).outcome, ImportOutcome::Running);
  EXPECT_EQ(store_->closeAbandonedImports("2026-12-18T13:20:09Z"), 0);
}

TEST_P(ImportHistory, AStoreOfEarlierImportsGetsItsIncompletePeriodsMarked) {
  // The history as the server kept it before it marked incomplete periods.
  const std::string h = "\"" + db_->table() + "_history\"";
  store_.reset();
  ASSERT_TRUE(db_->exec("DROP TABLE " + h));
  const bool sqlite = GetParam() == Engine::Sqlite;
  ASSERT_TRUE(db_->exec(
      "CREATE TABLE " + h + " (id " + (sqlite ? "INTEGER" : "bigint") + " PRIMARY KEY, started " +
      (sqlite ? "TEXT" : "timestamptz") + " NOT NULL, ended " + (sqlite ? "TEXT" : "timestamptz") +
      ", client text NOT NULL, file_name text NOT NULL, "
      "cleared_from text, rows_removed bigint NOT NULL DEFAULT 0, batches bigint NOT NULL "
      "DEFAULT 0, inserted bigint NOT NULL DEFAULT 0, modified bigint NOT NULL DEFAULT 0, "
      "outcome text NOT NULL DEFAULT 'running', error text NOT NULL DEFAULT '')"));
  ASSERT_TRUE(db_->exec("INSERT INTO " + h +
                        " (id, started, client, file_name, cleared_from, outcome) VALUES "
                        "(1, '2026-01-01T00:00:00Z', 'c', 'f', '2004-01-05', 'stopped'), "
                        "(2, '2026-01-02T00:00:00Z', 'c', 'f', '2004-01-02', 'cutoff'), "
                        "(3, '2026-01-03T00:00:00Z', 'c', 'f', '2004-01-04', 'completed'), "
                        "(4, '2026-01-04T00:00:00Z', 'c', 'f', NULL, 'failed')"));
  store_ = db_->open();
  std::vector<std::string> marks;
  for (const auto& r : store_->importHistory(10)) marks.push_back(r.incompleteFrom);
  EXPECT_EQ(marks, (std::vector<std::string>{"", "", "2004-01-02", ""}));
}

TEST(PgImportLease, IsLostWithItsConnectionAndItsImportWritesNoMore) {
  TestDatabase db(Engine::Postgres);
  if (!db.available()) GTEST_SKIP() << "IMQ_PG_URL not set";
  auto store = db.open();
  const ImportId id = store->startImport("2026-12-18T13:20:05Z", "c", "f");
  ASSERT_EQ(store->takeLease(id, "2026-12-18T13:20:05Z"), std::nullopt);
  store->deleteFrom("2004", "01", "02", id);
  EXPECT_EQ(store->rowCount(), 0);       // a last statement that names the quote table
  ASSERT_EQ(db.terminateSessions(), 1);  // the database restarted, say
  // Another server's import may have the lease now; this one must not write.
  auto other = db.open();
  const ImportId next = other->startImport("2026-12-18T13:20:06Z", "c2", "f2");
  EXPECT_EQ(other->takeLease(next, "2026-12-18T13:20:06Z"), std::nullopt);
  try {
    store->applyChanges(Changes().insert(quote("PETR4", "2004", "01", "02")).packet(), id);
    FAIL() << "the packet was applied";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.code(), "lease-lost");
  }
  EXPECT_EQ(store->rowCount(), 0);
}

}  // namespace
}  // namespace imq::store::test
