// Key lookups: whole values, letters without regard to case, the implicit post, and the index
// kept right through posts, edits of key fields, deletions and undo.

#include <gtest/gtest.h>

#include <vector>

#include "dataset/clientdataset.h"
#include "dataset/tests/quotesets.h"

namespace imq::dataset {
namespace {

using testing::addMedia;
using testing::declareMedia;
using testing::kQuoteKey;

// The three rows share month and year, and neither ticker nor day alone tells them apart: ABCD4 is
// there on days 02 and 03, PETR4 on day 02 only. NRREG runs 1, 2, 3, so a test can tell which row
// a lookup landed on. The rows come in through posts, so each test starts with three inserts in
// the change log.
class LocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareMedia(ds);
    ds.CreateDataSet();
    addMedia(ds, "ABCD4", "02", "01", "2004", 1, 100);
    addMedia(ds, "PETR4", "02", "01", "2004", 2, 50);
    addMedia(ds, "ABCD4", "03", "01", "2004", 3, 30);
  }
  // Reads the current row, so the answer depends on the last successful Locate or other move.
  std::string code() const { return ds.FieldByName("CDNEGOPAPEL").AsString(); }
  std::string day() const { return ds.FieldByName("DIETLBOV").AsString(); }
  TClientDataSet ds{"cdsMedia"};
};

// One lookup by ticker and day; the test supplies month 01 and year 2004 itself. foundDay is
// compared only when foundCode is not null, so the failing cases leave it empty.
struct KeyCase {
  const char* code;
  const char* day;
  bool caseInsensitive;
  const char* foundCode;  // null when nothing is found
  const char* foundDay;
};

// GoogleTest finds this overload by argument type and uses it to name the case in a failure, in
// place of a dump of the struct's bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.code << "/" << c.day << (c.caseInsensitive ? " any case" : " exact case");
}

class LocateKeyTest : public LocateTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(LocateKeyTest, MatchesWholeValuesAndCaseAsAsked) {
  const KeyCase& c = GetParam();
  // The values follow the order of kQuoteKey, which is ticker, day, month, year, and not the order
  // in which the fields are declared.
  ASSERT_EQ(ds.Locate(kQuoteKey, {c.code, c.day, "01", "2004"}, {c.caseInsensitive}),
            c.foundCode != nullptr);
  if (c.foundCode) {
    EXPECT_EQ(code(), c.foundCode);
    EXPECT_EQ(day(), c.foundDay);
  }
}

// ABCD4WAYTOOLONG has 15 characters and the ticker field holds 12 bytes: a key value that could
// never be stored is simply not found, with no error raised and no cut to fit.
INSTANTIATE_TEST_SUITE_P(
    Keys, LocateKeyTest,
    ::testing::Values(KeyCase{"abcd4", "02", true, "ABCD4", "02"},  // lower case finds ABCD4
                      KeyCase{"ABCD4", "02", true, "ABCD4", "02"},
                      KeyCase{"aBcD4", "03", true, "ABCD4", "03"},
                      KeyCase{"abcd4", "2", true, nullptr, ""},    // day 2 is not day 02
                      KeyCase{"abcd4", "02 ", true, nullptr, ""},  // no trimming
                      KeyCase{"ABCD", "02", true, nullptr, ""},    // no partial match
                      KeyCase{"ABCD44", "02", true, nullptr, ""},
                      KeyCase{"abcd4", "02", false, nullptr, ""},  // case counts when asked
                      KeyCase{"ABCD4", "02", false, "ABCD4", "02"},
                      KeyCase{"petr4", "02", true, "PETR4", "02"},
                      KeyCase{"ABCD4", "04", true, nullptr, ""},
                      KeyCase{"ABCD4WAYTOOLONG", "02", true, nullptr, ""}));

TEST_F(LocateTest, AFailedLookupLeavesTheCurrentRow) {
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  // A miss must not move the cursor, so the row found just before is still the one read below.
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"VALE3", "02", "01", "2004"}, {true}));
  EXPECT_EQ(code(), "PETR4");
}

