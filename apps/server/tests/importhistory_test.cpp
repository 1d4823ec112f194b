// The import history as the server object writes it: SetHistorico's states, what the server
// counts itself, the row a lost connection leaves, and GetHistorico's rows. Over the in-memory
// store; the stores' own tables are tested in the store's tests.

#include <gtest/gtest.h>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/tests/fakequotestore.h"
#include "protocol/protocolerror.h"

namespace imq::server {
namespace {

using imq::testing::FakeQuoteStore;
using imq::testing::FakeQuoteStoreData;
using imq::testing::insertOf;
using imq::testing::modifyOf;
using imq::testing::quoteRow;
using store::ImportOutcome;

// The answer of a call that succeeded: true, no message, no value. A failure has false, the
// message, and a third part that may hold a code with its values.
const OleVariant kOk = VarArrayOf({true, "", OleVariant()});
constexpr const char* kClient = "10.0.0.7:50412";

// Drives one server object as one connection, over data that outlives it. Each reading of the
// clock gives the next second, so the times a test expects also show how often the object has
// asked for the time.
class ImportHistoryTest : public ::testing::Test {
 protected:
  ImportHistoryTest() { reconnect(); }

  // A new connection's object; the old one, if any, goes as a closed connection's does.
  void reconnect() {
    // The old object must be gone before the new one is built. The assignment alone would destroy
    // it only afterwards, and for a moment two sessions would be open on the data.
    object_.reset();
    object_ = std::make_unique<RdmImpBovespaObject>(
        std::make_unique<FakeQuoteStore>(data_), kClient,
        [this] { return "2026-12-18T13:20:" + two(seconds_++) + "Z"; }, owed_);
  }
  static std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

  // Drops the by-reference values of the result; a test that needs them must call the object
  // itself.
  OleVariant call(const std::string& method, std::vector<OleVariant> params) {
    return object_->call(method, params).value;
  }
  // Also checks that the call did fail, without ending the test if it did not, so it can be called
  // just for that check.
  std::string failureOf(const OleVariant& result) {
    const auto& parts = result.toArray();
    EXPECT_EQ(parts.at(0), OleVariant(false));
    return parts.at(1).toText();
  }
  OleVariant packetOf(std::vector<dataset::PacketChange> changes) {
    return OleVariant::packet(imq::testing::changePacketOf(std::move(changes)));
  }
  // An import of three new quotes and one changed, in two batches.
  void importTwoBatches() {
    // The date goes as month, year, day: this one is 29 December 2003, recorded as 2003-12-29.
    ASSERT_EQ(call("SetDelDtSup", {"12", "2003", "29"}), kOk);
    ASSERT_EQ(call("SetDadosEtl", {packetOf({insertOf(quoteRow("PETR4", "2003", "12", "29")),
                                             insertOf(quoteRow("VALE5", "2003", "12", "29"))})}),
              kOk);
    // Changes a row of the first batch, so it succeeds only after that one. The totals are 2
    // inserts, then 1 more and 1 change: 3 inserted, 1 modified, in 2 batches.
    ASSERT_EQ(call("SetDadosEtl", {packetOf({modifyOf(quoteRow("PETR4", "2003", "12", "29"),
                                                      quoteRow("PETR4", "2003", "12", "29", 11)),
                                             insertOf(quoteRow("PETR4", "2003", "12", "30"))})}),
              kOk);
  }
  // For tests with a single import. The reference points into the history vector, so it must not
  // be kept while another import starts.
  const store::ImportRecord& only() {
    EXPECT_EQ(data_.history.size(), 1u);
    return data_.history.at(0);
  }

