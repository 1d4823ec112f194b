// The change log: one change per row since the last merge, in the order the rows first
// changed, and what Delta, MergeChangeLog, CancelUpdates and Close make of it.

#include <gtest/gtest.h>

#include "dataset/clientdataset.h"
#include "dataset/packetcodec.h"
#include "dataset/tests/quotesets.h"

namespace imq::dataset {
namespace {

using testing::addMedia;
using testing::declareMedia;
using testing::kQuoteKey;
using Op = PacketChange::Op;

// Gives each test an open, empty record set. Changes are made through the cursor and read back by
// parsing the packet Delta writes, so the assertions cover the log and its JSON form together.
class ChangeLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareMedia(ds);
    ds.CreateDataSet();
  }
  ChangePacket delta() const { return parseChangePacket(ds.Delta().packetJson()); }
  // Moves the cursor to the row that the next Edit or Delete acts on. A failed ASSERT leaves only
  // this helper, so the test itself goes on.
  void locate(const char* code, const char* day = "02") {
    ASSERT_TRUE(ds.Locate(kQuoteKey, {code, day, "01", "2004"}, {true})) << code;
  }
  void setCount(int n) {
    ds.Edit();
    ds.FieldByName("NRREG").SetAsInteger(n);
    ds.Post();
  }
  // Values follow the declared field order: 0 is the code, 1 the count. std::get throws when the
  // value holds another type.
  static std::string codeOf(const PacketRow& r) { return std::get<std::string>(r.at(0)); }
  static int countOf(const PacketRow& r) { return std::get<int32_t>(r.at(1)); }
  TClientDataSet ds{"cdsMedia"};
};

// Each of the three rows changes once, so the packet must list them as changed (BBBB3, CCCC3,
// AAAA3), not as stored.
TEST_F(ChangeLogTest, InsertModifyAndDeleteInTheOrderMade) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  addMedia(ds, "BBBB3", "02", "01", "2004", 1, 20);
  // Makes both rows the baseline. Without it the edit below would fold into BBBB3's insert, and
  // deleting AAAA3 would leave no change at all.
  ds.MergeChangeLog();
  EXPECT_EQ(ds.ChangeCount(), 0);

  locate("BBBB3");
  setCount(5);
  addMedia(ds, "CCCC3", "02", "01", "2004", 1, 30);
  locate("AAAA3");
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 3);

  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 3u);
  EXPECT_EQ(p.fields.size(), 7u);
  EXPECT_EQ(p.changes[0].op, Op::Modify);
  EXPECT_EQ(countOf(p.changes[0].oldValues), 1);
  EXPECT_EQ(countOf(p.changes[0].newValues), 5);
  EXPECT_EQ(p.changes[1].op, Op::Insert);
  EXPECT_EQ(codeOf(p.changes[1].newValues), "CCCC3");
  EXPECT_TRUE(p.changes[1].oldValues.empty());
  EXPECT_EQ(p.changes[2].op, Op::Delete);
  EXPECT_EQ(codeOf(p.changes[2].oldValues), "AAAA3");
  EXPECT_TRUE(p.changes[2].newValues.empty());
  EXPECT_EQ(std::get<double>(p.changes[2].oldValues.at(2)), 10.0);
}

// With no merge in between there is no earlier image to report, so both edits go into the pending
// insert and only the count 3 survives.
TEST_F(ChangeLogTest, InsertThenEditsIsOneInsertWithTheLatestValues) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  locate("AAAA3");
  setCount(2);
  setCount(3);
  EXPECT_EQ(ds.ChangeCount(), 1);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].op, Op::Insert);
  EXPECT_EQ(countOf(p.changes[0].newValues), 3);
}

// Old values come from the merge, not from the previous post: the count goes 1, 2, 3 and the
// change reads 1 to 3.
TEST_F(ChangeLogTest, ModifyTwiceIsOneModifyFromTheMergedRow) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  ds.MergeChangeLog();
  locate("AAAA3");
  setCount(2);
  setCount(3);
  EXPECT_EQ(ds.ChangeCount(), 1);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].op, Op::Modify);
  EXPECT_EQ(countOf(p.changes[0].oldValues), 1);
  EXPECT_EQ(countOf(p.changes[0].newValues), 3);
}

