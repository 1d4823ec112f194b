#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/core/errors.h"
#include "quotes/filechecks.h"
#include "quotes/tests/fakeserver.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::quotes {
namespace {

using imq::testing::Crlf;
using imq::testing::HeaderLineText;
using imq::testing::Quote;
using imq::testing::TrailerLineText;

const TMessages kMsg = imq::testing::ScreenMessages();

std::string QuoteOn(const std::string& year, const std::string& month, const std::string& day) {
  Quote q;
  q.year = year;
  q.month = month;
  q.day = day;
  return q.line();
}

// ---- Vd_Arquivo --------------------------------------------------------------------------

enum class PathKind { Blank, Blanks, Folder, Missing, ExistingWithTrailingBlank, Existing };

struct PathCase {
  const char* name;
  PathKind kind;
  const char* key;  // null: the check passes
};

class PathCheck : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathCheck, ReportsAndMovesTheFocus) {
  imq::testing::TempDir dir;
  const std::string file = dir.write("quotes.txt", Crlf({HeaderLineText()}));
  std::string path;
  switch (GetParam().kind) {
    case PathKind::Blank:
      path = "";
      break;
    case PathKind::Blanks:
      path = "   ";
      break;
    case PathKind::Folder:
      path = dir.path().string();
      break;
    case PathKind::Missing:
      path = (dir.path() / "none.txt").string();
      break;
    case PathKind::ExistingWithTrailingBlank:
      path = file + " ";
      break;
    case PathKind::Existing:
      path = file;
      break;
  }
  int focus = 0;
  auto check = [&] { Vd_Arquivo(path, kMsg, [&] { ++focus; }); };
  if (!GetParam().key) {
    EXPECT_NO_THROW(check());
    EXPECT_EQ(focus, 0);
    return;
  }
  try {
    check();
    FAIL() << "the check passed";
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), kMsg.Msg(GetParam().key));
  }
  EXPECT_EQ(focus, 1);
}

INSTANTIATE_TEST_SUITE_P(Paths, PathCheck,
                         ::testing::Values(PathCase{"Empty", PathKind::Blank, "Arq_Inf"},
                                           PathCase{"Blanks", PathKind::Blanks, "Arq_Inf"},
                                           PathCase{"Folder", PathKind::Folder, "Arq_Err"},
                                           PathCase{"Missing", PathKind::Missing, "Arq_Err"},
                                           PathCase{"Untrimmed",
                                                    PathKind::ExistingWithTrailingBlank, "Arq_Err"},
                                           PathCase{"Existing", PathKind::Existing, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PathCheck, BlankPathAsksForTheInfRowInAnyCase) {
  try {
    Vd_Arquivo("", kMsg, nullptr);
    FAIL();
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), "Caminho do arquivo deve ser informado.");
  }
}

// ---- ClearETL ----------------------------------------------------------------------------

struct ScanCase {
  const char* name;
  std::vector<std::string> lines;
  int count;
  std::optional<imq::testing::DelDtSupCall> call;  // none: "Arq_Inv" and no server call
  std::string caption;
};

class PeriodScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(PeriodScan, FindsTheEarliestDateAndCounts) {
  const auto& c = GetParam();
  imq::testing::TempDir dir;
  const std::string path = dir.write("q.txt", Crlf(c.lines));
  imq::testing::FakeRdmImpBovespa server;
  std::int32_t inNumReg = -5;
  std::string caption = "before";
  auto scan = [&] {
    ClearETL(path, kMsg, server, inNumReg, [&](const std::string& t) { caption = t; });
  };
  if (c.call) {
    ASSERT_NO_THROW(scan());
    ASSERT_EQ(server.delDtSupCalls.size(), 1u);
    EXPECT_EQ(server.delDtSupCalls[0], *c.call);
    EXPECT_EQ(caption, c.caption);
  } else {
    try {
      scan();
      FAIL() << "the scan passed";
    } catch (const EMensErro& e) {
      EXPECT_EQ(std::string(e.what()), kMsg.Msg("Arq_Inv"));
    }
    EXPECT_TRUE(server.delDtSupCalls.empty());
    EXPECT_EQ(caption, "before");
  }
  EXPECT_EQ(inNumReg, c.count);
}

