// Round trips through the store on both engines: changes in, data packets out.

#include <sqlite3.h>

#include <filesystem>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using ::testing::ElementsAre;

TEST_P(StoreTest, InsertModifyDeleteRoundTrip) {
  const Quote a = quote("ABCD4", "2004", "01", "02", 10.0);
  const Quote b = quote("EFGH3", "2004", "01", "02", 20.0);
  const Quote c = quote("ABCD4", "2004", "01", "05", 30.0);
  store_->applyChanges(Changes().insert(c).insert(b).insert(a).packet());
  EXPECT_EQ(store_->rowCount(), 3);
  EXPECT_THAT(readFrom(*store_), ElementsAre(a, b, c));  // key order: date first, then ticker

  Quote a2 = a;
  a2.average = 12.5;
  a2.last = 13.0;
  a2.name = "OUTRA SA";
  store_->applyChanges(Changes().modify(a, a2).remove(b).packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(a2, c));
  EXPECT_EQ(store_->rowCount(), 2);
}

TEST_P(StoreTest, EmptyPacketChangesNothing) {
  store_->applyChanges(Changes().insert(quote("ABCD4", "2004", "01", "02")).packet());
  store_->applyChanges(Changes().packet());
  EXPECT_EQ(store_->rowCount(), 1);
}

TEST_P(StoreTest, TickerKeyIgnoresCase) {
  const Quote upper = quote("ABCD4", "2004", "01", "02", 10.0);
  store_->applyChanges(Changes().insert(upper).packet());

  // A modification found by the lower-case ticker replaces the stored row, ticker text included.
  const Quote lowerOld = quote("abcd4", "2004", "01", "02", 10.0);
  const Quote lowerNew = quote("abcd4", "2004", "01", "02", 11.0);
  store_->applyChanges(Changes().modify(lowerOld, lowerNew).packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(lowerNew));

  EXPECT_THROW(store_->applyChanges(Changes().insert(quote("Abcd4", "2004", "01", "02")).packet()),
               StoreError);
  store_->applyChanges(Changes().remove(quote("ABCD4", "2004", "01", "02")).packet());
  EXPECT_EQ(store_->rowCount(), 0);
}

TEST_P(StoreTest, DayIsComparedAsText) {
  // Day "2" is another key than day "02".
  store_->applyChanges(Changes()
                           .insert(quote("ABCD4", "2004", "01", "02"))
                           .insert(quote("ABCD4", "2004", "01", "2"))
                           .packet());
  EXPECT_EQ(store_->rowCount(), 2);
}

TEST_P(StoreTest, TextsOutsideAsciiSurvive) {
  Quote q = quote("ABCD4", "2004", "12", "30");
  q.name =
      "A\xC3\x87\xC3\x9A"
      "CAR \xE2\x82\xAC";  // AÇÚCAR €
  q.bimester =
      "12\xC2\xB0"
      "Bi";  // 6 bytes in code page 1252, 7 in UTF-8
  q.semester =
      "2\xC2\xB0"
      "Sem";
  q.trimester =
      "4\xC2\xB0"
      "Tri";
  store_->applyChanges(Changes().insert(q).packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(q));
}

TEST_P(StoreTest, NullsExactNumbersAndEscapedCharactersSurvive) {
  Quote q = quote("ABCD4", "2004", "01", "02");
  q.name.clear();
  q.average = 0.1;
  q.last.reset();
  Quote r = quote("EFGH3", "2004", "01", "02");
  r.average = 123456789.12345679;
  r.last = 1e-300;
  Quote s = quote("T\tA\\B \"Q\"", "2004", "01", "02");  // what COPY and array literals escape
  s.name = "LINE\nTWO\r";
  // Four of a kind, so that PostgreSQL takes its bulk paths too.
  Changes inserts;
  inserts.insert(q).insert(r).insert(s).insert(quote("Z1", "2004", "01", "02"));
  store_->applyChanges(inserts.packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(q, r, s, quote("Z1", "2004", "01", "02")));

  Quote s2 = s;
  s2.average = -0.0;
  s2.name = "\\\"";
  store_->applyChanges(Changes()
                           .modify(q, q)
                           .modify(r, r)
                           .modify(s, s2)
                           .modify(quote("Z1", "2004", "01", "02"), quote("Z1", "2004", "01", "02"))
                           .packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(q, r, s2, quote("Z1", "2004", "01", "02")));
  store_->applyChanges(
      Changes().remove(q).remove(r).remove(s2).remove(quote("Z1", "2004", "01", "02")).packet());
  EXPECT_EQ(store_->rowCount(), 0);
}

