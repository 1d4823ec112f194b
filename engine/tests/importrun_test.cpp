#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "dataset/clientdataset.h"
#include "dataset/packetcodec.h"
#include "engine/importrun.h"
#include "engine/quoterecordsets.h"
#include "engine/tests/fakeimportview.h"
#include "host/core/consiste.h"
#include "host/core/errors.h"
#include "host/core/hostui.h"
#include "host/core/messages.h"
#include "module/modulestate.h"
#include "quotes/tests/fakeserver.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::engine {
namespace {

using imq::testing::Quote;

// A dialog service that answers OK and remembers what the screen showed at that moment.
class RecordingDialog : public IMessageDialog {
 public:
  explicit RecordingDialog(const imq::testing::FakeImportView& view) : view_(view) {}
  int show(std::string_view text, TMsgDlgType type, TMsgDlgButtons buttons,
           int helpContext) override {
    shown.push_back({std::string(text), type, buttons, helpContext, view_.flushedStatus,
                     view_.totImp, view_.regAgrup});
    return mrOk;
  }
  void showError(std::string_view) override {}

  struct Shown {
    std::string text;
    TMsgDlgType type;
    TMsgDlgButtons buttons;
    int helpContext;
    std::string flushedStatus, totImp, regAgrup;
  };
  std::vector<Shown> shown;

 private:
  const imq::testing::FakeImportView& view_;
};

class CountingHostUi : public IHostUi {
 public:
  void setCursor(TCursor) override {}
  void activeShowAvi(QWidget*, TShowAvi) override {}
  void deactiveShowAvi() override { ++deactivations; }
  void processMessages() override {}
  QWidget* mainForm() override { return nullptr; }
  int deactivations = 0;
};

// One change log sent: what it held and how far the run was when it went.
struct Send {
  std::vector<std::string> tickers;  // in change order
  std::vector<dataset::PacketChange::Op> ops;
  int quoteLinesDone;
};

class ImportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDialog_ = setMessageDialog(&dialog);
    previousUi_ = setHostUi(&hostUi);
    // Every pump re-arms the busy animation, so each DeactiveShowAvi of a boundary counts.
    view.onProcessMessages = [this] {
      ActiveShowAvi(nullptr, TShowAvi::saProcessing);
      if (hook) hook();
    };
    {
      QuoteRecordSets empty;
      empty.cdsImportacao.CreateDataSet();
      server.getOpenPacket = empty.cdsImportacao.Data();
    }
    // The change posting as the screen binds it, in small.
    sets.cdsImportacao.AfterPost = [this](dataset::TClientDataSet& ds) {
      postsWithBoSet.push_back(state.boSet);
      if (!state.boSet || ds.ChangeCount() == 0) return;
      const OleVariant delta = ds.Delta();
      const auto packet = dataset::parseChangePacket(delta.packetJson());
      Send send{{}, {}, view.progressPosition()};
      for (const auto& change : packet.changes) {
        send.ops.push_back(change.op);
        send.tickers.push_back(std::get<std::string>(change.newValues.at(0)));
      }
      sends.push_back(std::move(send));
      CheckResultServ(server.SetDadosEtl(delta), true, 0);
      ds.MergeChangeLog();
    };
  }
  void TearDown() override {
    setMessageDialog(previousDialog_);
    setHostUi(previousUi_);
  }

  void UseFile(const std::vector<std::string>& lines) {
    view.path = dir.write("quotes.txt", imq::testing::Crlf(lines));
  }

  // A header, quote lines whose ticker is "T" + their file line number, and a trailer.
  static std::vector<std::string> NumberedFile(int totalLines) {
    std::vector<std::string> lines{imq::testing::HeaderLineText()};
    for (int n = 2; n < totalLines; ++n) lines.push_back(QuoteFor("T" + std::to_string(n)));
    lines.push_back(imq::testing::TrailerLineText());
    return lines;
  }

  static std::string QuoteFor(const std::string& ticker, const std::string& day = "02",
                              const std::string& average = "100") {
    Quote q;
    q.ticker = ticker;
    q.day = day;
    q.average = average;
    return q.line();
  }

  static std::vector<std::string> Tickers(int from, int to, int skip = -1) {
    std::vector<std::string> t;
    for (int n = from; n <= to; ++n)
      if (n != skip) t.push_back("T" + std::to_string(n));
    return t;
  }

  imq::testing::TempDir dir;
  imq::testing::FakeImportView view;
  TMessages msg = imq::testing::ScreenMessages();
  QuoteRecordSets sets;
  imq::testing::FakeRdmImpBovespa server;
  module::ModuleState state;
  ImportRun run{view, msg, sets, server, state};
  RecordingDialog dialog{view};
  CountingHostUi hostUi;
  std::function<void()> hook;
  std::vector<Send> sends;
  std::vector<bool> postsWithBoSet;

 private:
  IMessageDialog* previousDialog_ = nullptr;
  IHostUi* previousUi_ = nullptr;
};

