// The change posting with a stand-in server and a recording host screen: the gate, the busy
// feedback on every path, one call per batch, and the same exception passed on.

#include "engine/changeposting.h"

#include <gtest/gtest.h>

#include "base/consiste.h"
#include "dataset/packetcodec.h"
#include "host/core/hostui.h"

namespace imq::engine {
namespace {

using dataset::TClientDataSet;
using dataset::TFieldType;

// A made-up address that serves only for comparison with the form passed to the animation; it must
// not be dereferenced.
QWidget* const kMainForm = reinterpret_cast<QWidget*>(0x4d41494e);

// Cursor, animation and pump calls go into one list, so a test can check their order relative to
// each other and not just that they happened.
class RecordingHostUi final : public IHostUi {
 public:
  void setCursor(TCursor c) override {
    events.push_back(c == TCursor::crHourGlass ? "cursor hourglass" : "cursor default");
  }
  void activeShowAvi(QWidget* form, TShowAvi kind) override {
    events.push_back("animation on");
    EXPECT_EQ(form, kMainForm);
    EXPECT_EQ(kind, TShowAvi::saProcessing);
    // The event is recorded before the throw, so a failed start still shows up in the list.
    if (failAnimation) throw EDatabaseError("no animation today");
  }
  void deactiveShowAvi() override { events.push_back("animation off"); }
  void processMessages() override { events.push_back("pump"); }
  QWidget* mainForm() override { return kMainForm; }

  std::vector<std::string> events;
  bool failAnimation = false;
};

// The packet is recorded before the answer is given, so refused and broken calls count as sent.
// The two other server calls throw, which makes a test fail if the posting ever reaches them.
class FakeRdm final : public serverlink::IRdmImpBovespa {
 public:
  OleVariant GetOpen() override { throw std::logic_error("not used by the posting"); }
  OleVariant SetDelDtSup(OleVariant&, OleVariant&, OleVariant&) override {
    throw std::logic_error("not used by the posting");
  }
  OleVariant SetDadosEtl(const OleVariant& changePacket) override {
    packets.push_back(changePacket.packetJson());
    if (error) std::rethrow_exception(error);
    return result;
  }

  std::vector<std::string> packets;
  OleVariant result = MakeResultOk();
  // Held as an exception_ptr so that a test can compare the exception it catches with this very
  // object.
  std::exception_ptr error;
};

class ChangePosting : public ::testing::Test {
 protected:
  // The cursor and the animation are state outside the fixture, so they are reset in case an
  // earlier test left them changed. The event list is cleared after that, because the resets may
  // themselves reach the recorder.
  void SetUp() override {
    previous_ = setHostUi(&ui_);
    SetScreenCursor(TCursor::crDefault);
    DeactiveShowAvi();
    ui_.events.clear();
    cds_.AddField("CDNEGOPAPEL", TFieldType::ftString, 12);
    cds_.AddField("VRMEDPAPEL", TFieldType::ftFloat);
    cds_.CreateDataSet();
  }
  // The recorder is a member and dies with the fixture, so the previous host must be back in place
  // before then.
  void TearDown() override { setHostUi(previous_); }

  void postRows(int n) {
    for (int i = 0; i < n; ++i) {
      cds_.Insert();
      cds_.FieldByName("CDNEGOPAPEL").SetAsString("TICK" + std::to_string(i));
      cds_.FieldByName("VRMEDPAPEL").SetAsFloat(1.5 + i);
      cds_.Post();
    }
  }
  void expectScreenAtRest() {
    EXPECT_EQ(ScreenCursor(), TCursor::crDefault);
    EXPECT_FALSE(ShowAviActive());
  }

