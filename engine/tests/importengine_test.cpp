// The import engine beyond the screen's own behaviour: files refused before anything is
// cleared, the trailer question, a file that changes during the run, the import history, the
// pump by time, and two front ends on one engine.
#include <sstream>

#include "engine/tests/importfixture.h"

namespace imq::engine {
namespace {

using namespace imq::engine::enginetest;
using imq::testing::Quote;

// Renders a default quote after one change. The parameter is a plain function pointer, so a lambda
// passed here must capture nothing.
std::string QuoteWith(void (*change)(Quote&)) {
  Quote q;
  change(q);
  return q.line();
}

// A header and quote lines T2, T3... up to the given count, with the bad line at badAt.
std::vector<std::string> FileWithBadLine(int quoteLines, int badAt, const std::string& bad) {
  std::vector<std::string> lines{imq::testing::HeaderLineText()};
  for (int n = 2; n <= quoteLines + 1; ++n) {
    Quote q;
    q.ticker = "T" + std::to_string(n);
    lines.push_back(n == badAt ? bad : q.line());
  }
  return lines;
}

// ---- Files refused before the clearing ------------------------------------------------------

struct BadFile {
  const char* name;
  std::vector<std::string> lines;  // as written: each case holds its trailer or lacks it
  std::string error;               // empty: the trailer question, answered No
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class BadFiles : public ImportEngineTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadFiles, AreRefusedBeforeTheServerIsTouched) {
  // The lines go in as they are: UseFile would append the trailer that some cases lack on purpose.
  UseFileAsIs(GetParam().lines);
  // Text left over from before, so that the empty status expected below is not merely the starting
  // value.
  view.statusText = "previous";
  // A No to the trailer question is a decision, not a failure: run returns without throwing, the
  // outcome stays None and the reason is found only in the result's error. The other cases throw,
  // and the same text must be in both the exception and the result.
  if (GetParam().error.empty()) {
    EXPECT_NO_THROW(run.run(view.request(options)));
    EXPECT_EQ(view.trailerQuestions, 1);
    EXPECT_EQ(run.result().outcome, ImportResult::Outcome::None);
    EXPECT_NE(run.result().error.find("trailer"), std::string::npos) << run.result().error;
  } else {
    try {
      run.run(view.request(options));
      FAIL() << "the run went on";
    } catch (const EMensErro& e) {
      EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
    EXPECT_EQ(view.focusCalls, 1);
    EXPECT_EQ(view.trailerQuestions, 0);
    EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
    EXPECT_EQ(run.result().error, GetParam().error);
  }
  // These checks hold for both branches: whichever way the file is refused, the server, the
  // period, the totals, the dialog and the running flag must look as if no import had begun.
  EXPECT_TRUE(server.calls.empty());  // no history row, no SetDelDtSup, no GetOpen
  EXPECT_TRUE(view.compStates.empty());
  EXPECT_EQ(view.pathChangedCalls, 0);
  EXPECT_EQ(view.status(), "");
  EXPECT_EQ(view.periodText, "");
  EXPECT_EQ(view.totImp, "untouched");
  EXPECT_TRUE(sends.empty());
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_FALSE(run.running());
}

using imq::testing::WithTrailer;
const std::string kH = imq::testing::HeaderLineText();
const std::string kQ = Quote{}.line();

// The expected texts are single-byte strings with hex escapes. A literal is split where the letter
// after an escape is itself a hex digit, as in "c\xF3" "digo": joined, the d would be read as part
// of the escape. Keep the splits when editing a message.
INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(
        BadFile{"BadMonth",
                WithTrailer(FileWithBadLine(400, 302, QuoteWith([](Quote& q) { q.month = "1A"; }))),
                "Linha 302: m\xEAs '1A' n\xE3o \xE9 um n\xFAmero"},
        BadFile{"BadPriceLateInTheFile",
                WithTrailer(FileWithBadLine(3000, 2950, QuoteWith([](Quote& q) {
                                              // Two decimal points in a field filled to its 13
                                              // characters, so the text reaches the check whole
                                              // and is quoted back whole. The line sits near the
                                              // end of 3000 quotes to show that the check reads
                                              // that far before anything is cleared.
                                              q.average = "0000000001.5.";
                                              q.rawPrices = true;
                                              q.last = "0000000000101";
                                            }))),
                "Linha 2950: pre\xE7o m\xE9"
                "dio '0000000001.5.' n\xE3o \xE9 um n\xFAmero"},
        BadFile{"NulInATicker", WithTrailer({kH, kQ, QuoteWith([](Quote& q) {
                                               // The length 5 is needed: without it the string
                                               // would end at the NUL and the ticker would be just
                                               // "PE". The message must show that byte as the four
                                               // visible characters \x00.
                                               q.ticker = std::string("PE\0R4", 5);
                                             })}),
                "Linha 3: c\xF3"
                "digo de negocia\xE7\xE3o 'PE\\x00R4       ' cont\xE9m caracteres de "
                "controle, que n\xE3o podem ser gravados"},
        BadFile{"Year0000", WithTrailer({kH, QuoteWith([](Quote& q) { q.year = "0000"; })}),
                "Linha 2: ano '0000' n\xE3o \xE9 v\xE1lido (quatro algarismos, de 0001 a 9999)"},
        BadFile{"BlankYear", WithTrailer({kH, QuoteWith([](Quote& q) { q.year = "    "; }), kQ}),
                "Linha 2: ano '    ' n\xE3o \xE9 v\xE1lido (quatro algarismos, de 0001 a 9999)"},
        BadFile{"Month13", WithTrailer({kH, kQ, kQ, QuoteWith([](Quote& q) { q.month = "13"; })}),
                "Linha 4: m\xEAs '13' n\xE3o existe (de 01 a 12)"},
        BadFile{"February31", WithTrailer({kH, QuoteWith([](Quote& q) {
                                             // Month 02 and day 31 are each within their own
                                             // range; only the two together, in a given year, make
                                             // a date that does not exist.
                                             q.year = "2021", q.month = "02", q.day = "31";
                                           })}),
                "Linha 2: data 31/02/2021 n\xE3o existe"},
        // Lines the store would refuse in a batch, after the clearing.
        BadFile{"BlankTicker", WithTrailer({kH, kQ, QuoteWith([](Quote& q) { q.ticker = ""; })}),
                "Linha 3: c\xF3"
                "digo de negocia\xE7\xE3o (caracteres 13 a 24) em branco"},
        BadFile{"CutShortAfterTheDate", WithTrailer({kH, kQ.substr(0, 12), kQ}),
                "Linha 2: a linha de cota\xE7\xE3o tem 12 caracteres; ela deve ter ao menos 121, "
                "at\xE9 o fim do \xFAltimo pre\xE7o"},
        BadFile{"AveragesWhoseTotalLeavesTheFiniteRange",
                WithTrailer({kH, kQ, QuoteWith([](Quote& q) {
                               q.average = "00000009e+307", q.last = "0000000000101";
                               q.rawPrices = true;
                             }),
                             QuoteWith([](Quote& q) {
                               q.average = "00000009e+307", q.last = "0000000000101";
                               q.rawPrices = true;
                             })}),
                "Linha 3: pre\xE7o m\xE9"
                "dio '00000009e+307' est\xE1 fora do intervalo aceito (de -1e+298 a 1e+298)"},
        BadFile{"ALineTooLong", WithTrailer({kH, kQ, kQ + std::string(70000, ' ')}),
                "Linha 3: a linha tem mais de 65536 caracteres; as linhas de um arquivo de "
                "cota\xE7\xF5"
                "es t\xEAm 245"},
        BadFile{"WrongTrailerCount",
                {kH, kQ, kQ, imq::testing::TrailerLineText(600)},
                "O arquivo tem 4 linhas, mas o registro final (trailer) indica 600"},
        BadFile{"NoTrailerAnsweredNo", {kH, kQ, kQ}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Which refusals move the focus to the path: all but the period's.
struct FocusCase {
  const char* name;
  // A function rather than a ready path, because the scratch folder exists only once the fixture
  // has been built, after the parameters were made.
  std::function<void(imq::testing::FakeImportView&, const imq::testing::TempDir&)> setUp;
  int focus;
};

class Focus : public ImportEngineTest, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(Focus, MovesToThePathWhereTheFileIsAtFault) {
  // Runs before the request is made, since the request is taken from the view's fields as setUp
  // leaves them.
  GetParam().setUp(view, dir);
  EXPECT_THROW(run.run(view.request(options)), EMensErro);
  EXPECT_EQ(view.focusCalls, GetParam().focus);
  // Not even a history row is opened, whether or not the focus moves.
  EXPECT_TRUE(server.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, Focus,
    ::testing::Values(
        FocusCase{"BlankPath", [](auto& v, auto&) { v.path = " "; }, 1},
        FocusCase{"MissingFile", [](auto& v, auto& d) { v.path = (d.path() / "x.txt").string(); },
                  1},
        FocusCase{"NoFileSystemSpelling",
                  [](auto& v, auto& d) {
                    // The file itself is complete and its path is right, so only the empty fsPath
                    // can cause the refusal.
                    v.path = d.write("q.txt", imq::testing::QuotesFileText({kH, kQ}));
                    v.fsPath = "";
                  },
                  1},
        FocusCase{"NoHeader",
                  [](auto& v, auto& d) {
                    // Two quote lines and the trailer that QuotesFileText adds: the first line is
                    // a quote where the header should be.
                    v.path = d.write("q.txt", imq::testing::QuotesFileText({kQ, kQ}));
                  },
                  1},
        FocusCase{"BadLine",
                  [](auto& v, auto& d) {
                    // Header and trailer are in order here, so the fault lies in the quote line
                    // alone, and the focus still goes to the path.
                    v.path = d.write("q.txt", imq::testing::QuotesFileText(
                                                  {kH, QuoteWith([](Quote& q) { q.day = "32"; })}));
                  },
                  1},
        FocusCase{
            "NoQuoteLines",
            [](auto& v, auto& d) { v.path = d.write("q.txt", imq::testing::QuotesFileText({kH})); },
            0}),
    [](const auto& info) { return std::string(info.param.name); });

// The period check's own refusal comes before what the lines hold (a date of 9999/99/99 is
// no date to clear from).
TEST_F(ImportEngineTest, AFileWithoutAQuoteDateIsInvalidWhateverItsLines) {
  // Month 99 and day 99 would also fail the line checks with a "Linha 2" message. Getting Arq_Inv
  // instead shows which refusal wins.
  UseFile({kH, QuoteWith([](Quote& q) { q.year = "9999", q.month = "99", q.day = "99"; })});
  try {
    run.run(view.request(options));
    FAIL() << "the run went on";
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), msg.Msg("Arq_Inv"));
  }
  EXPECT_TRUE(server.calls.empty());
}

// The exchange's daily files joined, and empty lines after a trailer: nothing in them harms.
TEST_F(ImportEngineTest, JoinedSectionsAndEmptyLinesAfterTheTrailerImportWhole) {
  using imq::testing::TrailerLineText;
  // Each trailer counts the lines of its own section, itself included: 4 is header, A, B and
  // trailer; 3 is header, A and trailer. Neither matches the ten lines of the joined file.
  UseFileAsIs({kH, QuoteFor("A"), QuoteFor("B"), TrailerLineText(4), "", kH, QuoteFor("A", "03"),
               TrailerLineText(3), "", ""});
  run.run(view.request(options));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_EQ(view.trailerQuestions, 0);
  // A section's end is no batch boundary: the three quotes go in one send, in file order, and the
  // second A is not dropped as a duplicate.
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].tickers, (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(view.periodText, "02/01/2004 a 03/01/2004");
}

TEST_F(ImportEngineTest, NoQuoteLinesKeepsTheCount) {
  // UseFile adds a trailer, so the file is well formed and merely has nothing to import.
  UseFile({kH});
  EXPECT_THROW(run.run(view.request(options)), EMensErro);
  EXPECT_EQ(run.inNumReg(), 0);
  EXPECT_EQ(run.result().quoteLines, 0);
}

TEST_F(ImportEngineTest, StartsWithEveryFlagClear) {
  // A new engine that has not run, on the fixture's view and server: what is checked is the state
  // the constructor leaves.
  ImportEngine fresh{view, view, msg, server};
  EXPECT_FALSE(fresh.boSet());
  EXPECT_FALSE(fresh.boImport());
  EXPECT_EQ(fresh.inNumReg(), 0);
  EXPECT_FALSE(fresh.running());
  EXPECT_EQ(fresh.result().outcome, ImportResult::Outcome::None);
  EXPECT_FALSE(fresh.recordSets().cdsImportacao.Active());
}

// ---- The trailer question -----------------------------------------------------------------

TEST_F(ImportEngineTest, AFileWithoutTrailerImportsWhenTheViewSaysYes) {
  // Written as is, because UseFile would supply the missing trailer and the question would not
  // come up.
  UseFileAsIs({kH, QuoteFor("A"), QuoteFor("B")});
  view.acceptMissingTrailer = true;
  run.run(view.request(options));
  EXPECT_EQ(view.trailerQuestions, 1);
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Completed);
  EXPECT_EQ(run.result().inserted, 2);
  ASSERT_EQ(sends.size(), 1u);
}

TEST_F(ImportEngineTest, AcceptingMissingTrailersByOptionAsksNothing) {
  UseFileAsIs({kH, QuoteFor("A")});
  // The view's own answer is left alone, so the acceptance can come only from the request's
  // option. The fixture's recording is bound to the record set of run, not to this engine's, which
  // is why sends is not checked.
  ImportEngine accepting{view, view, msg, server};
  accepting.run(view.request({.acceptMissingTrailer = true}));
  EXPECT_EQ(view.trailerQuestions, 0);
  EXPECT_EQ(accepting.result().outcome, ImportResult::Outcome::Completed);
}

// ---- The clearing --------------------------------------------------------------------------

TEST_F(ImportEngineTest, TheCaptionAndTheResultTakeTheDateTheServerHandsBack) {
  // The values are month, year and day, in that order, so they read 07/03/2001. That differs from
  // the file's first date, 02/01/2004, and shows which of the two the caption and the result use.
  server.handBack = imq::testing::DelDtSupCall{"03", "2001", "07"};
  UseFile({kH, QuoteFor("A")});
  run.run(view.request(options));
  EXPECT_EQ(run.result().firstDate, "07/03/2001");
  EXPECT_EQ(view.periodText, "07/03/2001 a 02/01/2004");
}

TEST_F(ImportEngineTest, AFailedClearingPassesOnAndStartsNothing) {
  server.delDtSupFailure = "database is locked";
  UseFile({kH, QuoteFor("A"), QuoteFor("B")});
  try {
    run.run(view.request(options));
    FAIL();
  } catch (const EServerResult& e) {
    // The server's error arrives bare, without the text about an incomplete period, since nothing
    // was deleted.
    EXPECT_EQ(std::string(e.what()), "database is locked");
  }
  // The count comes from the check of the file, which was over before the clearing was tried, so
  // it stays at 2 although nothing was imported.
  EXPECT_EQ(run.inNumReg(), 2);
  EXPECT_EQ(view.periodText, "");
  EXPECT_EQ(view.focusCalls, 0);
  EXPECT_TRUE(view.compStates.empty());
  // Guards the index below: one row for the start and one for the failure.
  ASSERT_EQ(server.historyCalls.size(), 2u);
  EXPECT_EQ(server.historyCalls[1],
            (imq::testing::HistoryCall{"failed", "quotes.txt", "database is locked"}));
}

// ---- Stop from outside the pumps (imq-import's signals) ------------------------------------

TEST_F(ImportEngineTest, AStopAskedForBeforeTheClearingLeavesTheStoreUntouched) {
  UseFile({kH, QuoteFor("A"), QuoteFor("B")});
  view.stopAsked = true;  // a signal during the checks
  EXPECT_THROW(run.run(view.request(options)), EStoppedBeforeClearing);
  // The history is opened and closed around the stop, with no SetDelDtSup between them. That
  // missing call is what leaves the stored quotes in place.
  EXPECT_EQ(server.calls,
            (std::vector<std::string>{"SetHistorico started", "SetHistorico stopped"}));
  EXPECT_EQ(server.historyCalls.back(), (imq::testing::HistoryCall{"stopped", "quotes.txt", ""}));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Stopped);
  EXPECT_FALSE(run.result().cleared);
  EXPECT_TRUE(view.compStates.empty());  // the run never started
  EXPECT_EQ(view.periodText, "");
  EXPECT_FALSE(run.running());
}

TEST_F(ImportEngineTest, AStopAskedForAtAPumpIsAStopConfirmed) {
  UseFile(NumberedFile(50));
  hook = [this] {
    // The fixture pumps on each quote line, and the position counts the lines already done. At 9
    // the tenth line is in hand; it is finished before the stop takes effect, hence 10 inserted.
    if (view.progressPosition() == 9) view.stopAsked = true;
  };
  run.run(view.request(options));
  EXPECT_TRUE(run.stopRequested());
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Stopped);
  EXPECT_EQ(run.result().inserted, 10);  // the line in hand finished, no further one read
  EXPECT_EQ(view.status(), msg.Msg("Imp_Canc"));
}

// ---- A file that changes during the run ----------------------------------------------------

TEST_F(ImportEngineTest, AFileThatShrankDuringTheRunIsAFailureNotDone) {
  // 1500 lines are a header, 1498 quotes and a trailer, the figures the check reports in the
  // message below.
  UseFile(NumberedFile(1500));
  auto shorter = NumberedFile(1500);
  // Cutting to 1200 lines drops the old trailer and leaves the header and 1199 quotes. The rewrite
  // adds a new trailer, so the import reads 1201 lines.
  shorter.resize(1200);
  RewriteAfterTheClearing(shorter);
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    // The outer exception tells what the run left behind; its cause is what identifies a changed
    // file, so both are checked.
    EXPECT_THROW(RethrowCause(e), EFileChanged);
    EXPECT_EQ(std::string(e.what()),
              IncompleteText(
                  "O arquivo mudou depois de verificado: a verifica\xE7\xE3o contou 1500 linhas "
                  "(1498 cota\xE7\xF5"
                  "es), a importa\xE7\xE3o leu 1201 linhas (1199 cota\xE7\xF5"
                  "es).",
                  "02/01/2004"));
  }
  // The rewritten file is valid in itself and is read to its end, so without the comparison with
  // the check this run would look like a completed one.
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_TRUE(dialog.shown.empty());  // no "done"
  EXPECT_EQ(view.totImp, "untouched");
  EXPECT_FALSE(view.detailsEnabled);
  EXPECT_EQ(server.historyCalls.back().state, "failed");
}