  // Declared before object_ and so destroyed after it: the store inside the object still writes
  // here as it goes.
  FakeQuoteStoreData data_;
  int seconds_ = 0;
  // Handed to each object reconnect() makes, so a closing that one connection could not write is
  // still known to the next.
  std::shared_ptr<OwedClosings> owed_ = std::make_shared<OwedClosings>();  // the server's
  std::unique_ptr<RdmImpBovespaObject> object_;
};

// The end of an import whose row cannot be written (a full disk): the import ends all the same,
// its lease goes, and the row is closed as soon as the store takes it, at the next call of this
// connection or of another one after it closed: failed (its completion was not recorded), its
// period incomplete. Never left running while the server lives.
TEST_F(ImportHistoryTest, AClosingThatCannotBeWrittenIsWrittenAsFailedAtTheNextCall) {
  for (const bool sameConnection : {true, false}) {
    SCOPED_TRACE(sameConnection ? "the same connection" : "another connection, after it closed");
    // Empties the store and its history for the second round. seconds_ runs on, so this test
    // compares no times.
    data_ = {};
    reconnect();
    ASSERT_EQ(call("SetHistorico", {"started", "A.TXT", ""}), kOk);
    importTwoBatches();
    data_.failWith = "database or disk is full";
    EXPECT_EQ(failureOf(call("SetHistorico", {"completed", "A.TXT", ""})),
              "database or disk is full");
    // The lease must go although the row could not be closed, or one failed write would keep other
    // imports out.
    EXPECT_EQ(data_.leaseHolder, nullptr);
    EXPECT_EQ(only().outcome, ImportOutcome::Running);
    // The object's own attempt runs while failWith is still set, so the row has to be Running
    // afterwards in both rounds.
    if (!sameConnection) reconnect();  // its own try when it closes fails too
    EXPECT_EQ(only().outcome, ImportOutcome::Running);
    data_.failWith.clear();
    // Called for its effect: the store works again, and the owed closing is written during this
    // call. The rows it returns are not looked at.
    call("GetHistorico", {5});
    EXPECT_EQ(only().outcome, ImportOutcome::Failed);
    EXPECT_EQ(only().error,
              "the server could not record the import's completion: database or disk is full");
    EXPECT_EQ(only().incompleteFrom, "2003-12-29");
    // What was counted before the failure stays in the row, although its outcome is not the one
    // the client sent.
    EXPECT_EQ(only().batches, 2);
  }
}

TEST_F(ImportHistoryTest, ACompletedImportHasEverythingTheServerCounted) {
  // Dated after the clearing date of 2003-12-29, so the clearing in importTwoBatches removes it:
  // this is the 1 expected in rowsRemoved. Without it the store would be empty and the count 0.
  data_.rows[FakeQuoteStore::keyOf(quoteRow("PETR4", "2004", "01", "05"))] =
      quoteRow("PETR4", "2004", "01", "05");
  ASSERT_EQ(call("SetHistorico", {"started", "COTAHIST_A2003.TXT", ""}), kOk);
  importTwoBatches();
  ASSERT_EQ(call("SetHistorico", {"completed", "COTAHIST_A2003.TXT", ""}), kOk);
  // The fields not set below stay at their defaults, an empty incompleteFrom among them, as a
  // completed import leaves no mark.
  store::ImportRecord expected;
  expected.id = 1;
  expected.started = "2026-12-18T13:20:00Z";
  // The clock was read three times: 00 at the start, 01 in between, 02 at the end. The two batches
  // cannot each have read it.
  expected.ended = "2026-12-18T13:20:02Z";
  expected.client = kClient;
  expected.fileName = "COTAHIST_A2003.TXT";
  expected.clearedFrom = "2003-12-29";
  expected.rowsRemoved = 1;
  expected.batches = 2;
  expected.inserted = 3;
  expected.modified = 1;
  expected.outcome = ImportOutcome::Completed;
  EXPECT_EQ(only(), expected);
}

// One way for a client to end an import, and what the row must then hold. The state also serves as
// the name of the test case.
struct Ending {
  const char* state;
  const char* error;
  ImportOutcome outcome;
  const char* incompleteFrom;  // the store holds part of the file from then on
};

class ImportHistoryEnding : public ImportHistoryTest,
                            public ::testing::WithParamInterface<Ending> {};

TEST_P(ImportHistoryEnding, ClosesTheRowWithItsOutcomeAndErrorText) {
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  importTwoBatches();
  // The error text must reach the row byte for byte, so one of the cases uses letters outside
  // ASCII.
  ASSERT_EQ(call("SetHistorico", {GetParam().state, "a.txt", GetParam().error}), kOk);
  EXPECT_EQ(only().outcome, GetParam().outcome);
  EXPECT_EQ(only().error, GetParam().error);
  EXPECT_EQ(only().ended, "2026-12-18T13:20:02Z");
  EXPECT_EQ(only().incompleteFrom, GetParam().incompleteFrom);
  // A closed row stays closed: the connection's end changes nothing.
  reconnect();
  // A connection that closes with its import still running leaves Cutoff, which is none of the
  // outcomes expected here, so a second closing would show.
  EXPECT_EQ(only().outcome, GetParam().outcome);
}

// Only the completed import leaves no mark. The error literal is split after \xA9 because the "d"
// that follows is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(States, ImportHistoryEnding,
                         ::testing::Values(Ending{"completed", "", ImportOutcome::Completed, ""},
                                           Ending{"stopped", "", ImportOutcome::Stopped,
                                                  "2003-12-29"},
                                           Ending{"failed",
                                                  "Linha 12: pre\xC3\xA7o m\xC3\xA9"
                                                  "dio inv\xC3\xA1lido",
                                                  ImportOutcome::Failed, "2003-12-29"}),
                         [](const auto& info) { return std::string(info.param.state); });

TEST_F(ImportHistoryTest, AConnectionLostDuringTheImportLeavesItCutOff) {
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  importTwoBatches();
  // No end has been sent; the connection going away is what closes the row, with the next reading
  // of the clock as its end and the counts kept.
  reconnect();
  EXPECT_EQ(only().outcome, ImportOutcome::Cutoff);
  EXPECT_EQ(only().ended, "2026-12-18T13:20:02Z");
  EXPECT_EQ(only().batches, 2);
  EXPECT_EQ(only().incompleteFrom, "2003-12-29");
}

// One import at a time: a second connection's clearing is refused, naming the holder, until the
// first import ends; its own clearing again is not.
TEST_F(ImportHistoryTest, AClearingWhileAnotherImportHoldsTheLeaseIsRefusedAndDeletesNothing) {
  ASSERT_EQ(call("SetHistorico", {"started", "A2003.TXT", ""}), kOk);
  ASSERT_EQ(call("SetDelDtSup", {"12", "2003", "29"}), kOk);
  // A second connection at the same time, on the same data but with its own store session, which
  // is what makes it a stranger to the lease. Its fixed clock leaves seconds_ alone.
  RdmImpBovespaObject other(std::make_unique<FakeQuoteStore>(data_), "10.0.0.8:6000",
                            [] { return std::string("2026-12-18T14:00:00Z"); });
  // Gives the whole result, not just the value as call() does, because the by-reference values of
  // the refusal are checked too.
  auto otherCall = [&](const std::string& method, std::vector<OleVariant> params) {
    return other.call(method, params);
  };
  ASSERT_EQ(otherCall("SetHistorico", {"started", "D20031230.TXT", ""}).value, kOk);
  const auto refused = otherCall("SetDelDtSup", {"12", "2003", "30"});
  // After the code come the client, file name and start time of the import that holds the lease,
  // not those of the refused one.
  EXPECT_EQ(refused.value.toArray().at(2),
            VarArrayOf({"import-running", kClient, "A2003.TXT", "2026-12-18T13:20:00Z"}));
  // The date arguments come back as they were sent.
  EXPECT_EQ(refused.byref, (std::vector<OleVariant>{"12", "2003", "30"}));
  // Only the first connection's clearing has reached deleteFrom; the refused one was stopped
  // before it.
  EXPECT_EQ(data_.deleteCalls, 1);
  // The holder clears again within its run.
  ASSERT_EQ(call("SetDelDtSup", {"12", "2003", "29"}), kOk);
  // Ending the import gives up the lease. Without this step the other connection's clearing below
  // would be refused again.
  ASSERT_EQ(call("SetHistorico", {"completed", "A2003.TXT", ""}), kOk);
  EXPECT_EQ(otherCall("SetDelDtSup", {"12", "2003", "30"}).value, kOk);
  // The refused import was never cleared: nothing of it is incomplete.
  EXPECT_EQ(data_.history.at(1).clearedFrom, "2003-12-30");
}

TEST_F(ImportHistoryTest, ALeaseEndsWithItsConnection) {
  ASSERT_EQ(call("SetDelDtSup", {"12", "2003", "29"}), kOk);  // no SetHistorico: a row of its own
  {
    // Built without a clock or owed closings, so the defaults apply; no times are compared in this
    // test.
    RdmImpBovespaObject other(std::make_unique<FakeQuoteStore>(data_), "10.0.0.8:6000");
    std::vector<OleVariant> date = {"12", "2003", "30"};
    EXPECT_EQ(other.call("SetDelDtSup", date).value.toArray().at(0), OleVariant(false));
    // A row opened for the refused clearing alone is closed with it.
    EXPECT_EQ(data_.history.at(1).outcome, ImportOutcome::Failed);
    // The date is written by deleteFrom, which a refused clearing does not get to, so the failed
    // row has no mark either.
    EXPECT_EQ(data_.history.at(1).clearedFrom, "");
  }
  // The holder's connection ends without a word. Its row is cut off and its lease goes with it, so
  // the clearing on the new connection is granted.
  reconnect();
  EXPECT_EQ(data_.history.at(0).outcome, ImportOutcome::Cutoff);
  EXPECT_EQ(call("SetDelDtSup", {"12", "2003", "30"}), kOk);
}

// Runs one after another on new connections, each to its end; clearedDay empty: none.
struct HistoryRun {
  const char* clearedDay;  // of December 2003
  // Empty: no end is sent, and the run is cut off when the next connection replaces it.
  const char* state;
};
// A sequence of runs and the marks that stand after the last one. Both lists go in history order,
// one entry for each run.
struct Marks {
  const char* name;
  std::vector<HistoryRun> runs;
  std::vector<std::string> incompleteFrom;  // each run's mark at the end
};
void PrintTo(const Marks& m, std::ostream* os) {
  *os << m.name;
}

class ImportHistoryMarks : public ImportHistoryTest, public ::testing::WithParamInterface<Marks> {};

TEST_P(ImportHistoryMarks, APartialPeriodIsMarkedUntilACompletedImportClearsFromItsDateOrEarlier) {
  for (const HistoryRun& run : GetParam().runs) {
    // Gives the run its own connection and, by dropping the old one, cuts off the run before it if
    // that had no end.
    reconnect();
    ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
    // An empty text starts with its terminator, so the test is false and the step is skipped.
    if (*run.clearedDay) {
      ASSERT_EQ(call("SetDelDtSup", {"12", "2003", run.clearedDay}), kOk);
    }
    if (*run.state) {
      ASSERT_EQ(call("SetHistorico", {run.state, "a.txt", ""}), kOk);
    }
  }
  // The last run may have no end of its own either; this closes it, so its mark is in place before
  // the marks are read.
  reconnect();
  std::vector<std::string> marks;
  for (const auto& record : data_.history) marks.push_back(record.incompleteFrom);
  EXPECT_EQ(marks, GetParam().incompleteFrom);
}

// A completed run clears marks at or after its own date. Completed from the 1st, it removes a mark
// of 2003-12-29; completed from the 30th, it leaves that mark. A stopped or failed run removes
// none, so in ACutOffImportIsMarked both marks stand. A run that cleared nothing has no date to
// mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportHistoryMarks,
    ::testing::Values(
        Marks{"ARepairOfTheSameFile", {{"29", "stopped"}, {"29", "completed"}}, {"", ""}},
        Marks{"ACompletedImportFromEarlier", {{"29", "failed"}, {"01", "completed"}}, {"", ""}},
        Marks{"ACompletedImportFromLaterLeavesTheMark",
              {{"29", "stopped"}, {"30", "completed"}},
              {"2003-12-29", ""}},
        Marks{
            "ACutOffImportIsMarked", {{"29", ""}, {"30", "stopped"}}, {"2003-12-29", "2003-12-30"}},
        Marks{"AStopBeforeTheClearingMarksNothing", {{"", "stopped"}, {"", "failed"}}, {"", ""}},
        Marks{"AFailureAfterTheRepairMarksAgain",
              {{"29", "stopped"}, {"29", "completed"}, {"30", "failed"}},
              {"", "", "2003-12-30"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImportHistoryTest, AClearingWithoutStartedOpensARowWithoutAFileName) {
  importTwoBatches();
  // Only SetHistorico brings a file name, so the row that the clearing opens by itself has none.
  // Its client and counts are kept as usual.
  EXPECT_EQ(only().fileName, "");
  EXPECT_EQ(only().client, kClient);
  EXPECT_EQ(only().outcome, ImportOutcome::Running);
  EXPECT_EQ(only().inserted, 3);
}

TEST_F(ImportHistoryTest, AnEndWithNothingOpenIsTakenAndRecordsNothing) {
  EXPECT_EQ(call("SetHistorico", {"failed", "a.txt", "O arquivo n\xC3\xA3o existe"}), kOk);
  EXPECT_TRUE(data_.history.empty());
}

TEST_F(ImportHistoryTest, AStartWhileAnImportRunsClosesThatOneAsFailed) {
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  ASSERT_EQ(call("SetHistorico", {"started", "b.txt", ""}), kOk);
  ASSERT_EQ(data_.history.size(), 2u);
  EXPECT_EQ(data_.history[0].outcome, ImportOutcome::Failed);
  // The client gave no reason, so this text is the server's own.
  EXPECT_EQ(data_.history[0].error, "another import started before this one ended");
  EXPECT_EQ(data_.history[1].outcome, ImportOutcome::Running);
}

TEST_F(ImportHistoryTest, AFailedBatchIsNotCounted) {
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  importTwoBatches();
  // PETR4 of 30 December is already there from the second batch, so the insert fails. failureOf is
  // called only to check that the answer is a failure.
  failureOf(call("SetDadosEtl", {packetOf({insertOf(quoteRow("PETR4", "2003", "12", "30"))})}));
  EXPECT_EQ(only().batches, 2);
  EXPECT_EQ(only().inserted, 3);
}

// A client sends a packet before the answer to the last: after a failed one, none of the same
// import is applied (a later line's rows would stand without the failed lines'), until the next
// clearing or history call. Outside an import each packet stands on its own.
TEST_F(ImportHistoryTest, NothingAfterAFailedBatchOfTheImportIsApplied) {
  // This key is already in the store after importTwoBatches, so the packet fails each time it is
  // sent. The one below has a new key and would be taken on its own, so its refusal can only come
  // from the earlier failure.
  const OleVariant duplicate = packetOf({insertOf(quoteRow("PETR4", "2003", "12", "29"))});
  const OleVariant fresh = packetOf({insertOf(quoteRow("ABEV3", "2003", "12", "31"))});
  // The third part is empty in a success and may be empty in a failure; both give an empty code
  // here.
  auto refusalCode = [](const OleVariant& result) {
    const auto& refusal = result.toArray().at(2);
    return refusal.isNull() ? std::string() : refusal.toArray().at(0).toText();
  };
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  importTwoBatches();
  // The in-memory store refuses a key it holds as a failure of its own.
  EXPECT_EQ(refusalCode(call("SetDadosEtl", {duplicate})), "server-failed");
  EXPECT_EQ(refusalCode(call("SetDadosEtl", {fresh})), "earlier-packet-failed");
  // The rows are PETR4 and VALE5 of 29 December and PETR4 of the 30th: neither of the two refused
  // packets has left anything.
  EXPECT_EQ(data_.rows.size(), 3u);
  EXPECT_EQ(only().batches, 2);
  // Ending the import also lifts the block, so the same packet that was just refused is taken
  // next.
  ASSERT_EQ(call("SetHistorico", {"failed", "a.txt", "lote 3"}), kOk);
  EXPECT_EQ(call("SetDadosEtl", {fresh}), kOk);  // no import open: taken
  EXPECT_EQ(refusalCode(call("SetDadosEtl", {duplicate})), "server-failed");
  // Taken right after a failed packet, since outside an import a failure does not hold back the
  // next one.
  EXPECT_EQ(call("SetDadosEtl", {packetOf({insertOf(quoteRow("ABEV3", "2004", "01", "02"))})}),
            kOk);
  // A clearing starts an import's packets afresh.
  ASSERT_EQ(call("SetDelDtSup", {"01", "2004", "02"}), kOk);
  // The clearing from 2004-01-02 has removed ABEV3 of that day but not the rows of December 2003,
  // so this packet still meets its own key and blocks the import again.
  EXPECT_EQ(refusalCode(call("SetDadosEtl", {duplicate})), "server-failed");
  // Lifts the block left by the failure just above; without it the next packet would be refused as
  // earlier-packet-failed.
  ASSERT_EQ(call("SetDelDtSup", {"01", "2004", "02"}), kOk);
  EXPECT_EQ(call("SetDadosEtl", {packetOf({insertOf(quoteRow("ABEV3", "2004", "01", "02"))})}),
            kOk);
}

TEST_F(ImportHistoryTest, ALongErrorTextIsKeptCutShortAtACharacter) {
  ASSERT_EQ(call("SetHistorico", {"started", "a.txt", ""}), kOk);
  // One single byte, then characters of two bytes each, so a character ends only at odd sizes: 1,
  // 3, 5 and so on up to 5001.
  std::string error = "x";
  while (error.size() < 5000) error += "\xC3\xA7";
  ASSERT_EQ(call("SetHistorico", {"failed", "a.txt", error}), kOk);
  // A cut at 4000 bytes would split a character. 3999 is the first byte and 1999 whole characters:
  // 1 + 2 * 1999.
  EXPECT_EQ(only().error.size(), 3999u);
  EXPECT_EQ(only().error, error.substr(0, 3999));
}

TEST_F(ImportHistoryTest, GetHistoricoGivesTheNewestRowsFirstInTheAgreedForm) {
  ASSERT_EQ(call("SetHistorico", {"started", "A2003.TXT", ""}), kOk);
  importTwoBatches();
  ASSERT_EQ(call("SetHistorico", {"completed", "A2003.TXT", ""}), kOk);
  ASSERT_EQ(call("SetHistorico", {"started", "A2004.TXT", ""}), kOk);

  // The second import is still running and has cleared nothing, so its row shows which values are
  // missing at that stage.
  const OleVariant result = call("GetHistorico", {10});
  ASSERT_EQ(result.toArray().at(0), OleVariant(true));
  const auto& rows = result.toArray().at(2).toArray();
  ASSERT_EQ(rows.size(), 2u);
  // The order is id, start, end, client, file name, clearing date, rows removed, batches,
  // inserted, modified, state and error, then one more value that is null in both rows. A missing
  // end or clearing date is null, not an empty text.
  EXPECT_EQ(rows[0], VarArrayOf({int64_t{2}, "2026-12-18T13:20:03Z", OleVariant(), kClient,
                                 "A2004.TXT", OleVariant(), int64_t{0}, int64_t{0}, int64_t{0},
                                 int64_t{0}, "running", "", OleVariant()}));
  // The clearing date goes out as day/month/year, although the record holds it as 2003-12-29. The
  // start and end keep their stored form.
  EXPECT_EQ(rows[1], VarArrayOf({int64_t{1}, "2026-12-18T13:20:00Z", "2026-12-18T13:20:02Z",
                                 kClient, "A2003.TXT", "29/12/2003", int64_t{0}, int64_t{2},
                                 int64_t{3}, int64_t{1}, "completed", "", OleVariant()}));
  // With two rows recorded, a limit of 1 has to leave one out.
  EXPECT_EQ(call("GetHistorico", {1}).toArray().at(2).toArray().size(), 1u);
}

// A call with the right number of arguments but a bad value, and the exact message and refusal it
// must bring.
struct BadCall {
  const char* name;
  const char* method;
  std::vector<OleVariant> params;
  std::string text;
  OleVariant refusal;  // [code, values...]
};
void PrintTo(const BadCall& c, std::ostream* os) {
  *os << c.name;
}

class ImportHistoryBadCall : public ImportHistoryTest,
                             public ::testing::WithParamInterface<BadCall> {};

TEST_P(ImportHistoryBadCall, IsAFailureResultAndRecordsNothing) {
  const OleVariant result = call(GetParam().method, GetParam().params);
  EXPECT_EQ(failureOf(result), GetParam().text);
  EXPECT_EQ(result.toArray().at(2), GetParam().refusal);
  // The values are checked before a row is opened, so even a "started" with a bad file name leaves
  // no trace.
  EXPECT_TRUE(data_.history.empty());
}

// The refusals carry numbers as texts, such as "256" and "255". For a value of the wrong type the
// limit's refusal names the type instead, so the text "10" gives "text". A name that is too long
// is quoted in the message by its first 64 bytes only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImportHistoryBadCall,
    ::testing::Values(
        BadCall{"UnknownState",
                "SetHistorico",
                {"finished", "a.txt", ""},
                "the state must be one of started, completed, stopped, failed; not \"finished\"",
                VarArrayOf({"history-malformed"})},
        BadCall{"NumberState",
                "SetHistorico",
                {1, "a.txt", ""},
                "the state must be one of started, completed, stopped, failed; not integer",
                VarArrayOf({"history-malformed"})},
        BadCall{"NumberFileName",
                "SetHistorico",
                {"started", 7, ""},
                "the file name must be a text, not integer",
                VarArrayOf({"history-malformed"})},
        BadCall{"ArrayErrorText",
                "SetHistorico",
                {"failed", "a.txt", VarArrayOf({1})},
                "the error text must be a text, not array[1]",
                VarArrayOf({"history-malformed"})},
        BadCall{"FileNameWithFolders",
                "SetHistorico",
                {"started", "/home/ana/a.txt", ""},
                "the file name must be the file's own name without its folders, not "
                "\"/home/ana/a.txt\"",
                VarArrayOf({"file-name-folders", "/home/ana/a.txt"})},
        BadCall{"FileNameWithANewline",
                "SetHistorico",
                {"started", "a\nb.txt", ""},
                "the file name must not hold control characters",
                VarArrayOf({"file-name-control"})},
        BadCall{"FileNameTooLong",
                "SetHistorico",
                {"started", std::string(256, 'a'), ""},
                "the file name must be at most 255 bytes, not 256 (\"" + std::string(64, 'a') +
                    "...\")",
                VarArrayOf({"file-name-too-long", "256", "255"})},
        BadCall{"LimitZero",
                "GetHistorico",
                {0},
                "the number of rows must be an integer from 1 to 1000, not 0",
                VarArrayOf({"history-limit", "0", "1000"})},
        BadCall{"LimitTooLarge",
                "GetHistorico",
                {1001},
                "the number of rows must be an integer from 1 to 1000, not 1001",
                VarArrayOf({"history-limit", "1001", "1000"})},
        BadCall{"LimitText",
                "GetHistorico",
                {"10"},
                "the number of rows must be an integer from 1 to 1000, not text",
                VarArrayOf({"history-limit", "text", "1000"})}),
    [](const auto& info) { return std::string(info.param.name); });

// A wrong number of arguments raises a ProtocolError, unlike a bad value, which comes back as a
// failure result.
TEST_F(ImportHistoryTest, WrongArgumentCountsAreBadParams) {
  std::vector<OleVariant> two = {"started", "a.txt"};
  try {
    object_->call("SetHistorico", two);
    // Reached only if the call did not throw; without it the test would pass when the short
    // argument list is taken.
    FAIL() << "taken";
  } catch (const protocol::ProtocolError& e) {
    EXPECT_EQ(e.code(), protocol::kInvalidParams);
  }
  std::vector<OleVariant> none;
  EXPECT_THROW(object_->call("GetHistorico", none), protocol::ProtocolError);
}

// The longest name allowed; the bad calls above try 256 bytes, so the two together fix the limit
// from both sides.
TEST_F(ImportHistoryTest, AFileNameOfExactly255BytesIsTaken) {
  EXPECT_EQ(call("SetHistorico", {"started", std::string(255, 'a'), ""}), kOk);
  EXPECT_EQ(only().fileName.size(), 255u);
}

}  // namespace
}  // namespace imq::server