  // The feedback nests: the animation starts first and stops last, with the cursor change inside
  // it.
  const std::vector<std::string> kBusyThenRest = {"animation on", "cursor hourglass",
                                                  "cursor default", "animation off"};
  RecordingHostUi ui_;
  IHostUi* previous_ = nullptr;
  TClientDataSet cds_{"cdsImportacao"};
  FakeRdm server_;
};

// With the gate shut the call returns without even the busy feedback, and the posted row stays in
// the change log for a later call.
TEST_F(ChangePosting, GateClosedLeavesTheChangePendingAndTouchesNothing) {
  postRows(1);
  cdsImportacaoAfterPost(cds_, server_, false);
  EXPECT_TRUE(server_.packets.empty());
  EXPECT_TRUE(ui_.events.empty());
  EXPECT_EQ(cds_.ChangeCount(), 1);
}

TEST_F(ChangePosting, EmptyLogShowsTheBusyFeedbackAndMakesNoCall) {
  cdsImportacaoAfterPost(cds_, server_, true);
  EXPECT_TRUE(server_.packets.empty());
  EXPECT_EQ(ui_.events, kBusyThenRest);
  expectScreenAtRest();
}

// Merging empties the change log but keeps the rows: no changes remain, yet the record count is
// still 3.
TEST_F(ChangePosting, ThreeChangesGoInOneCallAndAreMerged) {
  postRows(3);
  cdsImportacaoAfterPost(cds_, server_, true);
  ASSERT_EQ(server_.packets.size(), 1u);
  EXPECT_EQ(dataset::parseChangePacket(server_.packets[0]).changes.size(), 3u);
  EXPECT_EQ(cds_.ChangeCount(), 0);
  EXPECT_EQ(cds_.RecordCount(), 3);
  EXPECT_EQ(ui_.events, kBusyThenRest);
  expectScreenAtRest();
}

TEST_F(ChangePosting, BoundToTheRecordSetItSendsEverythingPostedWhileTheGateWasShut) {
  bool boSet = false;
  // The gate is captured by reference, so flipping boSet later in the test opens or shuts it for
  // the handler already bound.
  cds_.AfterPost = [&](TClientDataSet& ds) { cdsImportacaoAfterPost(ds, server_, boSet); };
  cds_.BeforeDelete = cds_.AfterPost;
  postRows(2);
  EXPECT_TRUE(server_.packets.empty());
  boSet = true;
  // This post finds the gate open and sends its own change together with the two held back, three
  // in one packet.
  postRows(1);
  ASSERT_EQ(server_.packets.size(), 1u);
  EXPECT_EQ(dataset::parseChangePacket(server_.packets[0]).changes.size(), 3u);
  // Before a deletion the pending changes go first; the deletion waits for the next packet.
  boSet = false;
  cds_.Edit();
  cds_.FieldByName("VRMEDPAPEL").SetAsFloat(9.0);
  cds_.Post();
  boSet = true;
  // The handler runs before the row is removed, so the second packet carries only the edit. The
  // deletion is logged afterwards and is the one change left.
  cds_.Delete();
  ASSERT_EQ(server_.packets.size(), 2u);
  EXPECT_EQ(dataset::parseChangePacket(server_.packets[1]).changes.size(), 1u);
  EXPECT_EQ(cds_.ChangeCount(), 1);
}

struct Failure {
  const char* name;
  std::function<void(FakeRdm&)> arrange;
};

// GoogleTest finds this overload by its name and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Failure& f, std::ostream* os) {
  *os << f.name;
}

class ChangePostingFailure : public ChangePosting, public ::testing::WithParamInterface<Failure> {};

TEST_P(ChangePostingFailure, KeepsTheLogRestoresTheScreenAndPassesTheSameException) {
  GetParam().arrange(server_);
  postRows(3);
  std::exception_ptr caught;
  try {
    cdsImportacaoAfterPost(cds_, server_, true);
  } catch (const Exception&) {
    // Taken inside the handler, where current_exception still refers to the exception being
    // handled; the checks can then run after the try block.
    caught = std::current_exception();
  }
  ASSERT_TRUE(caught) << "the posting did not raise";
  // In the FailureResult case the server returns normally and the posting raises the exception
  // itself, so there is no original object to compare with.
  if (server_.error) {
    EXPECT_EQ(caught, server_.error);  // the very object, not a copy
  }
  // The log is merged only once the server has accepted the packet, so after a failure all three
  // changes are still there to be sent again.
  EXPECT_EQ(cds_.ChangeCount(), 3);
  expectScreenAtRest();
  ASSERT_GE(ui_.events.size(), 2u);
  EXPECT_EQ(ui_.events.back(), "animation off");
  EXPECT_EQ(ui_.events[ui_.events.size() - 2], "cursor default");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangePostingFailure,
    ::testing::Values(
        Failure{"FailureResult",
                [](FakeRdm& s) { s.result = MakeResultFail("the store is full"); }},
        Failure{"ConnectionBroke",
                [](FakeRdm& s) {
                  s.error = std::make_exception_ptr(EConnectionError("the server went away"));
                }},
        Failure{"ServerResultRaisedByTheCall",
                [](FakeRdm& s) { s.error = std::make_exception_ptr(EServerResult("no")); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangePosting, FailureResultRaisesTheServersText) {
  server_.result = MakeResultFail("SetDadosEtl failed: insert of a quote that exists");
  postRows(1);
  try {
    cdsImportacaoAfterPost(cds_, server_, true);
    FAIL();
  } catch (const EServerResult& e) {
    EXPECT_STREQ(e.what(), "SetDadosEtl failed: insert of a quote that exists");
  }
}

// The animation starts before the server is called, so its failure means no packet goes out and
// the change stays in the log. The cursor and the animation state must still be put back.
TEST_F(ChangePosting, FailingAnimationStillRestoresTheScreen) {
  ui_.failAnimation = true;
  postRows(1);
  EXPECT_THROW(cdsImportacaoAfterPost(cds_, server_, true), EDatabaseError);
  EXPECT_TRUE(server_.packets.empty());
  EXPECT_EQ(cds_.ChangeCount(), 1);
  expectScreenAtRest();
}

// ---- Batches in flight -----------------------------------------------------------------------

TEST_F(ChangePosting, PipelineSendsAndMergesAtOnceAndEndsTheBatchAtTheNextBoundary) {
  // The pipeline merges the log as soon as a batch is sent, without waiting for its result. That
  // result is looked at when a later post or finish ends the batch.
  ChangePipeline pipeline(server_);
  postRows(2);
  pipeline.post(cds_);
  ASSERT_EQ(server_.packets.size(), 1u);  // the fake's halves: the whole call at Begin
  EXPECT_TRUE(pipeline.inFlight());
  EXPECT_EQ(cds_.ChangeCount(), 0);
  EXPECT_EQ(ui_.events, kBusyThenRest);
  ui_.events.clear();
  pipeline.post(cds_);  // nothing new: the batch in flight is ended, nothing sent
  EXPECT_FALSE(pipeline.inFlight());
  EXPECT_EQ(server_.packets.size(), 1u);
  EXPECT_EQ(ui_.events, kBusyThenRest);
  ui_.events.clear();
  pipeline.finish();  // nothing in flight: no busy feedback
  EXPECT_TRUE(ui_.events.empty());
  expectScreenAtRest();
}

TEST_F(ChangePosting, PipelineRaisesARefusedBatchBeforeTheOneTwoAfterItIsSent) {
  ChangePipeline pipeline(server_);
  server_.result = MakeResultFail("the store is full");
  postRows(1);
  pipeline.post(cds_);
  postRows(1);
  pipeline.post(cds_);  // two in flight: none ended yet
  EXPECT_EQ(pipeline.inFlight(), 2);
  postRows(1);
  try {
    // With two batches in flight, this post has to end the oldest first. Its refusal is raised
    // before anything new is sent, which leaves two packets sent, one batch in flight and the
    // third row still in the log.
    pipeline.post(cds_);
    FAIL() << "the refused batch went unnoticed";
  } catch (const EServerResult& e) {
    EXPECT_STREQ(e.what(), "the store is full");
  }
  EXPECT_EQ(server_.packets.size(), 2u);
  EXPECT_EQ(pipeline.inFlight(), 1);
  EXPECT_EQ(cds_.ChangeCount(), 1);
  EXPECT_EQ(pipeline.confirmedLines(), 0);
  expectScreenAtRest();
  // The second batch was refused too, and ending it raises its own error. The batch no longer
  // counts as in flight even though finish threw.
  EXPECT_THROW(pipeline.finish(), EServerResult);
  EXPECT_FALSE(pipeline.inFlight());
  // finish() raises it the same way; abandon() drops it.
  pipeline.post(cds_);
  EXPECT_THROW(pipeline.finish(), EServerResult);
  pipeline.post(cds_);
  EXPECT_NO_THROW(pipeline.abandon());
  EXPECT_FALSE(pipeline.inFlight());
  expectScreenAtRest();
}

}  // namespace
}  // namespace imq::engine