TEST_F(ImportEngineTest, AFileThatGrewDuringTheRunIsAFailureNotDone) {
  UseFile(NumberedFile(20));
  auto longer = NumberedFile(20);
  longer.pop_back();
  for (int n = 0; n < 5; ++n) longer.push_back(QuoteFor("X"));
  RewriteAfterTheClearing(longer);
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_THROW(RethrowCause(e), EFileChanged);
  }
  EXPECT_EQ(run.result().linesRead, 20);  // it stopped at the first line the check never saw
  EXPECT_TRUE(dialog.shown.empty());
}

// The same lines and quotes, one price changed in place: only the bytes tell.
TEST_F(ImportEngineTest, AFileRewrittenWithTheSameSizeIsAFailureNotDone) {
  auto lines = NumberedFile(30);
  UseFile(lines);
  lines.pop_back();  // the rewrite adds the same trailer
  lines[10] = QuoteFor("T11", "02", "999");
  RewriteAfterTheClearing(lines);
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_THROW(RethrowCause(e), EFileChanged);
    EXPECT_EQ(std::string(e.what()),
              IncompleteText(
                  "O arquivo mudou depois de verificado: a importa\xE7\xE3o leu um conte\xFA"
                  "do diferente do que foi verificado.",
                  "02/01/2004"));
  }
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_TRUE(dialog.shown.empty());
  EXPECT_EQ(server.historyCalls.back().state, "failed");
}