TEST_F(LocateTest, FindsARowInsertedAndNotYetPosted) {
  ds.Insert();
  ds.FieldByName("CDNEGOPAPEL").SetAsString("VALE3");
  ds.FieldByName("DIETLBOV").SetAsString("05");
  ds.FieldByName("MEETLBOV").SetAsString("01");
  ds.FieldByName("ANETLBOV").SetAsString("2004");
  // Locate posts the pending row before it searches, so the search can find that very row. The
  // state is then dsBrowse and the count goes from 3 to 4.
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"vale3", "05", "01", "2004"}, {true}));
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(code(), "VALE3");
  EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(LocateTest, FollowsAnEditOfAKeyField) {
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  ds.Edit();
  ds.FieldByName("DIETLBOV").SetAsString("09");
  ds.Post();
  // The post has to take the old key out of the index as well as put the new one in; if the old
  // entry stayed, this lookup would still succeed.
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "09", "01", "2004"}, {true}));
}

TEST_F(LocateTest, AnEditThatOnlyChangesCaseKeepsTheRowFound) {
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"ABCD4", "02", "01", "2004"}, {true}));
  // With case ignored, the key is the same before and after this edit, so the row must stay
  // reachable under it. The exact lookup at the end fails because it compares the bytes now
  // stored, abcd4.
  ds.Edit();
  ds.FieldByName("CDNEGOPAPEL").SetAsString("abcd4");
  ds.Post();
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"ABCD4", "02", "01", "2004"}, {true}));
  EXPECT_EQ(code(), "abcd4");
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"ABCD4", "02", "01", "2004"}, {false}));
}

TEST_F(LocateTest, ADeletedRowIsNotFoundAndUndoBringsItBack) {
  // Turns the fixture's rows into the base state. Without this they would still be logged inserts,
  // and CancelUpdates would take them away along with the deletion it is meant to undo.
  ds.MergeChangeLog();
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  ds.Delete();
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  ds.CancelUpdates();
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
}

TEST_F(LocateTest, UndoOfAnEditRestoresTheOldKey) {
  ds.MergeChangeLog();
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  ds.Edit();
  ds.FieldByName("CDNEGOPAPEL").SetAsString("VALE3");
  ds.Post();
  ds.CancelUpdates();
  // The index has to follow the undo in both directions: VALE3 is gone and PETR4 is back. NRREG 2
  // shows that it leads to the same row.
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"VALE3", "02", "01", "2004"}, {true}));
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 2);
}

TEST_F(LocateTest, WithEqualKeysTheFirstRowAddedIsFound) {
  addMedia(ds, "abcd4", "02", "01", "2004", 7, 7);
  // Rows 1 and 7 both match when case is ignored, and the earlier one wins. The exact lookup below
  // must pass over row 1, which has the same letters in another case, and go on to row 7.
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"ABCD4", "02", "01", "2004"}, {true}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 1);
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"abcd4", "02", "01", "2004"}, {false}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 7);
}

TEST_F(LocateTest, FoldsTheAccentedLettersOfCodePage1252) {
  addMedia(ds, "A\xC7\xC3O", "02", "01", "2004", 1, 1);                           // AÇÃO
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"a\xE7\xE3o", "02", "01", "2004"}, {true}));  // ação
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"a\xE7\xE3o", "02", "01", "2004"}, {false}));
  // Folding changes case only and keeps accents, so plain ACAO is a different key.
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"ACAO", "02", "01", "2004"}, {true}));
}

TEST_F(LocateTest, KeysOnOtherFieldListsAndNumbers) {
  // Field names match without regard to case, and values for number fields are given as text and
  // converted. 30.0 therefore equals the stored total 30, which only the ABCD4 row of day 03 has.
  // Text that is no number raises an error instead of counting as not found.
  EXPECT_TRUE(ds.Locate("nrreg", {"2"}, {}));
  EXPECT_EQ(code(), "PETR4");
  EXPECT_FALSE(ds.Locate("NRREG", {"5"}, {}));
  EXPECT_TRUE(ds.Locate("VRTOTAL;CDNEGOPAPEL", {"30.0", "abcd4"}, {true}));
  EXPECT_EQ(day(), "03");
  EXPECT_THROW(ds.Locate("NRREG", {"two"}, {}), EConvertError);
}

TEST_F(LocateTest, KeepsFindingAsTheSetGrows) {
  // The count passed is i + 1 because addMedia divides by it, and the first i is 0.
  for (int i = 0; i < 5000; ++i)
    addMedia(ds, "T" + std::to_string(i), "02", "01", "2004", i + 1, i);
  for (int i = 0; i < 5000; i += 7)
    ASSERT_TRUE(ds.Locate(kQuoteKey, {"t" + std::to_string(i), "02", "01", "2004"}, {true})) << i;
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {true}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 2);
}

