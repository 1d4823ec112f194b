// The import engine keeping two batches in flight: the next lines are aggregated while the
// server applies the last batches, each batch is ended before the one two after it goes, a
// refused batch ends the run with nothing after it confirmed, and Stop and the final post wait
// for them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataset/packetcodec.h"
#include "engine/importengine.h"
#include "engine/tests/importfixture.h"

namespace imq::engine {
namespace {

using namespace imq::engine::enginetest;

// Records both halves of SetDadosEtl in the one call list, with how far the run was at each.
class PipelinedRdm final : public imq::testing::FakeRdmImpBovespa {
 public:
  explicit PipelinedRdm(const imq::testing::FakeImportView& view) : view_(view) {}

  void BeginSetDadosEtl(const OleVariant& changePacket) override {
    if (pending_ >= kMaxDadosEtlBegun) throw std::logic_error("a Begin with two waiting");
    ++pending_;
    ++batches;
    calls.push_back("Begin " + std::to_string(batches));
    beginPositions.push_back(view_.progressPosition());
    changePackets.push_back(changePacket);
  }
  int SetDadosEtlPending() const override { return pending_; }
  int SetDadosEtlInFlightAllowed() const override { return inFlightAllowed; }
  OleVariant EndSetDadosEtl() override {
    if (pending_ == 0) throw std::logic_error("an End without a Begin");
    --pending_;
    ++ended_;
    calls.push_back("End " + std::to_string(ended_));
    endPositions.push_back(view_.progressPosition());
    if (ended_ == failingBatch) {
      if (raise) throw EConnectionError("the server went away");
      return MakeResultFail("constraint failed in batch " + std::to_string(ended_));
    }
    // The server refuses what came after a refused packet, unapplied; an older one applied it.
    if (failingBatch > 0 && ended_ > failingBatch && !appliesAfterRefusal)
      return MakeResultFail("not applied: an earlier packet was refused");
    return MakeResultOk();
  }

  int batches = 0;
  int failingBatch = 0;  // 0: none
  bool raise = false;    // the failing End raises instead of answering with a failure
  bool appliesAfterRefusal = false;
  int inFlightAllowed = kMaxDadosEtlBegun;  // 1: a server that does not refuse after a refusal
  std::vector<int> beginPositions, endPositions;  // quote lines done at each Begin and End

 private:
  const imq::testing::FakeImportView& view_;
  int pending_ = 0;
  int ended_ = 0;
};

class ImportRunPipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDialog_ = setMessageDialog(&dialog);
    previousUi_ = setHostUi(&hostUi);
    QuoteRecordSets empty;
    empty.cdsImportacao.CreateDataSet();
    server.getOpenPacket = empty.cdsImportacao.Data();
    synchronous.getOpenPacket = server.getOpenPacket;
    view.messages = syncView.messages = &msg;
  }
  void TearDown() override {
    setMessageDialog(previousDialog_);
    setHostUi(previousUi_);
  }

  // A header, quote lines "T" + their line number (with modifications: every 7th line repeats
  // the ticker of the line 1000 before it, so some keys span batches), and a trailer.
  void UseFile(int totalLines) {
    std::vector<std::string> lines{imq::testing::HeaderLineText()};
    for (int n = 2; n < totalLines; ++n) {
      imq::testing::Quote q;
      q.ticker = "T" + std::to_string(n % 7 == 0 && n > 1000 ? n - 1000 : n);
      lines.push_back(q.line());
    }
    lines.push_back(imq::testing::TrailerLineText(totalLines));
    view.path = dir.write("quotes.txt", imq::testing::Crlf(lines));
    syncView.path = view.path;
  }

  static std::vector<std::string> Tickers(const OleVariant& packet) {
    std::vector<std::string> t;
    for (const auto& change : dataset::parseChangePacket(packet.packetJson()).changes)
      t.push_back(std::get<std::string>(change.newValues.at(0)));
    return t;
  }

