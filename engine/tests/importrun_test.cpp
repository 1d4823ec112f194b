// The Import command as the screen knows it: batches, Stop, results and the failure path.
#include "engine/tests/importfixture.h"

namespace imq::engine {
namespace {

using namespace imq::engine::enginetest;
using imq::testing::Quote;
using ImportRunTest = ImportEngineTest;

// A batch is counted in file lines, header included, so the first one holds 999 quotes and the
// second 1000. It goes with the post of the first quote line after the boundary, which is why its
// last ticker is the boundary line's own.
TEST_F(ImportRunTest, SendsAfterEveryThousandLinesAndAtTheEnd) {
  UseFile(NumberedFile(2500));
  run.run(view.request(options));

  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 1000));
  EXPECT_EQ(sends[1].tickers, Tickers(1001, 2000));
  EXPECT_EQ(sends[2].tickers, Tickers(2001, 2499));
  EXPECT_EQ(sends[0].quoteLinesDone, 999);  // at the top of line 1001
  EXPECT_EQ(sends[1].quoteLinesDone, 1999);
  EXPECT_EQ(sends[2].quoteLinesDone, 2498);
  // Each ticker occurs once in this file, so no row is changed after it was sent and every change
  // must be an insert.
  for (const auto& s : sends)
    for (auto op : s.ops) EXPECT_EQ(op, dataset::PacketChange::Op::Insert);
  EXPECT_EQ(server.changePackets.size(), 3u);
  EXPECT_TRUE(postsWithBoSet.back());  // the final post
  EXPECT_FALSE(run.boSet());
  EXPECT_TRUE(run.boImport());

  EXPECT_EQ(view.pumps, 2498 + 2);  // once per quote line, once per boundary
  EXPECT_EQ(hostUi.deactivations, 2);
  // The empty data set is fetched once for the run, not once per batch.
  EXPECT_EQ(server.getOpenCalls, 1);
  EXPECT_EQ(run.inNumReg(), 2498);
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
  run.run(view.request(options));

  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 2000, 1001));
  EXPECT_EQ(sends[1].tickers, Tickers(2001, 2499));
  EXPECT_EQ(view.totImp, "2497");
}

TEST_F(ImportRunTest, ShortFileSendsOnceAtTheEnd) {
  UseFile(NumberedFile(10));
  run.run(view.request(options));
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 9));
  EXPECT_EQ(hostUi.deactivations, 0);
}

// The recording dialog copies the view's labels at the moment it is shown. Finding "untouched"
// there and "8" afterwards proves that the totals are written only once the dialog has returned.
TEST_F(ImportRunTest, CompletedRunShowsTheDialogBeforeTheResults) {
  UseFile(NumberedFile(10));
  run.run(view.request(options));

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
  EXPECT_EQ(view.periodText, "02/01/2004 a 02/01/2004");
  EXPECT_EQ(view.statusHistory.front(), "");
  EXPECT_EQ(view.statusHistory.at(1), "Importando dados...");
}

TEST_F(ImportRunTest, StopAtQuoteLine500FinishesThatLineAndSendsTheRest) {
  UseFile(NumberedFile(1200));
  hook = [this] {
    if (view.progressPosition() == 499) {  // the pump of quote line 500: Stop confirmed
      run.stop();
      // Blanked here so that the cancelled text checked below can only have been set by the run
      // after the Stop.
      view.setStatus("");
    }
  };
  run.run(view.request(options));

  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, Tickers(2, 501));
  const std::string cancelled = msg.Msg("Imp_Canc");
  EXPECT_EQ(view.status(), cancelled);
  EXPECT_EQ(view.flushedStatus, cancelled);
  // A stopped run still fills the bar: it ends at 1198, the 1200 lines less header and trailer,
  // although only 500 quotes were read.
  EXPECT_EQ(view.progressPosition(), view.progressMax());
  EXPECT_EQ(view.flushedPosition, 1198);
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(view.totImp, "500");
  EXPECT_EQ(view.regAgrup, "0");
  EXPECT_FALSE(run.boImport());
  EXPECT_FALSE(run.boSet());
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_TRUE(view.idle);
}