TEST_F(ImportEngineTest, AFailureAfterTheLastSendClaimsNoPartialPeriod) {
  // Lets the import succeed and then fails at the dialog that announces it, the one step left
  // after the last send.
  struct FailingDialog : IMessageDialog {
    int show(std::string_view, TMsgDlgType, TMsgDlgButtons, int) override {
      throw EDatabaseError("the dialog could not be shown");
    }
    void showError(std::string_view) override {}
  } failing;
  IMessageDialog* previous = setMessageDialog(&failing);
  UseFile({kH, QuoteFor("A")});
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EDatabaseError& e) {
    // The text is the dialog's own, with no advice to import again: the period is whole, and
    // saying otherwise would mislead the user.
    EXPECT_EQ(std::string(e.what()), "the dialog could not be shown");
  }
  // The service holds a pointer to a local object, so the previous dialog goes back before the
  // function ends, and ahead of the ASSERT below, which returns at once when it fails.
  setMessageDialog(previous);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_EQ(server.historyCalls.back().state, "completed");  // closed before the dialog
}

// ---- The import history ---------------------------------------------------------------------

TEST_F(ImportEngineTest, TheHistoryRowOpensBeforeTheClearingAndClosesWithTheOutcome) {
  UseFile({kH, QuoteFor("A"), QuoteFor("B")});
  run.run(view.request(options));
  // Makes sure the entries indexed below exist; a plain EXPECT would go on and read past the end.
  ASSERT_GE(server.calls.size(), 3u);
  EXPECT_EQ(server.calls[0], "SetHistorico started");
  EXPECT_EQ(server.calls[1], "SetDelDtSup");
  EXPECT_EQ(server.calls.back(), "SetHistorico completed");
  EXPECT_EQ(server.historyCalls,
            (std::vector<imq::testing::HistoryCall>{{"started", "quotes.txt", ""},
                                                    {"completed", "quotes.txt", ""}}));
}