TEST_F(ImportRunTest, SendsAfterEveryThousandLinesAndAtTheEnd) {
  UseFile(NumberedFile(2500));
  run.sbtImportExportClick();

  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 1000));
  EXPECT_EQ(sends[1].tickers, Tickers(1001, 2000));
  EXPECT_EQ(sends[2].tickers, Tickers(2001, 2499));
  EXPECT_EQ(sends[0].quoteLinesDone, 999);  // at the top of line 1001
  EXPECT_EQ(sends[1].quoteLinesDone, 1999);
  EXPECT_EQ(sends[2].quoteLinesDone, 2498);
  for (const auto& s : sends)
    for (auto op : s.ops) EXPECT_EQ(op, dataset::PacketChange::Op::Insert);
  EXPECT_EQ(server.changePackets.size(), 3u);
  EXPECT_TRUE(postsWithBoSet.back());  // the final post
  EXPECT_FALSE(state.boSet);
  EXPECT_TRUE(state.boImport);

  EXPECT_EQ(view.pumps, 2498 + 2);  // once per quote line, once per boundary
  EXPECT_EQ(hostUi.deactivations, 2);
  EXPECT_EQ(server.getOpenCalls, 1);
  EXPECT_EQ(state.inNumReg, 2498);
  EXPECT_EQ(view.progressMax(), 2498);
  EXPECT_EQ(view.progressPosition(), 2498);
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_FALSE(sets.cdsMedia.Active());
  EXPECT_EQ(view.compStates, (std::vector<bool>{false, true}));
  EXPECT_TRUE(view.detailsEnabled);
  EXPECT_EQ(view.pathChangedCalls, 1);
}

TEST_F(ImportRunTest, NoSendWhenTheLineAfterABoundaryIsNoQuote) {
  auto lines = NumberedFile(2500);
  lines[1000] = "02 not a quote";  // file line 1001
  UseFile(lines);
  run.sbtImportExportClick();

  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 2000, 1001));
  EXPECT_EQ(sends[1].tickers, Tickers(2001, 2499));
  EXPECT_EQ(view.totImp, "2497");
}

TEST_F(ImportRunTest, ShortFileSendsOnceAtTheEnd) {
  UseFile(NumberedFile(10));
  run.sbtImportExportClick();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 9));
  EXPECT_EQ(hostUi.deactivations, 0);
}

TEST_F(ImportRunTest, CompletedRunShowsTheDialogBeforeTheResults) {
  UseFile(NumberedFile(10));
  run.sbtImportExportClick();

  const std::string done = msg.Msg("Imp_Done");
  ASSERT_EQ(dialog.shown.size(), 1u);
  EXPECT_EQ(dialog.shown[0].text, done);
  EXPECT_EQ(dialog.shown[0].type, TMsgDlgType::mtInformation);
  EXPECT_EQ(dialog.shown[0].buttons, mbOK);
  EXPECT_EQ(dialog.shown[0].helpContext, 0);
  EXPECT_EQ(dialog.shown[0].flushedStatus, done);  // flushed before the dialog
  EXPECT_EQ(dialog.shown[0].totImp, "untouched");
  EXPECT_EQ(dialog.shown[0].regAgrup, "untouched");
  EXPECT_EQ(view.status(), done);
  EXPECT_EQ(view.totImp, "8");
  EXPECT_EQ(view.regAgrup, "0");
  EXPECT_EQ(view.period, "02/01/2004 a 02/01/2004");
  EXPECT_EQ(view.statusHistory.front(), "");
  EXPECT_EQ(view.statusHistory.at(1), "Importando dados...");
}

