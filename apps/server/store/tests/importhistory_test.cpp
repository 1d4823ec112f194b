// The import history table on both engines: a row's life, the counts written in the clearing's
// and the batches' own transactions, the order and limit of the reading.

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

}  // namespace
}  // namespace imq::store::test
