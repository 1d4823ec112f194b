// Opening a store: what is refused, and the fields the packets carry.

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
                           "a234567890123456789012345678901234567890123456789012345678901234"})
    EXPECT_THAT(openFailure(db.spec(), name), HasSubstr("is not valid")) << name;
  EXPECT_EQ(openFailure(db.spec(), "_Quotes_2"), "");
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

TEST(OpenQuoteStoreTest, StoreErrorIsAnImqException) {
  EXPECT_THROW(openQuoteStore(""), Exception);
}

}  // namespace
}  // namespace imq::store::test