TEST_F(ImportRunTest, StopAtQuoteLine500FinishesThatLineAndSendsTheRest) {
  UseFile(NumberedFile(1200));
  hook = [this] {
    if (view.progressPosition() == 499) {  // the pump of quote line 500: Stop confirmed
      state.boImport = false;
      view.setStatus("");
    }
  };
  run.sbtImportExportClick();

  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 501));
  const std::string cancelled = msg.Msg("Imp_Canc");
  EXPECT_EQ(view.status(), cancelled);
  EXPECT_EQ(view.flushedStatus, cancelled);
  EXPECT_EQ(view.progressPosition(), view.progressMax());
  EXPECT_EQ(view.flushedPosition, 1198);
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(view.totImp, "500");
  EXPECT_EQ(view.regAgrup, "0");
  EXPECT_FALSE(state.boImport);
  EXPECT_FALSE(state.boSet);
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_TRUE(view.idle);
}

TEST_F(ImportRunTest, StatusLineCountsInsertedOfQuoteLines) {
  std::vector<std::string> lines{imq::testing::HeaderLineText()};
  for (int n = 0; n < 2000; ++n) lines.push_back(QuoteFor("K" + std::to_string(n % 15)));
  UseFile(lines);
  run.sbtImportExportClick();
  ASSERT_GE(view.statusHistory.size(), 2u);
  EXPECT_EQ(view.statusHistory[view.statusHistory.size() - 2], "Importando dados...15/2000");
  EXPECT_EQ(view.totImp, "15");
  EXPECT_EQ(view.regAgrup, "1985");
}

TEST_F(ImportRunTest, PeriodLabelSpansEarliestToLatest) {
  auto dated = [](const char* y, const char* m, const char* d, const char* ticker) {
    Quote q;
    q.year = y, q.month = m, q.day = d, q.ticker = ticker;
    return q.line();
  };
  UseFile({imq::testing::HeaderLineText(), dated("2004", "01", "02", "A"),
           dated("2003", "12", "30", "B"), dated("2004", "01", "05", "C"),
           dated("2003", "12", "31", "D")});
  run.sbtImportExportClick();
  EXPECT_EQ(view.period, "30/12/2003 a 05/01/2004");
  ASSERT_EQ(server.delDtSupCalls.size(), 1u);
  EXPECT_EQ(server.delDtSupCalls[0], (imq::testing::DelDtSupCall{"12", "2003", "30"}));
}

TEST_F(ImportRunTest, BadPriceOnTheThirdQuoteLineTakesTheFailurePath) {
  Quote bad;
  bad.ticker = "C";
  bad.average = "00000000001,5";
  bad.rawPrices = true;
  UseFile(
      {imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"), bad.line(), QuoteFor("D")});
  try {
    run.sbtImportExportClick();
    FAIL() << "the run completed";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Linha 4: pre\xE7o m\xE9"
              "dio '00000000001,5' n\xE3o \xE9 um n\xFAmero");
  }
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_EQ(view.status(), "");
  EXPECT_EQ(view.flushedStatus, "");
  EXPECT_EQ(view.totImp, "untouched");
  EXPECT_EQ(view.regAgrup, "untouched");
  EXPECT_EQ(view.period, "02/01/2004 a ");
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_FALSE(sets.cdsMedia.Active());
  EXPECT_TRUE(sends.empty());
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_FALSE(run.running());
}

TEST_F(ImportRunTest, BadMonthNamesItsLine) {
  Quote bad;
  bad.month = "0A";
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), "", bad.line()});
  try {
    run.sbtImportExportClick();
    FAIL() << "the run completed";
  } catch (const EConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "Linha 4: m\xEAs '0A' n\xE3o \xE9 um n\xFAmero inteiro");
  }
}