TEST_F(ImportEngineTest, AStoppedRunClosesItsHistoryAsStopped) {
  UseFile(NumberedFile(50));
  hook = [this] {
    // Here the stop is asked of the engine itself, from within a pump, and not through the view's
    // answer. The count is the same: 9 lines done plus the one in hand.
    if (view.progressPosition() == 9) run.stop();
  };
  run.run(view.request(options));
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Stopped);
  EXPECT_EQ(run.result().inserted, 10);
  EXPECT_EQ(server.historyCalls.back(), (imq::testing::HistoryCall{"stopped", "quotes.txt", ""}));
}

TEST_F(ImportEngineTest, AFailedRunClosesItsHistoryWithTheErrorShown) {
  // Makes the send fail: the fixture's AfterPost passes the server's answer to CheckResultServ,
  // which raises it in the middle of the import, after the clearing.
  server.setDadosEtlFailure = "constraint failed";
  UseFile(NumberedFile(5));
  EXPECT_THROW(run.run(view.request(options)), EImportIncomplete);
  // The history must hold the whole text the user sees, cause and consequence, and not just the
  // server's "constraint failed".
  EXPECT_EQ(server.historyCalls.back(),
            (imq::testing::HistoryCall{"failed", "quotes.txt", run.result().error}));
  EXPECT_EQ(run.result().error, IncompleteText("constraint failed", "02/01/2004"));
}