TEST_F(ImportRunTest, StatusLineCountsInsertedOfQuoteLines) {
  std::vector<std::string> lines{imq::testing::HeaderLineText()};
  // The tickers cycle through K0 to K14 on one date, so the first 15 lines insert rows and the
  // other 1985 are grouped into them.
  for (int n = 0; n < 2000; ++n) lines.push_back(QuoteFor("K" + std::to_string(n % 15)));
  UseFile(lines);
  run.run(view.request(options));
  ASSERT_GE(view.statusHistory.size(), 2u);
  // The completion text is the last status, so the counts, inserted rows over quote lines, are in
  // the one before it.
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
  // Neither the earliest nor the latest date is on the first or the last line, so taking the
  // period from the file's ends would fail here.
  UseFile({imq::testing::HeaderLineText(), dated("2004", "01", "02", "A"),
           dated("2003", "12", "30", "B"), dated("2004", "01", "05", "C"),
           dated("2003", "12", "31", "D")});
  run.run(view.request(options));
  EXPECT_EQ(view.periodText, "30/12/2003 a 05/01/2004");
  ASSERT_EQ(server.delDtSupCalls.size(), 1u);
  // The order is month, year, day. The clearing starts at the earliest date of the whole file, so
  // the file has to be read through before the server deletes anything.
  EXPECT_EQ(server.delDtSupCalls[0], (imq::testing::DelDtSupCall{"12", "2003", "30"}));
}

TEST_F(ImportRunTest, BadPriceOnTheThirdQuoteLineIsRefusedBeforeTheClearing) {
  Quote bad;
  bad.ticker = "C";
  bad.average = "00000000001,5";
  bad.rawPrices = true;
  UseFile(
      {imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"), bad.line(), QuoteFor("D")});
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()),
              "Linha 4: pre\xE7o m\xE9"
              "dio '00000000001,5' n\xE3o \xE9 um n\xFAmero");
  }
  EXPECT_TRUE(server.calls.empty());  // neither history nor clearing
  EXPECT_EQ(view.focusCalls, 1);
  EXPECT_TRUE(view.compStates.empty());
  EXPECT_EQ(view.totImp, "untouched");
  EXPECT_EQ(view.periodText, "");
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_FALSE(run.running());
}

// The file is good when it is checked and is replaced once the clearing is done, so the bad price
// is met only while importing. The store has already lost quotes by then, so the error is
// EImportIncomplete, which names the date cleared from and keeps the conversion error as its
// cause.
TEST_F(ImportRunTest, BadPriceOnTheThirdQuoteLineAfterTheClearingTakesTheFailurePath) {
  Quote bad;
  bad.ticker = "C";
  bad.average = "00000000001,5";
  bad.rawPrices = true;
  const std::vector<std::string> good{imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"),
                                      QuoteFor("C"), QuoteFor("D")};
  UseFile(good);
  auto changed = good;
  changed[3] = bad.line();  // the same length: only the conversion tells
  RewriteAfterTheClearing(changed);
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_EQ(std::string(e.what()), Incomplete("Linha 4: pre\xE7o m\xE9"
                                                "dio '00000000001,5' n\xE3o \xE9 um n\xFAmero",
                                                "02/01/2004"));
    EXPECT_THROW(RethrowCause(e), EConvertError);
  }
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_EQ(view.status(), "");
  EXPECT_EQ(view.flushedStatus, "");
  EXPECT_EQ(view.totImp, "untouched");
  EXPECT_EQ(view.regAgrup, "untouched");
  // The start of the period is shown when the run begins and the end only with the results, so a
  // failed run leaves the label half filled.
  EXPECT_EQ(view.periodText, "02/01/2004 a ");
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_FALSE(sets.cdsMedia.Active());
  // Quotes A and B were read before the bad line, but no boundary had been reached, so the failure
  // discards them unsent.
  EXPECT_TRUE(sends.empty());
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_FALSE(run.running());
}

TEST_F(ImportRunTest, BadMonthNamesItsLine) {
  Quote bad;
  bad.month = "0A";
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), "", bad.line()});
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), "Linha 4: m\xEAs '0A' n\xE3o \xE9 um n\xFAmero");
  }
  EXPECT_TRUE(server.delDtSupCalls.empty());
}