using Call = imq::testing::DelDtSupCall;
using L = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Files, PeriodScan,
    ::testing::Values(
        ScanCase{"EmptyFile", {}, 0, std::nullopt, ""},
        ScanCase{"HeaderOnly", {HeaderLineText()}, 0, std::nullopt, ""},
        ScanCase{"ThreeDates",
                 L{HeaderLineText(), QuoteOn("2004", "01", "05"), QuoteOn("2003", "12", "30"),
                   QuoteOn("2004", "01", "02"), TrailerLineText()},
                 3, Call{"12", "2003", "30"}, "30/12/2003 a "},
        ScanCase{"OtherTypesNotCounted",
                 L{"", "99x", " 01", "0", HeaderLineText(), QuoteOn("2004", "02", "10"), "02",
                   QuoteOn("2004", "02", "10")},
                 2, Call{"02", "2004", "10"}, "10/02/2004 a "},
        ScanCase{"StartValuesOnly", L{QuoteOn("9999", "99", "99")}, 1, std::nullopt, ""},
        ScanCase{"YearStillStartValue", L{QuoteOn("9999", "12", "31")}, 1, std::nullopt, ""},
        ScanCase{"MonthStillStartValue", L{QuoteOn("2004", "99", "01")}, 1, std::nullopt, ""},
        ScanCase{"DayStillStartValue", L{QuoteOn("2004", "01", "99")}, 1, std::nullopt, ""},
        ScanCase{"StartValueOverridden",
                 L{QuoteOn("9999", "99", "99"), QuoteOn("2004", "01", "02")}, 2,
                 Call{"01", "2004", "02"}, "02/01/2004 a "},
        ScanCase{"YearStartingWithBlank",
                 L{QuoteOn("2003", "01", "02"), QuoteOn(" 999", "12", "31")}, 2,
                 Call{"12", " 999", "31"}, "31/12/ 999 a "},
        ScanCase{"EqualDateKeepsTheFirst",
                 L{QuoteOn("2004", "01", "02"), QuoteOn("2004", "01", "02")}, 2,
                 Call{"01", "2004", "02"}, "02/01/2004 a "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PeriodScan, CaptionTakesWhatTheServerHandsBack) {
  imq::testing::TempDir dir;
  const std::string path = dir.write("q.txt", Crlf({QuoteOn("2004", "01", "05")}));
  imq::testing::FakeRdmImpBovespa server;
  server.handBack = Call{"03", "2001", "07"};
  std::int32_t inNumReg = 0;
  std::string caption;
  ClearETL(path, kMsg, server, inNumReg, [&](const std::string& t) { caption = t; });
  EXPECT_EQ(caption, "07/03/2001 a ");
}

TEST(PeriodScan, ServerFailurePassesOnAndLeavesTheCaption) {
  imq::testing::TempDir dir;
  const std::string path =
      dir.write("q.txt", Crlf({QuoteOn("2004", "01", "05"), QuoteOn("2004", "01", "06")}));
  imq::testing::FakeRdmImpBovespa server;
  server.delDtSupFailure = "database is locked";
  std::int32_t inNumReg = 0;
  std::string caption = "before";
  try {
    ClearETL(path, kMsg, server, inNumReg, [&](const std::string& t) { caption = t; });
    FAIL();
  } catch (const EServerResult& e) {
    EXPECT_EQ(std::string(e.what()), "database is locked");
  }
  EXPECT_EQ(inNumReg, 2);
  EXPECT_EQ(caption, "before");
}

TEST(PeriodScan, MissingFileKeepsTheCountAndCallsNoServer) {
  imq::testing::TempDir dir;
  imq::testing::FakeRdmImpBovespa server;
  std::int32_t inNumReg = 77;
  EXPECT_THROW(ClearETL((dir.path() / "gone.txt").string(), kMsg, server, inNumReg, nullptr),
               EInOutError);
  EXPECT_EQ(inNumReg, 77);
  EXPECT_TRUE(server.delDtSupCalls.empty());
}

// ---- Vd_Header ---------------------------------------------------------------------------

struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  bool passes;
};

class HeaderCheck : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCheck, NeedsEveryHeaderToCarryTheMarker) {
  imq::testing::TempDir dir;
  const std::string path = dir.write("q.txt", Crlf(GetParam().lines));
  int focus = 0;
  auto check = [&] { Vd_Header(path, kMsg, [&] { ++focus; }); };
  if (GetParam().passes) {
    EXPECT_NO_THROW(check());
    EXPECT_EQ(focus, 0);
  } else {
    try {
      check();
      FAIL() << "the check passed";
    } catch (const EMensErro& e) {
      EXPECT_EQ(std::string(e.what()), kMsg.Msg("Arq_Inv"));
    }
    EXPECT_EQ(focus, 1);
  }
}

const std::string kQuote = QuoteOn("2004", "01", "02");

INSTANTIATE_TEST_SUITE_P(
    Files, HeaderCheck,
    ::testing::Values(
        HeaderCase{"HeaderFirst", L{HeaderLineText(), kQuote, TrailerLineText()}, true},
        HeaderCase{"HeaderInTheMiddle", L{kQuote, HeaderLineText(), kQuote}, true},
        HeaderCase{"HeaderLast", L{kQuote, kQuote, HeaderLineText()}, true},
        HeaderCase{"MarkerFollowedByText", L{"00COTAHIST.2003BOVESPA", kQuote}, true},
        HeaderCase{"MarkerAlone", L{"00COTAHIST"}, true},
        HeaderCase{"TwoGoodHeaders", L{HeaderLineText(), kQuote, HeaderLineText()}, true},
        HeaderCase{"EmptyFile", L{}, false},
        HeaderCase{"QuotesWithoutHeader", L{kQuote, kQuote, TrailerLineText()}, false},
        HeaderCase{"SecondHeaderWithOtherMarker",
                   L{HeaderLineText(), kQuote, HeaderLineText("COTAHOJE")}, false},
        HeaderCase{"ShortMarker", L{"00COTAHIS", kQuote}, false},
        HeaderCase{"LowerCaseMarker", L{"00cotahist", kQuote}, false},
        HeaderCase{"TypeAlone", L{"00", kQuote}, false},
        HeaderCase{"LeadingBlankIsNoHeader", L{" 00COTAHIST", kQuote}, false},
        HeaderCase{"BlankMarker", L{"00        COTAHIST", kQuote}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderCheck, MissingFileMovesTheFocus) {
  imq::testing::TempDir dir;
  int focus = 0;
  EXPECT_THROW(Vd_Header((dir.path() / "gone.txt").string(), kMsg, [&] { ++focus; }), EInOutError);
  EXPECT_EQ(focus, 1);
}

TEST(HeaderCheck, TheSampleFilePasses) {
  EXPECT_NO_THROW(Vd_Header(IMQ_SAMPLE_FILE, kMsg, nullptr));
}

}  // namespace
}  // namespace imq::quotes
