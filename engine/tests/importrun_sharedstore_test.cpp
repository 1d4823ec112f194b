// The run on a store others share: it asks before a clearing that would delete quotes dated
// after the file's end, and it may wait for the lease another import holds.
#include "engine/tests/importfixture.h"

#include <cstdlib>
#include <ctime>

#include "base/refusals.h"
#include "protocol/rdmcontract.h"

namespace imq::engine {
namespace {

using namespace imq::engine::enginetest;

// A server that tells the latest date it stores and whose clearing may be refused a number of
// times because another import holds the store.
class SharedStore final : public imq::testing::FakeRdmImpBovespa {
 public:
  OleVariant GetDtMax() override {
    calls.push_back("GetDtMax");
    if (!latest) return MethodUnknown(protocol::kGetDtMax);  // a server older than the method
    if (latest->empty()) return MakeResultOk();              // an empty store
    return MakeResultOk(OleVariant(std::vector<OleVariant>{
        OleVariant((*latest)[0]), OleVariant((*latest)[1]), OleVariant((*latest)[2])}));
  }
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day) override {
    if (refusals > 0) {
      --refusals;
      calls.push_back("SetDelDtSup refused");
      if (onRefusal) onRefusal();
      return MakeResultFail("another import is running", refusal::kImportRunning,
                            {"10.0.0.7:5000", "COTAHIST_A2024.ZIP", "2026-12-18T10:00:00Z"});
    }
    return FakeRdmImpBovespa::SetDelDtSup(month, year, day);
  }
  // The checked clearing: refused while the store holds more after the file's end than may go.
  OleVariant SetDelDtSup(OleVariant& month, OleVariant& year, OleVariant& day,
                         const serverlink::LaterQuotes& later) override {
    clearingTerms.push_back(later);
    const std::vector<std::string> fileLast{later.lastYear, later.lastMonth, later.lastDay};
    if (refusals == 0 && latest && !latest->empty() && *latest > fileLast && !later.replaceAny &&
        !(later.replaceUpTo && *latest <= *later.replaceUpTo)) {
      calls.push_back("SetDelDtSup later quotes");
      return MakeResultFail("the store holds later quotes", refusal::kLaterQuotes,
                            {(*latest)[0], (*latest)[1], (*latest)[2], later.lastYear,
                             later.lastMonth, later.lastDay});
    }
    return SetDelDtSup(month, year, day);
  }

  std::vector<serverlink::LaterQuotes> clearingTerms;
  // Year, month, day; empty: an empty store; none: the server has no GetDtMax.
  std::optional<std::vector<std::string>> latest;
  int refusals = 0;
  std::function<void()> onRefusal;
};

class SharedStoreRun : public ImportEngineTest {
 protected:
  void SetUp() override {
    ImportEngineTest::SetUp();
    store.getOpenPacket = server.getOpenPacket;
    // The file: quotes of 02/01/2004 and 05/01/2004.
    UseFile({imq::testing::HeaderLineText(), QuoteFor("A", "02"), QuoteFor("B", "05")});
  }
  void Run(ImportOptions o = {}) {
    o.pumpInterval = std::chrono::steady_clock::duration::zero();
    engine.run(view.request(o));
  }