TEST_F(ImportEngineTest, AHistoryThatCannotBeWrittenHidesNoOutcome) {
  // The failure applies to each history call, the opening one included, and yet the run goes on to
  // import the lines. Only the failed closing turns a finished import into a failure.
  server.historyFailure = "no such table: history";
  UseFile(NumberedFile(5));
  // Every line went, but the server did not record the completion: its history does not say
  // completed, and neither does the run.
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_EQ(std::string(e.what()),
              "no such table: history "
              "A importa\xE7\xE3o n\xE3o terminou: o servidor recebeu todas as linhas do "
              "arquivo, mas n\xE3o registrou o fim da importa\xE7\xE3o, e o per\xEDodo a "
              "partir de 02/01/2004 consta como incompleto; importe o arquivo novamente.");
  }
  EXPECT_EQ(run.result().outcome, ImportResult::Outcome::Failed);
  EXPECT_EQ(server.historyCalls.size(), 2u);  // started, completed: nothing after the failure

  // The same engine runs again with the history still failing. Now the import has an error of its
  // own, and that one must be reported, not the history's.
  server.setDadosEtlFailure = "constraint failed";
  try {
    run.run(view.request(options));
    FAIL() << "the run completed";
  } catch (const EImportIncomplete& e) {
    EXPECT_EQ(std::string(e.what()), IncompleteText("constraint failed", "02/01/2004"));
  }
}

