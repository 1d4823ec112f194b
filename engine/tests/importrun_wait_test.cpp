// The run whose clearing is refused because another import holds the store, when no wait was
// set: it asks the front end whether to wait, and waits for as long as its user chose.
#include <cstdlib>
#include <ctime>

#include "base/refusals.h"
#include "engine/tests/importfixture.h"

namespace imq::engine {
namespace {

using namespace imq::engine::enginetest;

// A server whose clearing is refused a number of times: another import holds the store.
class BusyStore final : public imq::testing::FakeRdmImpBovespa {
 public:
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override {
    if (refusals > 0) {
      --refusals;
      calls.push_back("SetDelDtSup refused");
      return MakeResultFail("another import is running", refusal::kImportRunning,
                            {"10.0.0.7:5000", "COTAHIST_A2024.ZIP", "2026-12-18T10:00:00Z"});
    }
    return FakeRdmImpBovespa::SetDelDtSup(month, year, day);
  }
  int refusals = 0;
};

// The front end's answer to the question, and what it was told of the wait.
class WaitingView final : public imq::testing::FakeImportView {
 public:
  bool waitForOtherImport(const std::string& client, const std::string& fileName,
                          const std::string& since) override {
    questions.push_back(client + " " + fileName + " " + since);
    return answer;
  }
  void waiting(bool waiting) override { waits.push_back(waiting); }

  bool answer = false;
  std::vector<std::string> questions;
  std::vector<bool> waits;
};

class WaitForTheStoreRun : public ImportEngineTest {
 protected:
  void SetUp() override {
    ImportEngineTest::SetUp();
    store.getOpenPacket = server.getOpenPacket;
    other.messages = &msg;
    other.path = dir.write(
        "quotes.txt",
        imq::testing::QuotesFileText({imq::testing::HeaderLineText(), QuoteFor("A", "02")}));
    // The holder's time is shown in local time.
    const char* zone = std::getenv("TZ");
    savedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (savedZone)
      ::setenv("TZ", savedZone->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    ImportEngineTest::TearDown();
  }
  void Run(ImportOptions o = {}) {
    o.pumpInterval = std::chrono::steady_clock::duration::zero();
    o.leaseRetry = std::chrono::milliseconds(5);
    engine.run(other.request(o));
  }

  BusyStore store;
  WaitingView other;
  ImportEngine engine{other, other, msg, store};
  std::optional<std::string> savedZone;
};

TEST_F(WaitForTheStoreRun, NoPassesTheRefusalOnWithNothingDeletedAndNoWait) {
  store.refusals = 1;
  EXPECT_THROW(Run(), EServerResult);
  EXPECT_EQ(other.questions,
            std::vector<std::string>{"10.0.0.7:5000 COTAHIST_A2024.ZIP 18/12/2026 10:00:00"});
  EXPECT_TRUE(other.waits.empty());
  EXPECT_FALSE(engine.result().cleared);
  EXPECT_TRUE(store.delDtSupCalls.empty());
  EXPECT_EQ(store.historyCalls.back().state, "failed");
}

TEST_F(WaitForTheStoreRun, YesWaitsLettingMessagesThroughUntilTheClearingIsTaken) {
  store.refusals = 3;
  other.answer = true;
  Run();
  EXPECT_EQ(other.questions.size(), 1u);  // asked once, however long the wait
  EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), "SetDelDtSup refused"), 3);
  EXPECT_EQ(other.waits, (std::vector<bool>{true, false}));
  EXPECT_GT(other.pumps, 0);
  EXPECT_NE(std::find(other.statusHistory.begin(), other.statusHistory.end(),
                      "Esperando a importa\xE7\xE3o de COTAHIST_A2024.ZIP (10.0.0.7:5000)..."),
            other.statusHistory.end());
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_TRUE(engine.result().cleared);
}

TEST_F(WaitForTheStoreRun, AWaitTheRunWasToldOfAsksNothing) {
  store.refusals = 2;
  Run({.leaseWait = std::chrono::seconds(30)});
  EXPECT_TRUE(other.questions.empty());
  EXPECT_EQ(other.waits, (std::vector<bool>{true, false}));
  EXPECT_EQ(other.pumps, 1);  // the quote line's alone: a told wait lets no messages through
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
}

}  // namespace
}  // namespace imq::engine