// The table grows through sizes of 2^k and 3 * 2^(k-1) buckets; deletions after each growth
// take entries out of chains, some of which run past the last bucket back to the first.
TEST_F(LocateTest, KeepsFindingThroughGrowthAndDeletions) {
  auto key = [](int i) { return "G" + std::to_string(i); };
  // The expected contents: present[i] tells whether row G followed by i should still be there. Its
  // size is also the number of keys added so far.
  std::vector<bool> present;
  for (int size : {30, 50, 100, 150, 300, 700, 1200, 3000}) {
    while (static_cast<int>(present.size()) < size) {
      addMedia(ds, key(static_cast<int>(present.size())), "05", "01", "2004", 1, 0);
      present.push_back(true);
    }
    // Takes out each fifth key from the end: 29, 24, down to 4 for size 30. Every size is a
    // multiple of 5, so later rounds meet the same keys again, and the test on present skips those
    // already deleted.
    for (int i = size - 1; i >= 0; i -= 5)
      if (present[i]) {
        // Delete acts on the current row, so the lookup must succeed first; the assertion stops
        // the test before a wrong row is removed.
        ASSERT_TRUE(ds.Locate(kQuoteKey, {key(i), "05", "01", "2004"}, {})) << i;
        ds.Delete();
        present[i] = false;
      }
    // Checks deleted keys as well as kept ones, since a faulty removal could either leave an entry
    // behind or cut others off from their chain.
    for (int i = 0; i < size; ++i)
      ASSERT_EQ(ds.Locate(kQuoteKey, {key(i), "05", "01", "2004"}, {}), present[i])
          << i << " of " << size;
  }
}

// The size hint makes room at once, on an index already made and on one made later; the rows
// found are the same, past the hint and through a widening of the ticker's slot too.
TEST_F(LocateTest, KeepsFindingWithRoomMadeAhead) {
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"PETR4", "02", "01", "2004"}, {}));  // the index is made
  ds.ExpectRows(2000);
  ds.Prefetch(kQuoteKey, std::vector<std::string_view>{"PETR4", "02", "01", "2004"});
  ds.Prefetch("NRREG", std::vector<std::string_view>{"x"});  // no index on it: nothing
  TClientDataSet fresh{"cdsMedia"};
  declareMedia(fresh);
  fresh.CreateDataSet();
  fresh.ExpectRows(2000);
  for (TClientDataSet* set : {&ds, &fresh}) {
    // LONGTICK and four digits make 12 bytes, the full size of the ticker field, after shorter
    // ones such as H2499.
    for (int i = 0; i < 3000; ++i)  // past the hint; the last ones widen the ticker's slot
      addMedia(*set, (i < 2500 ? "H" : "LONGTICK") + std::to_string(i), "06", "01", "2004", i + 1,
               0);
    for (int i = 0; i < 3000; i += 3)
      ASSERT_TRUE(set->Locate(
          kQuoteKey, {(i < 2500 ? "h" : "longtick") + std::to_string(i), "06", "01", "2004"},
          {true}))
          << i;
    // The last key looked up is i = 2997, stored with count i + 1.
    EXPECT_EQ(set->FieldByName("NRREG").AsInteger(), 2998);
  }
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"ABCD4", "03", "01", "2004"}, {}));
  // Has its fields but was never opened, and the hint needs an open set.
  TClientDataSet closed;
  declareMedia(closed);
  EXPECT_THROW(closed.ExpectRows(10), EDatabaseError);
}

// An unknown field, two values for four fields and a set that is not open are errors of the
// caller, so each raises instead of returning false.
TEST_F(LocateTest, RefusesBadKeyLists) {
  EXPECT_THROW(ds.Locate("CDNEGOPAPEL;NOSUCH", {"A", "B"}, {}), EDatabaseError);
  EXPECT_THROW(ds.Locate(kQuoteKey, {"ABCD4", "02"}, {}), EDatabaseError);
  TClientDataSet closed;
  declareMedia(closed);
  EXPECT_THROW(closed.Locate(kQuoteKey, {"A", "B", "C", "D"}, {}), EDatabaseError);
}

}  // namespace
}  // namespace imq::dataset