// Posting is what logs the change; equal old and new values do not cancel it.
TEST_F(ChangeLogTest, AModifyWithTheSameValuesStillCounts) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  ds.MergeChangeLog();
  locate("AAAA3");
  setCount(1);
  EXPECT_EQ(ds.ChangeCount(), 1);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].op, Op::Modify);
  EXPECT_EQ(p.changes[0].oldValues, p.changes[0].newValues);
}

// AAAA3 was never merged, so its delete cancels its insert and the log drops from two changes to
// one.
TEST_F(ChangeLogTest, InsertThenDeleteLeavesNothing) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  addMedia(ds, "BBBB3", "02", "01", "2004", 1, 20);
  locate("AAAA3");
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 1);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(codeOf(p.changes[0].newValues), "BBBB3");
  EXPECT_EQ(ds.RecordCount(), 1);
}

// The delete carries the count 1 of the merge, not the 4 posted just before it.
TEST_F(ChangeLogTest, ModifyThenDeleteIsADeleteOfTheMergedRow) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  ds.MergeChangeLog();
  locate("AAAA3");
  setCount(4);
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 1);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(p.changes[0].op, Op::Delete);
  EXPECT_EQ(countOf(p.changes[0].oldValues), 1);
}

TEST_F(ChangeLogTest, MergeKeepsTheRowsAndEmptiesTheLog) {
  for (int i = 0; i < 3; ++i) addMedia(ds, "T" + std::to_string(i), "02", "01", "2004", 1, i);
  EXPECT_EQ(ds.ChangeCount(), 3);
  ds.MergeChangeLog();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 3);
  EXPECT_TRUE(delta().changes.empty());
  locate("T1");
  setCount(9);
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1u);
  // A modify, not an insert: the merge also cleared the row's inserted state.
  EXPECT_EQ(p.changes[0].op, Op::Modify);
}

// The insert is still open when the packet is made, and its row must stay out of it.
TEST_F(ChangeLogTest, TheUnpostedRowIsNotAChange) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  ds.MergeChangeLog();
  ds.Insert();
  ds.FieldByName("CDNEGOPAPEL").SetAsString("BBBB3");
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_TRUE(delta().changes.empty());
}

// Undoes one change of each kind: the edit, the insert and the delete.
TEST_F(ChangeLogTest, CancelUpdatesUndoesEveryChange) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  addMedia(ds, "BBBB3", "02", "01", "2004", 1, 20);
  ds.MergeChangeLog();
  locate("AAAA3");
  setCount(7);
  addMedia(ds, "CCCC3", "02", "01", "2004", 1, 30);
  locate("BBBB3");
  ds.Delete();
  ds.CancelUpdates();
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 2);
  locate("AAAA3");
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 1);
  locate("BBBB3");
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"CCCC3", "02", "01", "2004"}, {true}));
  // Walks the whole set to show that the restored BBBB3 is back in its old place.
  std::vector<std::string> order;
  for (ds.First(); !ds.Eof(); ds.Next()) order.push_back(ds.FieldByName("CDNEGOPAPEL").AsString());
  EXPECT_EQ(order, (std::vector<std::string>{"AAAA3", "BBBB3"}));
}

TEST_F(ChangeLogTest, CloseDropsRowsPendingRowAndLog) {
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 10);
  ds.Insert();
  ds.Close();
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.RecordCount(), 0);
  // A closed set gives a null Delta, while an open set without changes gives a packet with an
  // empty list, as the end of this test shows.
  EXPECT_TRUE(ds.Delta().isNull());
  ds.Close();  // closed: nothing happens
  ds.CreateDataSet();
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_FALSE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  EXPECT_TRUE(delta().changes.empty());
}

TEST_F(ChangeLogTest, ALogOfManyInsertsStaysOrdered) {
  for (int i = 0; i < 2000; ++i) addMedia(ds, "T" + std::to_string(i), "02", "01", "2004", 1, i);
  locate("T10");
  ds.Delete();
  const ChangePacket p = delta();
  ASSERT_EQ(p.changes.size(), 1999u);
  // T10's insert stood at index 10. Its removal leaves T9 at 9 and moves T11 from 11 to 10.
  EXPECT_EQ(codeOf(p.changes[9].newValues), "T9");
  EXPECT_EQ(codeOf(p.changes[10].newValues), "T11");
  EXPECT_EQ(ds.ChangeCount(), 1999);
}

}  // namespace
}  // namespace imq::dataset