TEST_F(ImportEngineTest, TheHistoryGetsTheFileNameWithoutItsFolders) {
  // The folder has to be there before a file can be written into it.
  std::filesystem::create_directories(dir.path() / "sub");
  view.path = dir.write("sub/COTAHIST_A2004.TXT", imq::testing::QuotesFileText({kH, kQ}));
  run.run(view.request(options));
  EXPECT_EQ(server.historyCalls.front().fileName, "COTAHIST_A2004.TXT");
}

// ---- The pump by time ----------------------------------------------------------------------

// A clock that moves 100 us at every reading.
std::chrono::steady_clock::time_point gFakeNow{};
// The time lives in a global and is not set back between tests, so a test may rely on the
// difference between readings but not on their values.
std::chrono::steady_clock::time_point FakeClock() {
  gFakeNow += std::chrono::microseconds(100);
  return gFakeNow;
}

TEST_F(ImportEngineTest, StopFromATimedPumpStopsAtTheNextLineAndSendsExactlyTheLinesRead) {
  // 3000 lines hold 2998 quotes, far more than the run should get through before the stop.
  UseFile(NumberedFile(3000));
  ImportEngine timed{view, view, msg, server};
  // At 100 us a reading, an interval of 1 ms passes after ten readings, whatever the speed of the
  // machine.
  const ImportOptions timedOptions{.pumpInterval = std::chrono::milliseconds(1),
                                   .clock = &FakeClock};
  // The fixture's recording posting, bound to this engine's record set.
  timed.recordSets().cdsImportacao.AfterPost = [this, &timed](dataset::TClientDataSet& ds) {
    // Nothing is recorded while boSet is off, or when the change log is empty. Unlike the
    // fixture's version, this posting passes nothing to the server.
    if (!timed.boSet() || ds.ChangeCount() == 0) return;
    const auto packet = dataset::parseChangePacket(ds.Delta().packetJson());
    Send send{{}, {}, view.progressPosition()};
    for (const auto& change : packet.changes)
      send.tickers.push_back(std::get<std::string>(change.newValues.at(0)));
    sends.push_back(std::move(send));
    // Empties the change log, so the next send holds only later lines; without it the earlier
    // tickers would be recorded again.
    ds.MergeChangeLog();
  };
  std::vector<int> pumpedAt;  // quote lines done when each pump came
  int stoppedAt = -1;
  hook = [&] {
    pumpedAt.push_back(view.progressPosition());
    // Compared with the exact count so that the position is taken, and the stop asked for, just
    // once.
    if (pumpedAt.size() == 4) {  // the fourth pump: Stop confirmed
      stoppedAt = view.progressPosition();
      timed.stop();
    }
  };
  timed.run(view.request(timedOptions));

  // Rules out the -1 set above: without a fourth pump the figures derived from stoppedAt would
  // mean nothing.
  ASSERT_GE(stoppedAt, 1);
  EXPECT_EQ(pumpedAt.front(), 0);   // the first quote line pumps
  EXPECT_LT(pumpedAt.size(), 10u);  // far fewer pumps than lines
  EXPECT_EQ(timed.result().outcome, ImportResult::Outcome::Stopped);
  // The line in hand was finished, no further line read, and every line read was sent.
  const int quoteLinesRead = stoppedAt + 1;
  EXPECT_EQ(timed.result().inserted, quoteLinesRead);
  EXPECT_EQ(timed.result().linesRead, quoteLinesRead + 1);  // and the header
  std::vector<std::string> sent;
  // The sends are joined in order, so a line lost, repeated or moved between two batches shows up
  // in the comparison.
  for (const auto& s : sends) sent.insert(sent.end(), s.tickers.begin(), s.tickers.end());
  std::vector<std::string> expected;
  for (int n = 2; n <= quoteLinesRead + 1; ++n) expected.push_back("T" + std::to_string(n));
  EXPECT_EQ(sent, expected);
}