TEST_P(StoreTest, NullTextsSurvive) {
  dataset::PacketRow row = rowOf(quote("ABCD4", "2004", "01", "02"));
  row[1] = std::monostate{};  // NMEMIPAPEL
  row[5] = std::monostate{};  // BIETLBOV
  store_->applyChanges({quoteFields(), {{dataset::PacketChange::Op::Insert, {}, row}}});
  const auto packet = dataset::parseDataPacket(store_->dataPacketFrom("", "", ""));
  ASSERT_EQ(packet.rows.size(), 1u);
  EXPECT_EQ(packet.rows[0], row);
}

TEST_P(StoreTest, ModifyMayChangeTheKey) {
  const Quote before = quote("ABCD4", "2004", "01", "02");
  const Quote after = quote("ABCD3", "2004", "01", "03");
  store_->applyChanges(Changes().insert(before).packet());
  store_->applyChanges(Changes().modify(before, after).packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(after));
}

TEST_P(StoreTest, ChangesApplyInTheirOrder) {
  // Deleted and inserted again, then modified, within one packet.
  const Quote q = quote("ABCD4", "2004", "01", "02", 1.0);
  const Quote q2 = quote("ABCD4", "2004", "01", "02", 2.0);
  const Quote q3 = quote("ABCD4", "2004", "01", "02", 3.0);
  store_->applyChanges(Changes().insert(q).packet());
  store_->applyChanges(Changes().remove(q).insert(q2).modify(q2, q3).packet());
  EXPECT_THAT(readFrom(*store_), ElementsAre(q3));
}

TEST_P(StoreTest, SchemaIsCreatedOnFirstOpenAndReopenKeepsRows) {
  EXPECT_EQ(store_->rowCount(), 0);
  store_->applyChanges(Changes().insert(quote("ABCD4", "2004", "01", "02")).packet());
  store_.reset();
  auto reopened = db_->open();
  EXPECT_EQ(reopened->rowCount(), 1);
  EXPECT_EQ(readFrom(*reopened)[0].ticker, "ABCD4");
}

TEST_P(StoreTest, SessionsSeeEachOthersCommits) {
  auto other = db_->open();
  store_->applyChanges(Changes().insert(quote("ABCD4", "2004", "01", "02")).packet());
  EXPECT_EQ(other->rowCount(), 1);
  EXPECT_EQ(other->deleteFrom("2004", "01", "02"), 1);
  EXPECT_EQ(store_->rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Store, StoreTest, IMQ_STORE_ENGINES, engineParamName);

TEST(SqliteStoreTest, CreatesTheFileAndItsMissingFolders) {
  TestDatabase db(Engine::Sqlite);
  const std::string path = db.folder() + "/a/b/quotes.db";
  ASSERT_FALSE(std::filesystem::exists(path));
  auto store = openQuoteStore(path);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(store->rowCount(), 0);
}

TEST(SqliteStoreTest, RowThatNoDataPacketCanCarryIsReported) {
  TestDatabase db(Engine::Sqlite);
  auto store = db.open();
  // Written past the store, by hand: a ticker longer than its field.
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db.spec().c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw,
                         "INSERT INTO quotes VALUES "
                         "('2004', '01', '02', 'ABCDEFGHIJKLMN', '', '', '', '', 1.0, 1.0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  try {
    store->dataPacketFrom("", "", "");
    FAIL() << "the row was sent";
  } catch (const StoreError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("holds a quote that a data packet cannot carry"));
    EXPECT_THAT(e.what(), ::testing::HasSubstr("CDNEGOPAPEL"));
  }
  EXPECT_EQ(store->rowCount(), 1);  // the session goes on
}

}  // namespace
}  // namespace imq::store::test

namespace imq::store::test {
namespace {

TEST(PgStoreTest, GoesOnAfterTheServerEndedTheSession) {
  TestDatabase db(Engine::Postgres);
  if (!db.available()) GTEST_SKIP() << "IMQ_PG_URL not set";
  auto store = db.open();
  store->applyChanges(Changes().insert(quote("ABCD4", "2004", "01", "02")).packet());
  EXPECT_EQ(store->rowCount(), 1);
  ASSERT_EQ(db.terminateSessions(), 1);
  store->applyChanges(Changes().insert(quote("EFGH3", "2004", "01", "02")).packet());
  EXPECT_EQ(store->rowCount(), 2);
  ASSERT_EQ(db.terminateSessions(), 1);
  EXPECT_EQ(readFrom(*store).size(), 2u);
  ASSERT_EQ(db.terminateSessions(), 1);
  EXPECT_EQ(store->deleteFrom("2004", "01", "02"), 2);
}

}  // namespace
}  // namespace imq::store::test
