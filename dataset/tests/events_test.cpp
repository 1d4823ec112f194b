// AfterPost and BeforeDelete: when they run, and what a failure in them does.

#include <gtest/gtest.h>

#include "dataset/clientdataset.h"
#include "dataset/tests/quotesets.h"

namespace imq::dataset {
namespace {

using testing::addMedia;
using testing::declareMedia;
using testing::kQuoteKey;

// Checks when the dataset calls AfterPost and BeforeDelete and what is left when they throw, close
// the set or merge its log. The fixture opens a set whose AfterPost handler records the code of
// the posted row and throws on demand. AfterPost runs once the row is stored, so its failure
// reaches the caller but undoes nothing; BeforeDelete runs while the row is still there, so its
// failure keeps it. Insert and Locate post a pending row themselves and therefore run AfterPost
// too.
class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    declareMedia(ds);
    ds.CreateDataSet();
    ds.AfterPost = [this](TClientDataSet& set) {
      EXPECT_EQ(&set, &ds);
      EXPECT_EQ(set.State(), TDataSetState::dsBrowse);
      posts.push_back(set.FieldByName("CDNEGOPAPEL").AsString());
      // The code is recorded before the throw, so posts also lists rows whose handler failed.
      if (failPost) throw EServerResult("the server refused the changes");
    };
  }
  // Leaves the row pending. If another row is already pending, Insert posts that one first, and
  // its AfterPost may throw from here.
  void startInsert(const char* code) {
    ds.Insert();
    ds.FieldByName("CDNEGOPAPEL").SetAsString(code);
    ds.FieldByName("DIETLBOV").SetAsString("02");
    ds.FieldByName("MEETLBOV").SetAsString("01");
    ds.FieldByName("ANETLBOV").SetAsString("2004");
  }
  TClientDataSet ds{"cdsImportacao"};
  std::vector<std::string> posts;
  bool failPost = false;
};

TEST_F(EventsTest, AfterPostRunsOnPost) {
  startInsert("AAAA3");
  ds.Post();
  EXPECT_EQ(posts, std::vector<std::string>{"AAAA3"});
}

TEST_F(EventsTest, AfterPostRunsWhenLocateOrInsertPostsThePendingRow) {
  startInsert("AAAA3");
  // The row searched for is the pending one, so it can be found only if Locate posts before it
  // searches.
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  startInsert("BBBB3");
  startInsert("CCCC3");
  EXPECT_EQ(posts, (std::vector<std::string>{"AAAA3", "BBBB3"}));
  // The row for CCCC3 is dropped without a post, so the handler does not run for it.
  ds.Cancel();
  EXPECT_EQ(posts.size(), 2u);
}

TEST_F(EventsTest, AFailingAfterPostReachesTheCallerWithTheRowPosted) {
  failPost = true;
  startInsert("AAAA3");
  EXPECT_THROW(ds.Post(), EServerResult);
  // The set is back in browse state despite the exception, with the row stored and its change
  // logged.
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.ChangeCount(), 1);
  startInsert("BBBB3");  // Insert posts nothing now
  // This time Locate does the posting. The exception leaves Locate before it gives a result, yet
  // BBBB3 is stored, which makes two rows.
  EXPECT_THROW(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}), EServerResult);
  EXPECT_EQ(ds.RecordCount(), 2);
  failPost = false;
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"bbbb3", "02", "01", "2004"}, {true}));
}

TEST_F(EventsTest, AnAfterPostThatClosesTheSetStopsTheInsertThatPosted) {
  startInsert("AAAA3");
  ds.AfterPost = [](TClientDataSet& set) { set.Close(); };
  // Insert posts AAAA3 first and the handler closes the set meanwhile. Insert has to notice and
  // raise an error, not start a row in a closed set.
  EXPECT_THROW(ds.Insert(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), TDataSetState::dsInactive);
}

TEST_F(EventsTest, LocateAfterAnAfterPostThatReopenedTheSetSearchesTheNewRows) {
  startInsert("AAAA3");
  // Posts AAAA3 and finds it, so the later search has an old row it could wrongly return.
  EXPECT_TRUE(ds.Locate(testing::kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  startInsert("BBBB3");
  ds.AfterPost = [](TClientDataSet& set) {
    set.Close();
    set.CreateDataSet();
  };
  // Posting BBBB3 empties the set in the middle of Locate. A search still using anything from
  // before the post would find AAAA3 again.
  EXPECT_FALSE(ds.Locate(testing::kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  EXPECT_TRUE(ds.IsEmpty());
}

TEST_F(EventsTest, ALocateThatCannotMatchStillPostsThePendingRow) {
  startInsert("AAAA3");
  // The code has 14 characters and the field holds 12, so no row can match. Locate must not return
  // early on that ground and leave the row pending.
  EXPECT_FALSE(ds.Locate(testing::kQuoteKey, {"WAYTOOLONGCODE", "02", "01", "2004"}, {true}));
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(posts, std::vector<std::string>{"AAAA3"});
}

TEST_F(EventsTest, BeforeDeleteRunsWhileTheRowIsStillThere) {
  ds.AfterPost = nullptr;
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 1);
  addMedia(ds, "BBBB3", "02", "01", "2004", 1, 1);
  std::string seen;
  // No real count is -1, so a handler that did not run shows up in the check below.
  int countSeen = -1;
  ds.BeforeDelete = [&](TClientDataSet& set) {
    seen = set.FieldByName("CDNEGOPAPEL").AsString();
    countSeen = set.RecordCount();
  };
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  ds.Delete();
  EXPECT_EQ(seen, "AAAA3");
  EXPECT_EQ(countSeen, 2);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("CDNEGOPAPEL").AsString(), "BBBB3");  // the next row is current
}

TEST_F(EventsTest, AFailingBeforeDeleteKeepsTheRow) {
  ds.AfterPost = nullptr;
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 1);
  // Empties the log, so the count of 0 below proves that the refused deletion was not logged.
  ds.MergeChangeLog();
  ds.BeforeDelete = [](TClientDataSet&) { throw EServerResult("the server is gone"); };
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  EXPECT_THROW(ds.Delete(), EServerResult);
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_TRUE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
}

TEST_F(EventsTest, BeforeDeleteMaySendAndMergeTheLogFirst) {
  ds.AfterPost = nullptr;
  addMedia(ds, "AAAA3", "02", "01", "2004", 1, 1);
  addMedia(ds, "BBBB3", "02", "01", "2004", 1, 1);
  // The log holds two inserts when Delete starts. Merging clears them, and the deletion is logged
  // after that, which leaves one change; logged before the handler ran, it would have been merged
  // away and the count would be 0.
  ds.BeforeDelete = [](TClientDataSet& set) { set.MergeChangeLog(); };
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"AAAA3", "02", "01", "2004"}, {true}));
  ds.Delete();
  EXPECT_EQ(ds.ChangeCount(), 1);  // the deletion waits for the next packet
}

}  // namespace
}  // namespace imq::dataset