TEST_F(ImportRunTest, SecondRunFetchesAgainAndStartsWithEmptyTotals) {
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("A"), QuoteFor("B"),
           QuoteFor("A", "03")});
  run.sbtImportExportClick();
  EXPECT_EQ(view.totImp, "3");
  EXPECT_EQ(view.regAgrup, "1");
  view.totImp = view.regAgrup = "untouched";
  run.sbtImportExportClick();
  EXPECT_EQ(server.getOpenCalls, 2);
  EXPECT_EQ(view.totImp, "3");
  EXPECT_EQ(view.regAgrup, "1");
  EXPECT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[1].tickers, (std::vector<std::string>{"A", "B", "A"}));
}

TEST_F(ImportRunTest, RunAfterAFailedRunStartsAfresh) {
  Quote bad;
  bad.last = "X";
  bad.rawPrices = true;
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"), bad.line()});
  EXPECT_THROW(run.sbtImportExportClick(), EConvertError);
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B")});
  run.sbtImportExportClick();
  EXPECT_EQ(server.getOpenCalls, 2);
  EXPECT_EQ(view.totImp, "2");  // not edits of rows left over from the failed run
  EXPECT_EQ(view.regAgrup, "0");
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, (std::vector<std::string>{"A", "B"}));
}

TEST_F(ImportRunTest, KeyOnBothSidesOfASendGoesAsInsertThenModify) {
  auto lines = NumberedFile(1200);
  lines[499] = QuoteFor("K", "02", "100");   // file line 500
  lines[1099] = QuoteFor("K", "02", "300");  // file line 1100
  UseFile(lines);
  run.sbtImportExportClick();
  ASSERT_EQ(sends.size(), 2u);
  auto find = [](const Send& s) {
    for (std::size_t i = 0; i < s.tickers.size(); ++i)
      if (s.tickers[i] == "K") return std::optional<dataset::PacketChange::Op>(s.ops[i]);
    return std::optional<dataset::PacketChange::Op>();
  };
  EXPECT_EQ(find(sends[0]), dataset::PacketChange::Op::Insert);
  EXPECT_EQ(find(sends[1]), dataset::PacketChange::Op::Modify);
  EXPECT_EQ(view.regAgrup, "1");
}

TEST_F(ImportRunTest, FileWithoutHeaderNeverClearsTheServer) {
  UseFile({QuoteFor("A"), QuoteFor("B")});
  try {
    run.sbtImportExportClick();
    FAIL() << "the run completed";
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), msg.Msg("Arq_Inv"));
  }
  EXPECT_TRUE(server.delDtSupCalls.empty());
  EXPECT_EQ(view.focusCalls, 1);
  EXPECT_EQ(view.status(), "");
  EXPECT_TRUE(view.compStates.empty());  // the run never started
}

TEST_F(ImportRunTest, BlankPathReportsAndStartsNothing) {
  view.path = "  ";
  view.statusText = "old";
  EXPECT_THROW(run.sbtImportExportClick(), EMensErro);
  EXPECT_EQ(view.status(), "");
  EXPECT_EQ(view.focusCalls, 1);
  EXPECT_TRUE(server.delDtSupCalls.empty());
}

TEST_F(ImportRunTest, GetOpenFailureTakesTheFailurePath) {
  server.getOpenFailure = "no such table";
  UseFile(NumberedFile(5));
  EXPECT_THROW(run.sbtImportExportClick(), EServerResult);
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_EQ(view.status(), "");
  EXPECT_FALSE(sets.cdsMedia.Active());
}

TEST_F(ImportRunTest, FailedFinalSendTakesTheFailurePath) {
  server.setDadosEtlFailure = "constraint failed";
  UseFile(NumberedFile(5));
  EXPECT_THROW(run.sbtImportExportClick(), EServerResult);
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(view.totImp, "untouched");
}

TEST_F(ImportRunTest, ImportClickedDuringARunDoesNothing) {
  UseFile(NumberedFile(10));
  int nested = 0;
  hook = [&] {
    ++nested;
    EXPECT_TRUE(run.running());
    run.sbtImportExportClick();
  };
  run.sbtImportExportClick();
  EXPECT_EQ(nested, 8);
  EXPECT_EQ(server.delDtSupCalls.size(), 1u);
  EXPECT_EQ(sends.size(), 1u);
  EXPECT_FALSE(run.running());
}

}  // namespace
}  // namespace imq::engine
