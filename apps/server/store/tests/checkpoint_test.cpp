// SQLite: a writing session's journal is copied into the database file while the session goes
// on, by the store's own checkpoints rather than its commits.

#include <chrono>
#include <filesystem>
#include <thread>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

TEST(SqliteCheckpointTest, TheJournalReachesTheDatabaseFileWhileTheSessionWrites) {
  TestDatabase db(Engine::Sqlite);
  auto store = db.open();
  const std::filesystem::path file = db.spec();
  const auto emptySize = std::filesystem::file_size(file);
  // Until the journal holds well over the 1000 pages (of 16 KiB) after which a checkpoint is
  // asked for.
  const std::filesystem::path journal = db.spec() + "-wal";
  int packets = 0;
  while (packets < 1000 && (!std::filesystem::exists(journal) ||
                            std::filesystem::file_size(journal) < 1200 * 16384)) {
    Changes c;
    for (int i = 0; i < 1000; ++i)
      c.insert(quote("T" + std::to_string(packets * 1000 + i), "2004", "01", "05"));
    store->applyChanges(c.packet());
    ++packets;
  }
  // The copying goes on beside the session: it is waited for, within a bound.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::filesystem::file_size(file) <= emptySize + 1000000 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GT(std::filesystem::file_size(file), emptySize + 1000000);
  EXPECT_EQ(store->rowCount(), packets * 1000);
  // Another session reads every row, and the writer's closing leaves them in the file.
  EXPECT_EQ(db.open()->rowCount(), packets * 1000);
  store.reset();
  EXPECT_EQ(db.open()->rowCount(), packets * 1000);
}

}  // namespace
}  // namespace imq::store::test