// A row's key includes the date: the second A of day 02 is grouped into the first, while the A of
// day 03 is a row of its own. That gives 3 inserted and 1 grouped.
TEST_F(ImportRunTest, SecondRunFetchesAgainAndStartsWithEmptyTotals) {
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("A"), QuoteFor("B"),
           QuoteFor("A", "03")});
  run.run(view.request(options));
  EXPECT_EQ(view.totImp, "3");
  EXPECT_EQ(view.regAgrup, "1");
  // Reset so that the second run has to write both totals itself instead of passing on the first
  // run's.
  view.totImp = view.regAgrup = "untouched";
  run.run(view.request(options));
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
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"), QuoteFor("C")});
  RewriteAfterTheClearing(
      {imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B"), bad.line()});
  EXPECT_THROW(run.run(view.request(options)), EImportIncomplete);
  UseFile({imq::testing::HeaderLineText(), QuoteFor("A"), QuoteFor("B")});
  run.run(view.request(options));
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
  run.run(view.request(options));
  ASSERT_EQ(sends.size(), 2u);
  auto find = [](const Send& s) {
    for (std::size_t i = 0; i < s.tickers.size(); ++i)
      if (s.tickers[i] == "K") return std::optional<dataset::PacketChange::Op>(s.ops[i]);
    // An empty optional equals no operation, so a packet without K fails the checks below.
    return std::optional<dataset::PacketChange::Op>();
  };
  EXPECT_EQ(find(sends[0]), dataset::PacketChange::Op::Insert);
  EXPECT_EQ(find(sends[1]), dataset::PacketChange::Op::Modify);
  EXPECT_EQ(view.regAgrup, "1");
}

TEST_F(ImportRunTest, FileWithoutHeaderNeverClearsTheServer) {
  UseFile({QuoteFor("A"), QuoteFor("B")});
  try {
    run.run(view.request(options));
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
  // Seeded with a text so that the empty status afterwards shows that the refused run cleared it.
  view.statusText = "old";
  EXPECT_THROW(run.run(view.request(options)), EMensErro);
  EXPECT_EQ(view.status(), "");
  EXPECT_EQ(view.focusCalls, 1);
  EXPECT_TRUE(server.delDtSupCalls.empty());
}

// GetOpen is called after the clearing, so its failure counts as an incomplete import from
// 02/01/2004 on, with the server's error as the cause.
TEST_F(ImportRunTest, GetOpenFailureTakesTheFailurePath) {
  server.getOpenFailure = "no such table";
  UseFile(NumberedFile(5));
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_EQ(std::string(e.what()), Incomplete("no such table", "02/01/2004"));
    EXPECT_THROW(RethrowCause(e), EServerResult);
  }
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_EQ(view.status(), "");
  EXPECT_FALSE(sets.cdsMedia.Active());
}

// Five lines reach no boundary, so the only SetDadosEtl, and the one that fails, is that of the
// final post.
TEST_F(ImportRunTest, FailedFinalSendTakesTheFailurePath) {
  server.setDadosEtlFailure = "constraint failed";
  UseFile(NumberedFile(5));
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_EQ(std::string(e.what()), Incomplete("constraint failed", "02/01/2004"));
    EXPECT_THROW(RethrowCause(e), EServerResult);
  }
  EXPECT_TRUE(view.idle);
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_FALSE(sets.cdsImportacao.Active());
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(view.totImp, "untouched");
}

TEST_F(ImportRunTest, ImportClickedDuringARunDoesNothing) {
  UseFile(NumberedFile(10));
  int nested = 0;
  // The hook runs inside each pump, where a second click would arrive. The nested call must return
  // at once and leave the outer run's state alone: eight quote lines give eight attempts, yet one
  // clearing and one send.
  hook = [&] {
    ++nested;
    EXPECT_TRUE(run.running());
    run.run(view.request(options));
  };
  run.run(view.request(options));
  EXPECT_EQ(nested, 8);
  EXPECT_EQ(server.delDtSupCalls.size(), 1u);
  EXPECT_EQ(sends.size(), 1u);
  EXPECT_FALSE(run.running());
}

}  // namespace
}  // namespace imq::engine