  imq::testing::TempDir dir;
  imq::testing::FakeImportView view, syncView;
  TMessages msg = imq::testing::ScreenMessages();
  PipelinedRdm server{view};
  imq::testing::FakeRdmImpBovespa synchronous;  // SetDadosEtl whole, at every boundary
  ImportOptions options{.pumpInterval = std::chrono::steady_clock::duration::zero()};
  ImportEngine run{view, view, msg, server};
  RecordingDialog dialog{view};
  CountingHostUi hostUi;

 private:
  IMessageDialog* previousDialog_ = nullptr;
  IHostUi* previousUi_ = nullptr;
};

TEST_F(ImportRunPipeline, EachBatchIsEndedBeforeTheOneTwoAfterItGoes) {
  UseFile(3500);
  run.run(view.request(options));
  EXPECT_EQ(server.calls,
            (std::vector<std::string>{"SetHistorico started", "SetDelDtSup", "GetOpen", "Begin 1",
                                      "Begin 2", "End 1", "Begin 3", "End 2", "End 3",
                                      "SetDadosEtl", "SetHistorico completed"}));
  // Sent with the first quote line after the boundary, ended with the first one two
  // boundaries later, or by the final post.
  EXPECT_EQ(server.beginPositions, (std::vector<int>{999, 1999, 2999}));
  EXPECT_EQ(server.endPositions, (std::vector<int>{2999, 3498, 3498}));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_FALSE(run.recordSets().cdsImportacao.Active());
}

// A server that does not say it refuses what follows a failed packet might store a packet sent
// before the failure's answer after a gap: it gets one batch at a time.
TEST_F(ImportRunPipeline, AServerThatDoesNotRefuseAfterAFailureGetsOneBatchAtATime) {
  server.inFlightAllowed = 1;
  UseFile(3500);
  run.run(view.request(options));
  EXPECT_EQ(server.calls,
            (std::vector<std::string>{"SetHistorico started", "SetDelDtSup", "GetOpen", "Begin 1",
                                      "End 1", "Begin 2", "End 2", "Begin 3", "End 3",
                                      "SetDadosEtl", "SetHistorico completed"}));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Completed);
}

TEST_F(ImportRunPipeline, SendsTheSamePacketsAndShowsTheSameResultsAsTheWholeCallsDo) {
  UseFile(3500);
  run.run(view.request(options));
  ImportEngine whole(syncView, syncView, msg, synchronous);
  whole.run(syncView.request(options));

  ASSERT_EQ(server.changePackets.size(), synchronous.changePackets.size());
  for (std::size_t i = 0; i < server.changePackets.size(); ++i)
    EXPECT_EQ(server.changePackets[i].packetJson(), synchronous.changePackets[i].packetJson())
        << "packet " << i;
  EXPECT_EQ(server.changePackets.size(), 4u);
  EXPECT_EQ(Tickers(server.changePackets[0]).front(), "T2");
  EXPECT_EQ(Tickers(server.changePackets[3]).back(), "T3499");
  EXPECT_EQ(run.result().inserted, whole.result().inserted);
  EXPECT_EQ(run.result().grouped, whole.result().grouped);
  EXPECT_EQ(run.result().lastDate, whole.result().lastDate);
  EXPECT_EQ(view.totImp, syncView.totImp);
  EXPECT_EQ(view.regAgrup, syncView.regAgrup);
  EXPECT_EQ(view.periodText, syncView.periodText);
}

struct RefusedBatch {
  const char* name;
  int batch;
  bool raise;
  bool appliesAfterRefusal = false;
};

void PrintTo(const RefusedBatch& r, std::ostream* os) {
  *os << r.name;
}

class ImportRunPipelineRefused : public ImportRunPipeline,
                                 public ::testing::WithParamInterface<RefusedBatch> {};

