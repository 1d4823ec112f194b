// "From this date onward": year, month and day compared as texts, byte by byte, year first.

#include <algorithm>
#include <tuple>

#include "apps/server/store/tests/storetest.h"

namespace imq::store::test {
namespace {

struct FromCase {
  const char* name;
  const char* year;
  const char* month;
  const char* day;
  std::vector<std::string> kept;  // "ticker year/month/day" of the rows left, in key order
};
void PrintTo(const FromCase& c, std::ostream* os) {
  *os << c.name;
}

// Stored: one quote on each of these dates (ticker T<n>).
const std::vector<std::array<const char*, 3>> kDates = {{"2003", "12", "31"}, {"2004", "01", "02"},
                                                        {"2004", "01", "03"}, {"2004", "02", "01"},
                                                        {"2004", "1", "05"},  {"2005", "01", "01"}};

std::string label(const Quote& q) {
  return q.ticker + " " + q.year + "/" + q.month + "/" + q.day;
}

const FromCase kCases[] = {
    {"EqualDateIsDeletedEarlierKept", "2004", "01", "03", {"T0 2003/12/31", "T1 2004/01/02"}},
    {"Day2SortsAfterDay03", "2004", "01", "2", {"T0 2003/12/31", "T1 2004/01/02", "T2 2004/01/03"}},
    {"Month1SortsAfterMonth02",
     "2004",
     "1",
     "",
     {"T0 2003/12/31", "T1 2004/01/02", "T2 2004/01/03", "T3 2004/02/01"}},
    {"ShorterTextSortsFirst", "2004", "01", "0", {"T0 2003/12/31"}},
    {"EmptyDateTakesEverything", "", "", "", {}},
    {"LaterThanAllKeepsAll",
     "2006",
     "01",
     "01",
     {"T0 2003/12/31", "T1 2004/01/02", "T2 2004/01/03", "T3 2004/02/01", "T4 2004/1/05",
      "T5 2005/01/01"}},
    {"YearComparedFirst",
     "2005",
     "00",
     "00",
     {"T0 2003/12/31", "T1 2004/01/02", "T2 2004/01/03", "T3 2004/02/01", "T4 2004/1/05"}},
};

class DeleteFromTest : public ::testing::TestWithParam<std::tuple<Engine, FromCase>> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TestDatabase>(std::get<0>(GetParam()));
    if (!db_->available()) GTEST_SKIP() << "IMQ_PG_URL not set";
    store_ = db_->open();
    Changes changes;
    for (std::size_t i = 0; i < kDates.size(); ++i)
      changes.insert(quote("T" + std::to_string(i), kDates[i][0], kDates[i][1], kDates[i][2]));
    store_->applyChanges(changes.packet());
  }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<IQuoteStore> store_;
};

std::vector<std::string> labels(const std::vector<Quote>& quotes) {
  std::vector<std::string> result;
  for (const auto& q : quotes) result.push_back(label(q));
  return result;
}

TEST_P(DeleteFromTest, DeletesExactlyTheRowsOnOrAfterTheDate) {
  const FromCase& c = std::get<1>(GetParam());
  const auto all = labels(readFrom(*store_));
  std::vector<std::string> from;
  for (const auto& l : all)
    if (std::find(c.kept.begin(), c.kept.end(), l) == c.kept.end()) from.push_back(l);

  // The data packet from the date holds exactly what the deletion takes.
  EXPECT_EQ(labels(readFrom(*store_, c.year, c.month, c.day)), from);
  EXPECT_EQ(store_->deleteFrom(c.year, c.month, c.day), static_cast<long long>(from.size()));
  EXPECT_EQ(labels(readFrom(*store_)), c.kept);
  EXPECT_EQ(store_->deleteFrom(c.year, c.month, c.day), 0);
}

INSTANTIATE_TEST_SUITE_P(Store, DeleteFromTest,
                         ::testing::Combine(IMQ_STORE_ENGINES, ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<Engine, FromCase>>& info) {
                           return engineName(std::get<0>(info.param)) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace imq::store::test