TEST_F(ImportEngineTest, TimedPumpsComeAboutOnceAnIntervalAndAtEveryBatchBoundary) {
  UseFile(NumberedFile(3000));
  ImportEngine timed{view, view, msg, server};
  const ImportOptions timedOptions{.pumpInterval = std::chrono::milliseconds(1),
                                   .clock = &FakeClock};
  timed.run(view.request(timedOptions));
  // The clock moves 100 us a reading, read every 16 quote lines: a pump every 160 lines or
  // so, plus the two boundaries (which restart the interval).
  EXPECT_GT(view.pumps, 2998 / 200);
  // In whole numbers the bounds are 14 and 23, so 15 to 22 pumps pass. The expected figure is 2998
  // / 160, about 18, plus the two boundaries; the margin allows for intervals restarted part of
  // the way.
  EXPECT_LT(view.pumps, 2998 / 150 + 4);
  EXPECT_EQ(timed.result().outcome, ImportResult::Outcome::Completed);
}

// ---- Two front ends, one engine ---------------------------------------------------------------

// A console front end: no widgets; it prints what it is told and answers from its option.
class ConsoleView final : public IImportObserver, public IImportDialogs {
 public:
  // Status and progress are only stored as they come. The line that joins them is printed when
  // running(false) arrives, so it shows the last values given before that call.
  void status(const std::string& text) override { status_ = text; }
  void progress(int position, int max) override { position_ = position, max_ = max; }
  void period(const std::string&) override {}
  void results(std::int32_t inserted, std::int32_t grouped) override {
    out << "inserted " << inserted << "\n"
        << "grouped " << grouped << "\n";
  }
  void running(bool running) override {
    if (!running) out << status_ << " " << position_ << "/" << max_ << "\n";
  }
  void pump() override {}
  void refresh() override {}
  void pathRefused() override {}
  // The questions are answered No, so a run through this view gets past them only if they do not
  // arise or the options settle them.
  bool importWithoutTrailer() override { return false; }
  bool replaceLaterQuotes(const std::string&, const std::string&) override { return false; }
  bool stopRequested() override { return false; }
  void importDone() override {}