TEST_P(ImportRunPipelineRefused, EndsTheRunWithItsErrorAndNothingAfterItConfirmed) {
  const RefusedBatch& p = GetParam();
  server.failingBatch = p.batch;
  server.raise = p.raise;
  server.appliesAfterRefusal = p.appliesAfterRefusal;
  UseFile(3500);
  std::string text;
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    text = e.what();
  }
  const std::string cause =
      p.raise ? "the server went away" : "constraint failed in batch " + std::to_string(p.batch);
  // The batches before the refused one were confirmed: each holds the changes of 1000 lines.
  EXPECT_EQ(text, IncompleteText(cause, "02/01/2004", (p.batch - 1) * 1000));
  // At most the one after it went; it was ended before the history closed. None after that.
  const std::vector<std::string> order{"Begin 1", "Begin 2", "End 1", "Begin 3", "End 2", "End 3"};
  const auto refusedEnd = std::find(order.begin(), order.end(), "End " + std::to_string(p.batch));
  std::vector<std::string> expected{"SetHistorico started", "SetDelDtSup", "GetOpen"};
  expected.insert(expected.end(), order.begin(), refusedEnd + 1);
  for (int k = p.batch + 1; k <= std::min(p.batch + 1, 3); ++k)
    if (std::find(expected.begin(), expected.end(), "End " + std::to_string(k)) == expected.end())
      expected.push_back("End " + std::to_string(k));
  expected.push_back("SetHistorico failed");
  EXPECT_EQ(server.batches, std::min(p.batch + 1, 3));
  EXPECT_EQ(server.calls, expected);
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_FALSE(run.recordSets().cdsImportacao.Active());
  EXPECT_FALSE(run.recordSets().cdsMedia.Active());
  EXPECT_TRUE(view.idle);
  EXPECT_TRUE(dialog.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ImportRunPipelineRefused,
                         ::testing::Values(RefusedBatch{"FirstBatchRefused", 1, false},
                                           RefusedBatch{"MidRunBatchRefused", 2, false},
                                           RefusedBatch{"LastBatchInFlightRefused", 3, false},
                                           RefusedBatch{"ConnectionLostAtAnEnd", 2, true},
                                           RefusedBatch{"LaterBatchAppliedByAnOlderServer", 1,
                                                        false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

class ImportRunPipelineStop : public ImportRunPipeline,
                              public ::testing::WithParamInterface<int> {};

TEST_P(ImportRunPipelineStop, WaitsForTheBatchesInFlightAndSendsExactlyTheLinesRead) {
  const int stopAt = GetParam();  // the quote line whose pump Stop is confirmed in
  view.onProcessMessages = [&] {
    if (view.progressPosition() == stopAt - 1) run.stop();
  };
  UseFile(3500);
  run.run(view.request(options));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Stopped);
  EXPECT_EQ(run.result().linesRead, stopAt + 1);  // the header and stopAt quote lines
  // The last call is the whole one of the final post, after the batches in flight were ended.
  ASSERT_GE(server.batches, 1);
  ASSERT_GE(server.calls.size(), 3u);
  EXPECT_EQ(server.calls[server.calls.size() - 1], "SetHistorico stopped");
  EXPECT_EQ(server.calls[server.calls.size() - 2], "SetDadosEtl");
  EXPECT_EQ(server.calls[server.calls.size() - 3], "End " + std::to_string(server.batches));
  std::vector<std::string> sent;
  for (const OleVariant& packet : server.changePackets)
    for (const std::string& t : Tickers(packet)) sent.push_back(t);
  std::vector<std::string> read;
  for (int n = 2; n <= run.result().linesRead; ++n)
    read.push_back("T" + std::to_string(n % 7 == 0 && n > 1000 ? n - 1000 : n));
  EXPECT_EQ(sent, read);
}

// On the line whose post sends a batch, halfway through the next one, and on the line before
// a boundary.
INSTANTIATE_TEST_SUITE_P(Lines, ImportRunPipelineStop, ::testing::Values(1001, 1500, 1998));

}  // namespace
}  // namespace imq::engine
