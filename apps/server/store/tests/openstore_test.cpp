// Opening a store: what is refused, and the fields the packets carry.

#include <sqlite3.h>

#include <fstream>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using ::testing::HasSubstr;

std::string openFailure(const std::string& spec, const std::string& table = "quotes") {
  try {
    openQuoteStore(spec, table);
  } catch (const StoreError& e) {
    return e.what();
  }
  return "";
}

TEST(OpenQuoteStoreTest, RefusesTableNamesThatAreNotPlain) {
  TestDatabase db(Engine::Sqlite);
  for (const char* name : {"", "1quotes", "quo\"tes", "quotes; DROP", "a-b",
                           "a234567890123456789012345678901234567890123456789012345678901234",
                           "a2345678901234567890123456789012345678901234567890123456"})
    EXPECT_THAT(openFailure(db.spec(), name), HasSubstr("is not valid")) << name;
  EXPECT_EQ(openFailure(db.spec(), "_Quotes_2"), "");
  EXPECT_EQ(openFailure(db.spec(), "a234567890123456789012345678901234567890123456789012345"), "");
}

TEST(OpenQuoteStoreTest, RefusesAFolderAnEmptyPathAndAFileThatIsNoDatabase) {
  TestDatabase db(Engine::Sqlite);
  EXPECT_EQ(openFailure(db.folder()),
            "the quote store " + db.folder() + " is a folder, not a database file");
  EXPECT_EQ(openFailure(""), "no quote store file was given");
  const std::string junk = db.folder() + "/junk.db";
  std::ofstream(junk) << std::string(4096, 'x');
  EXPECT_THAT(openFailure(junk), HasSubstr("junk.db"));
  EXPECT_THAT(openFailure(junk), HasSubstr("not a database"));
}

TEST(OpenQuoteStoreTest, DisplayNameHidesThePassword) {
  EXPECT_EQ(storeDisplayName("postgresql://imq:s3cret@db.example:5433/quotes?sslmode=require"),
            "postgresql://imq@db.example:5433/quotes");
  EXPECT_EQ(storeDisplayName("postgres://h/d"), "postgresql://h/d");
  EXPECT_EQ(storeDisplayName("/var/lib/imq/quotes.db"), "/var/lib/imq/quotes.db");
}

TEST(OpenQuoteStoreTest, QuoteFieldsAreTheTenFieldsOfAQuoteRow) {
  using T = dataset::PacketFieldType;
  const std::vector<dataset::PacketField> expected = {
      {"CDNEGOPAPEL", T::String, 12}, {"NMEMIPAPEL", T::String, 12}, {"ANETLBOV", T::String, 4},
      {"MEETLBOV", T::String, 4},     {"DIETLBOV", T::String, 4},    {"BIETLBOV", T::String, 6},
      {"SEETLBOV", T::String, 6},     {"TRETLBOV", T::String, 6},    {"VRMEDPAPEL", T::Float, 0},
      {"VRULTPAPEL", T::Float, 0}};
  EXPECT_EQ(quoteFields(), expected);
}

int pageSizeOf(const std::string& path) {
  sqlite3* db = nullptr;
  int size = -1;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK)
    sqlite3_exec(
        db, "PRAGMA page_size",
        [](void* out, int, char** values, char**) {
          *static_cast<int*>(out) = std::atoi(values[0]);
          return 0;
        },
        &size, nullptr);
  sqlite3_close(db);
  return size;
}

TEST(OpenQuoteStoreTest, ANewSqliteFileHas16KiBPagesAndAnOldOneKeepsItsOwn) {
  TestDatabase db(Engine::Sqlite);
  openQuoteStore(db.spec())->rowCount();
  EXPECT_EQ(pageSizeOf(db.spec()), 16384);

  const std::string old = db.folder() + "/old.db";
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(old.c_str(), &raw), SQLITE_OK);
  sqlite3_exec(raw, "PRAGMA page_size=4096; CREATE TABLE t(x)", nullptr, nullptr, nullptr);
  sqlite3_close(raw);
  auto store = openQuoteStore(old);
  store->applyChanges(Changes().insert(quote("PETR4", "2004", "01", "02")).packet());
  EXPECT_EQ(store->rowCount(), 1);
  EXPECT_EQ(pageSizeOf(old), 4096);
}

TEST(OpenQuoteStoreTest, StoreErrorIsAnImqException) {
  EXPECT_THROW(openQuoteStore(""), Exception);
}

}  // namespace
}  // namespace imq::store::test
