// Changes are applied in key order, those of one key in the packet's order.

#include "apps/server/store/quotechange.h"
#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

using ::testing::ElementsAre;

TEST(KeyOrderTest, SortsByDateThenFoldedTickerKeepingEachKeysOwnOrder) {
  const auto packet = Changes()
                          .insert(quote("VALE5", "2004", "01", "05"))  // 0
                          .insert(quote("PETR4", "2004", "01", "05"))  // 1
                          .modify(quote("petr4", "2004", "01", "05"),  // 2
                                  quote("PETR4", "2004", "01", "05", 3))
                          .insert(quote("ZZZZ3", "2003", "12", "30"))  // 3
                          .remove(quote("PETR4", "2004", "01", "05"))  // 4
                          .insert(quote("ABEV3", "2004", "01", "05"))  // 5
                          .packet();
  detail::QuoteChanges changes;
  changes.read(packet);
  EXPECT_THAT(changes.order(), ElementsAre(3, 5, 1, 2, 4, 0));
}

TEST(KeyOrderTest, APacketWithAModificationOfTheKeyKeepsItsOrder) {
  const auto packet =
      Changes()
          .insert(quote("VALE5", "2004", "01", "05"))
          .modify(quote("PETR4", "2004", "01", "05"), quote("PETR4", "2004", "01", "06"))
          .insert(quote("ABEV3", "2004", "01", "05"))
          .packet();
  detail::QuoteChanges changes;
  changes.read(packet);
  EXPECT_THAT(changes.order(), ElementsAre(0, 1, 2));
}

using KeyOrder = StoreTest;
INSTANTIATE_TEST_SUITE_P(Store, KeyOrder, IMQ_STORE_ENGINES, engineParamName);

TEST_P(KeyOrder, APacketOutOfKeyOrderEndsAsItsOwnOrderSays) {
  store_->applyChanges(Changes().insert(quote("OLD3", "2004", "01", "02")).packet());
  // Long runs of each kind as well, so that PostgreSQL's bulk commands take part.
  Changes changes;
  for (int i = 9; i >= 0; --i) changes.insert(quote("T" + std::to_string(i), "2004", "01", "05"));
  changes.insert(quote("NEW3", "2004", "01", "03"))
      .modify(quote("NEW3", "2004", "01", "03"), quote("NEW3", "2004", "01", "03", 7))
      .remove(quote("OLD3", "2004", "01", "02"))
      .insert(quote("OLD3", "2004", "01", "02", 9));
  for (int i = 9; i >= 0; --i)
    changes.modify(quote("T" + std::to_string(i), "2004", "01", "05"),
                   quote("T" + std::to_string(i), "2004", "01", "05", 20 + i));
  store_->applyChanges(changes.packet());

  std::vector<Quote> expected = {quote("OLD3", "2004", "01", "02", 9),
                                 quote("NEW3", "2004", "01", "03", 7)};
  for (int i = 0; i <= 9; ++i)
    expected.push_back(quote("T" + std::to_string(i), "2004", "01", "05", 20 + i));
  EXPECT_EQ(readFrom(*store_), expected);
}

}  // namespace
}  // namespace imq::store::test