  std::ostringstream out;

 private:
  std::string status_;
  int max_ = 0, position_ = 0;
};

TEST(TwoFrontEnds, DriveTheSameEngineToTheSameSends) {
  imq::testing::TempDir dir;
  std::vector<std::string> lines{kH};
  for (int n = 0; n < 2500; ++n) {
    Quote q;
    // Tickers repeat within and across the two days: K5 comes at n = 5 and 705 on day 02, then at
    // 1405 and 2105 on day 05. The average, 100 + n, differs on each line, so mixed-up lines would
    // show in the packets.
    q.ticker = "K" + std::to_string(n % 700);
    q.day = n < 1200 ? "02" : "05";
    q.average = std::to_string(100 + n);
    lines.push_back(q.line());
  }
  const std::string path = dir.write("quotes.txt", imq::testing::QuotesFileText(lines));
  const TMessages msg = imq::testing::ScreenMessages();
  auto emptyPacket = [] {
    QuoteRecordSets empty;
    // A data set that was created but holds no rows still gives a packet with its fields, which is
    // what each fake server hands out as its open packet.
    empty.cdsImportacao.CreateDataSet();
    return empty.cdsImportacao.Data();
  };

  imq::testing::FakeImportView screen;
  screen.path = path;
  imq::testing::FakeRdmImpBovespa screenServer;
  screenServer.getOpenPacket = emptyPacket();
  ImportEngine screenEngine{screen, screen, msg, screenServer};

  ConsoleView console;
  // Each engine has a server of its own; with a shared one the two call lists could not be told
  // apart and compared.
  imq::testing::FakeRdmImpBovespa consoleServer;
  consoleServer.getOpenPacket = emptyPacket();
  ImportEngine consoleEngine{console, console, msg, consoleServer};

  struct AnswerOk : IMessageDialog {
    int show(std::string_view, TMsgDlgType, TMsgDlgButtons, int) override { return mrOk; }
    void showError(std::string_view) override {}
  } ok;
  // The dialog service is shared by the whole process, so one replacement serves both engines. It
  // is put back before the checks, as AnswerOk is a local object.
  IMessageDialog* previous = setMessageDialog(&ok);
  screenEngine.run(screen.request());
  // The request is built by hand from the same path, with default options, so the two runs differ
  // only in their front end.
  consoleEngine.run({.displayPath = path, .fileSystemPath = path, .options = {}});
  setMessageDialog(previous);

  const ImportResult& a = screenEngine.result();
  const ImportResult& b = consoleEngine.result();
  EXPECT_EQ(a.outcome, ImportResult::Outcome::Completed);
  // The first engine is checked against a fixed outcome and the second against the first, so two
  // runs that failed alike would not pass.
  EXPECT_EQ(b.outcome, a.outcome);
  EXPECT_EQ(b.inserted, a.inserted);
  EXPECT_EQ(b.grouped, a.grouped);
  EXPECT_EQ(b.firstDate, "02/01/2004");
  EXPECT_EQ(b.lastDate, "05/01/2004");
  EXPECT_EQ(b.lastDate, a.lastDate);
  EXPECT_EQ(consoleServer.calls, screenServer.calls);
  // The 2500 quotes go out in three change packets. Both sizes are asserted before the loop, which
  // indexes the two lists side by side.
  ASSERT_EQ(consoleServer.changePackets.size(), 3u);
  ASSERT_EQ(screenServer.changePackets.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(consoleServer.changePackets[i].packetJson(),
              screenServer.changePackets[i].packetJson());
  // This is the line printed by running(false): the closing status, then the position and the
  // maximum, both at 2500.
  EXPECT_NE(console.out.str().find("Importa\xE7\xE3o concluida. 2500/2500"), std::string::npos)
      << console.out.str();
  EXPECT_EQ(screen.totImp, std::to_string(a.inserted));
}

}  // namespace
}  // namespace imq::engine
