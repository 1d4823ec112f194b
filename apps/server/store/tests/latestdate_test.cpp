// The latest stored date, on both engines: none on an empty store, the key's last date on one of
// several years, and read from the key's end rather than by a scan of the table.

#include "apps/server/store/quotechange.h"
#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using LatestDate = StoreTest;
INSTANTIATE_TEST_SUITE_P(Store, LatestDate, IMQ_STORE_ENGINES, engineParamName);

TEST_P(LatestDate, IsNoneOnAnEmptyStore) {
  EXPECT_EQ(store_->latestDate(), std::nullopt);
}

TEST_P(LatestDate, IsTheLastDayOfTheLastYearWhateverTheOrderOfTheirArrival) {
  store_->applyChanges(Changes()
                           .insert(quote("PETR4", "2021", "06", "25"))
                           .insert(quote("VALE5", "2003", "12", "30"))
                           .insert(quote("ZZZZ3", "2021", "06", "24"))
                           .insert(quote("abcd4", "2021", "06", "25"))
                           .insert(quote("PETR4", "2004", "01", "02"))
                           .packet());
  EXPECT_EQ(store_->latestDate(), (QuoteDate{"2021", "06", "25"}));
  // A clearing moves it back to what is left.
  store_->deleteFrom("2005", "01", "01");
  EXPECT_EQ(db_->open()->latestDate(), (QuoteDate{"2004", "01", "02"}));
}

TEST_P(LatestDate, ReadsTheEndOfTheKeyAndSortsNothing) {
  // Enough rows over several years that a scan would cost more than the key's end.
  for (int year = 2001; year <= 2010; ++year) {
    Changes c;
    for (int day = 1; day <= 28; ++day)
      for (int t = 0; t < 20; ++t) {
        char dd[3];
        std::snprintf(dd, sizeof dd, "%02d", day);
        c.insert(quote("T" + std::to_string(t), std::to_string(year), "03", dd));
      }
    store_->applyChanges(c.packet());
  }
  EXPECT_EQ(store_->latestDate(), (QuoteDate{"2010", "03", "28"}));
  const std::string sql = detail::latestDateSql("\"" + db_->table() + "\"");
  const std::string plan = db_->planOf(sql);
  SCOPED_TRACE(plan);
  if (GetParam() == Engine::Sqlite) {
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
  } else {
    EXPECT_NE(plan.find("Index Only Scan Backward"), std::string::npos);
    EXPECT_EQ(plan.find("Sort"), std::string::npos);
  }
}

}  // namespace
}  // namespace imq::store::test