  SharedStore store;
  ImportEngine engine{view, view, msg, store};
};

// ---- The quotes after the file's end ------------------------------------------------------------

struct LatestCase {
  const char* name;
  std::optional<std::vector<std::string>> latest;
  bool asks;
};

class LaterQuotes : public SharedStoreRun, public ::testing::WithParamInterface<LatestCase> {};

TEST_P(LaterQuotes, AreAskedAboutOnlyWhenTheStoreHoldsSome) {
  store.latest = GetParam().latest;
  view.replaceLater = false;
  if (GetParam().asks) {
    EXPECT_THROW(Run(), ELaterQuotes);
    ASSERT_EQ(view.laterQuestions.size(), 1u);
    EXPECT_EQ(view.laterQuestions[0], "30/06/2021 05/01/2004");
  } else {
    Run();
    EXPECT_TRUE(view.laterQuestions.empty());
    EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, LaterQuotes,
    ::testing::Values(
        LatestCase{"Empty", std::vector<std::string>{}, false},
        LatestCase{"OlderServerWithoutTheDate", std::nullopt, false},
        LatestCase{"EndingTheDayBeforeTheFilesFirst", std::vector<std::string>{"2004", "01", "01"},
                   false},
        // Today's daily file into a store that ends yesterday, or already holds today.
        LatestCase{"EndingOnTheFilesLastDay", std::vector<std::string>{"2004", "01", "05"}, false},
        LatestCase{"EndingWithinTheFile", std::vector<std::string>{"2004", "01", "03"}, false},
        LatestCase{"EndingYearsLater", std::vector<std::string>{"2021", "06", "30"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedStoreRun, NoToTheLaterQuotesLeavesTheStoreUntouched) {
  store.latest = std::vector<std::string>{"2021", "06", "30"};
  view.replaceLater = false;
  try {
    Run();
    FAIL() << "the run went on";
  } catch (const ELaterQuotes& e) {
    EXPECT_EQ(e.storedUntil(), "30/06/2021");
    EXPECT_EQ(e.fileUntil(), "05/01/2004");
    EXPECT_NE(std::string(e.what()).find("nada foi importado"), std::string::npos) << e.what();
  }
  EXPECT_EQ(store.calls, std::vector<std::string>{"GetDtMax"});  // no history, no clearing
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::None);
  EXPECT_FALSE(engine.result().cleared);
  EXPECT_TRUE(view.compStates.empty());
  EXPECT_EQ(view.periodText, "");
}

TEST_F(SharedStoreRun, YesOrReplaceLaterImportsAndClearsFromTheFilesFirstDate) {
  store.latest = std::vector<std::string>{"2021", "06", "30"};
  for (bool byOption : {false, true}) {
    SCOPED_TRACE(byOption ? "replaceLater" : "Yes");
    view.laterQuestions.clear();
    store.delDtSupCalls.clear();
    view.replaceLater = !byOption;
    Run({.replaceLater = byOption});
    EXPECT_EQ(view.laterQuestions.size(), byOption ? 0u : 1u);
    EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
    EXPECT_EQ(store.delDtSupCalls, (std::vector<imq::testing::DelDtSupCall>{{"01", "2004", "02"}}));
    EXPECT_EQ(view.periodText, "02/01/2004 a 05/01/2004");
  }
}

// The question is a preview: the clearing itself is checked, and after a wait for the lease, or a
// question left open meanwhile, the store may hold more after the file's end. Then the question
// is asked again with the dates as they are now; No leaves the store untouched.
struct LaterMeanwhileCase {
  const char* name;
  bool yesToTheFirst;  // the store already held later quotes before the run began
  bool yesAgain;
};

class LaterQuotesMeanwhile : public SharedStoreRun,
                             public ::testing::WithParamInterface<LaterMeanwhileCase> {};

TEST_P(LaterQuotesMeanwhile, AreAskedAboutAgainAtTheCheckedClearing) {
  const LaterMeanwhileCase& c = GetParam();
  store.latest =
      c.yesToTheFirst ? std::vector<std::string>{"2004", "03", "31"} : std::vector<std::string>{};
  store.refusals = 1;  // another import holds the store, and stores up to 30/06/2021 meanwhile
  store.onRefusal = [this] { store.latest = std::vector<std::string>{"2021", "06", "30"}; };
  view.laterAnswers =
      c.yesToTheFirst ? std::deque<bool>{true, c.yesAgain} : std::deque<bool>{c.yesAgain};
  const ImportOptions waiting{.leaseWait = std::chrono::seconds(30),
                              .leaseRetry = std::chrono::milliseconds(5)};
  if (c.yesAgain) {
    Run(waiting);
    EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
  } else {
    EXPECT_THROW(Run(waiting), ELaterQuotes);
    EXPECT_TRUE(store.delDtSupCalls.empty());  // nothing cleared
    EXPECT_FALSE(engine.result().cleared);
    EXPECT_EQ(store.historyCalls.back().state, "failed");
  }
  std::vector<std::string> asked;
  if (c.yesToTheFirst) asked.push_back("31/03/2004 05/01/2004");
  asked.push_back("30/06/2021 05/01/2004");
  EXPECT_EQ(view.laterQuestions, asked);
  // What the clearings said: the file's last date, and the later quotes agreed to so far.
  ASSERT_GE(store.clearingTerms.size(), 2u);
  for (const auto& terms : store.clearingTerms) {
    EXPECT_EQ(terms.lastYear + terms.lastMonth + terms.lastDay, "20040105");
    EXPECT_FALSE(terms.replaceAny);
  }
  EXPECT_EQ(
      store.clearingTerms[1].replaceUpTo,
      c.yesToTheFirst ? std::optional(std::vector<std::string>{"2004", "03", "31"}) : std::nullopt);
  if (c.yesAgain)
    EXPECT_EQ(store.clearingTerms.back().replaceUpTo,
              std::optional(std::vector<std::string>{"2021", "06", "30"}));
}

INSTANTIATE_TEST_SUITE_P(Runs, LaterQuotesMeanwhile,
                         ::testing::Values(LaterMeanwhileCase{"NoneBeforeYesNow", false, true},
                                           LaterMeanwhileCase{"NoneBeforeNoNow", false, false},
                                           LaterMeanwhileCase{"YesBeforeYesToMore", true, true},
                                           LaterMeanwhileCase{"YesBeforeNoToMore", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// imq-import's --replace-later: any later quote may go, whatever came meanwhile.
TEST_F(SharedStoreRun, ReplaceLaterLetsTheClearingDeleteWhateverCameMeanwhile) {
  store.latest = std::vector<std::string>{};
  store.refusals = 1;
  store.onRefusal = [this] { store.latest = std::vector<std::string>{"2021", "06", "30"}; };
  Run({.replaceLater = true,
       .leaseWait = std::chrono::seconds(30),
       .leaseRetry = std::chrono::milliseconds(5)});
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_TRUE(view.laterQuestions.empty());
  EXPECT_TRUE(store.clearingTerms.back().replaceAny);
}

// ---- The lease another import holds
// --------------------------------------------------------------

TEST_F(SharedStoreRun, ARefusedClearingIsTheClearingsFailureWithNothingDeleted) {
  store.refusals = 1;
  try {
    Run();
    FAIL() << "the run went on";
  } catch (const EServerResult& e) {
    EXPECT_EQ(e.code(), refusal::kImportRunning);
    EXPECT_NE(std::string(e.what()).find("COTAHIST_A2024.ZIP"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_FALSE(engine.result().cleared);
  EXPECT_EQ(engine.result().error.find("apagou"), std::string::npos);  // claims nothing deleted
  EXPECT_EQ(store.historyCalls.back().state, "failed");
  EXPECT_TRUE(view.compStates.empty());  // the run never started
  EXPECT_EQ(view.periodText, "");
}

TEST_F(SharedStoreRun, WaitingForTheLeaseTriesTheClearingAgainUntilItIsTaken) {
  const char* zone = std::getenv("TZ");
  const std::string savedZone = zone ? zone : "";
  ::setenv("TZ", "UTC0", 1);  // the holder's time is shown in local time
  ::tzset();
  store.refusals = 2;
  Run({.leaseWait = std::chrono::seconds(30), .leaseRetry = std::chrono::milliseconds(5)});
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_EQ(store.calls,
            (std::vector<std::string>{"GetDtMax", "SetHistorico started", "SetDelDtSup refused",
                                      "SetDelDtSup refused", "SetDelDtSup", "GetOpen",
                                      "SetDadosEtl", "SetHistorico completed"}));
  EXPECT_NE(std::find(view.statusHistory.begin(), view.statusHistory.end(),
                      "Esperando a importa\xE7\xE3o de COTAHIST_A2024.ZIP (cliente 10.0.0.7:5000, "
                      "desde 18/12/2026 10:00:00 UTC) terminar; at\xE9 30 s."),
            view.statusHistory.end());
  if (zone)
    ::setenv("TZ", savedZone.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST_F(SharedStoreRun, AWaitThatRunsOutPassesTheRefusalOn) {
  store.refusals = 1000;
  EXPECT_THROW(
      Run({.leaseWait = std::chrono::seconds(1), .leaseRetry = std::chrono::milliseconds(300)}),
      EServerResult);
  const auto tries = std::count(store.calls.begin(), store.calls.end(), "SetDelDtSup refused");
  EXPECT_GE(tries, 4);  // at 0, 0.3, 0.6, 0.9 and at the end of the second
  EXPECT_LE(tries, 6);
  EXPECT_FALSE(engine.result().cleared);
  EXPECT_EQ(store.historyCalls.back().state, "failed");
}

TEST_F(SharedStoreRun, AStopDuringTheWaitEndsItAsAStopBeforeTheClearing) {
  store.refusals = 1000;
  store.onRefusal = [this] { view.stopAsked = true; };  // a signal while the run waits
  EXPECT_THROW(Run({.leaseWait = std::chrono::seconds(30)}), EStoppedBeforeClearing);
  EXPECT_EQ(store.calls, (std::vector<std::string>{"GetDtMax", "SetHistorico started",
                                                   "SetDelDtSup refused", "SetHistorico stopped"}));
  EXPECT_EQ(engine.result().outcome, ImportResult::Outcome::Stopped);
  EXPECT_FALSE(engine.result().cleared);
}

}  // namespace
}  // namespace imq::engine
