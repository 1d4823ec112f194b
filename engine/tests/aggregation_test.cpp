/*
 * Feeds built quote lines to AggregateQuoteLine and reads the outcome back through the field
 * components and the run counters. The Aggregation fixture holds one pair of record sets and one
 * RunState, which successive lines of a test share, so a test can follow a key from its first line
 * to its last. Two parameterized suites cover the labels derived from a month and the pieces that
 * fail to convert.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/aggregation.h"
#include "engine/quoterecordsets.h"
#include "quotes/conversions.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::engine {
namespace {

using imq::testing::Quote;

class Aggregation : public ::testing::Test {
 protected:
  // Constructing QuoteRecordSets only declares the fields, so both record sets must be created
  // before the first line is aggregated.
  void SetUp() override {
    sets.cdsImportacao.CreateDataSet();
    sets.cdsMedia.CreateDataSet();
  }

  void Aggregate(const Quote& q) {
    const std::string line = q.line();
    AggregateQuoteLine(line, sets, run);
  }

  // The values must follow the order of kQuoteKeyFields: ticker, day, month, year. A hit also
  // makes the found row current, which is why tests call this before reading the field components.
  bool FindImportacao(std::string_view ticker, std::string_view day, std::string_view month,
                      std::string_view year) {
    return sets.cdsImportacao.Locate(kQuoteKeyFields, {ticker, day, month, year},
                                     {.caseInsensitive = true});
  }
  bool FindMedia(std::string_view ticker, std::string_view day, std::string_view month,
                 std::string_view year) {
    return sets.cdsMedia.Locate(kQuoteKeyFields, {ticker, day, month, year},
                                {.caseInsensitive = true});
  }

  QuoteRecordSets sets;
  RunState run;
};

// The date is left at Quote's defaults, which the lookups in these tests show to be day 02, month
// 01, year 2004. Lines built with the same ticker therefore fall on the same key unless a test
// changes the date.
Quote Line(std::string ticker, std::string average, std::string last) {
  Quote q;
  q.ticker = std::move(ticker);
  q.average = std::move(average);
  q.last = std::move(last);
  return q;
}

// The averages 100, 110 and 120 give running totals of 100, 210 and 330, hence means of 100, 105
// and 110. The last price is not averaged: the newest line's value replaces the one before.
TEST_F(Aggregation, ThreeLinesOfOneKeyKeepARunningMean) {
  Quote first = Line("ABCD4", "100", "101");
  first.shortName = "FIRST NAME";
  Quote second = Line("ABCD4", "110", "111");
  second.shortName = "SECOND NAME";
  Quote third = Line("ABCD4", "120", "121");
  third.shortName = "THIRD NAME";

  Aggregate(first);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 100.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 101.0);
  Aggregate(second);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 105.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 111.0);
  Aggregate(third);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 110.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 121.0);
  // The first line of a key names the row, and the name keeps its padding: ten characters and two
  // blanks.
  EXPECT_EQ(sets.cdsImportacaoNMEMIPAPEL->AsString(), "FIRST NAME  ");
  // The literal is split after the escape because B is a hexadecimal digit and would otherwise be
  // read as part of it.
  EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
            "1\xB0"
            "Bim");
  EXPECT_EQ(sets.cdsImportacaoTRETLBOV->AsString(),
            "1\xB0"
            "Tri");
  EXPECT_EQ(sets.cdsImportacaoSEETLBOV->AsString(),
            "1\xB0"
            "Sem");

  EXPECT_EQ(sets.cdsMediaNRREG->AsInteger(), 3);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRTOTAL->AsFloat(), 330.0);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRMEDIA->AsFloat(), 110.0);
  // The line that creates the row counts as inserted, and the two that join it count as grouped.
  EXPECT_EQ(run.inserted, 1);
  EXPECT_EQ(run.grouped, 2);

  ASSERT_TRUE(FindMedia("ABCD4", "02", "01", "2004"));
  EXPECT_EQ(sets.cdsMedia.RecordCount(), 1);
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 1);
}

TEST_F(Aggregation, NewRowsGetEveryField) {
  // The blanks before the ticker and the tab after it are dropped from the stored key, while the
  // short name below keeps its trailing blanks.
  Quote q = Line("  WXYZ3\t", "0000000000125", "0000000000250");
  q.year = "2003";
  q.month = "11";
  q.day = "28";
  q.shortName = "WXYZ";
  Aggregate(q);
  ASSERT_TRUE(FindImportacao("WXYZ3", "28", "11", "2003"));
  EXPECT_EQ(sets.cdsImportacaoCDNEGOPAPEL->AsString(), "WXYZ3");
  EXPECT_EQ(sets.cdsImportacaoNMEMIPAPEL->AsString(), "WXYZ        ");
  EXPECT_EQ(sets.cdsImportacaoANETLBOV->AsString(), "2003");
  EXPECT_EQ(sets.cdsImportacaoMEETLBOV->AsString(), "11");
  EXPECT_EQ(sets.cdsImportacaoDIETLBOV->AsString(), "28");
  // Month 11 falls in the sixth pair of months, the fourth quarter and the second half of the
  // year.
  EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
            "6\xB0"
            "Bim");
  EXPECT_EQ(sets.cdsImportacaoTRETLBOV->AsString(),
            "4\xB0"
            "Tri");
  EXPECT_EQ(sets.cdsImportacaoSEETLBOV->AsString(),
            "2\xB0"
            "Sem");
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 125.0);  // unscaled
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 250.0);
  ASSERT_TRUE(FindMedia("WXYZ3", "28", "11", "2003"));
  EXPECT_EQ(sets.cdsMediaCDNEGOPAPEL->AsString(), "WXYZ3");
  EXPECT_EQ(sets.cdsMediaANETLBOV->AsString(), "2003");
  EXPECT_EQ(sets.cdsMediaMEETLBOV->AsString(), "11");
  EXPECT_EQ(sets.cdsMediaDIETLBOV->AsString(), "28");
  EXPECT_EQ(sets.cdsMediaNRREG->AsInteger(), 1);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRTOTAL->AsFloat(), 125.0);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRMEDIA->AsFloat(), 125.0);
}

// A line with blank prices still counts as a record, so the mean becomes (100 + 0) / 2 = 50. The
// last price becomes 0 rather than staying at 101.
TEST_F(Aggregation, BlankAverageCountsAsZero) {
  Aggregate(Line("ABCD4", "100", "101"));
  Quote blank = Line("ABCD4", "", "");
  blank.rawPrices = true;  // both price pieces all blanks
  Aggregate(blank);
  EXPECT_EQ(sets.cdsMediaNRREG->AsInteger(), 2);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRTOTAL->AsFloat(), 100.0);
  EXPECT_DOUBLE_EQ(sets.cdsMediaVRMEDIA->AsFloat(), 50.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 50.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 0.0);
}

// Both spellings meet in one row, whose mean is (100 + 200) / 2 = 150. Later lines do not rewrite
// the stored ticker.
TEST_F(Aggregation, TickerCaseIsIgnoredAndTheFirstSpellingKept) {
  Aggregate(Line("abcd4", "100", "101"));
  Aggregate(Line("ABCD4", "200", "201"));
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 1);
  EXPECT_EQ(run.inserted, 1);
  EXPECT_EQ(run.grouped, 1);
  ASSERT_TRUE(FindImportacao("ABCD4", "02", "01", "2004"));
  EXPECT_EQ(sets.cdsImportacaoCDNEGOPAPEL->AsString(), "abcd4");
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 150.0);
  ASSERT_TRUE(FindMedia("abcd4", "02", "01", "2004"));
  EXPECT_EQ(sets.cdsMediaCDNEGOPAPEL->AsString(), "abcd4");
}

// Key parts are compared as text, so a day of "2" does not find the row stored under "02". Callers
// must pass the pieces with their leading zeros.
TEST_F(Aggregation, DaysAreKeyTextsNotNumbers) {
  Aggregate(Line("ABCD4", "100", "101"));
  EXPECT_TRUE(FindImportacao("abcd4", "02", "01", "2004"));
  EXPECT_FALSE(FindImportacao("abcd4", "2", "01", "2004"));
  EXPECT_FALSE(FindMedia("ABCD4", "2", "1", "2004"));
}

TEST_F(Aggregation, LatestDateMovesOnlyForward) {
  Quote a = Line("A", "1", "1"), b = Line("B", "1", "1"), c = Line("C", "1", "1");
  a.year = "2004", a.month = "01", a.day = "05";
  b.year = "2003", b.month = "12", b.day = "30";
  // The copy overwrites the ticker as well, so it is set again below; otherwise this line would
  // group with the first one and only two rows would be inserted.
  c = a;
  c.ticker = "C";
  Aggregate(a);
  Aggregate(b);
  Aggregate(c);
  EXPECT_EQ(run.latestYear, "2004");
  EXPECT_EQ(run.latestMonth, "01");
  EXPECT_EQ(run.latestDay, "05");
  EXPECT_EQ(run.inserted, 3);  // the earlier line is aggregated like any other
}

TEST_F(Aggregation, LatestDateStartsAtZeros) {
  EXPECT_EQ(run.latestYear, "0000");
  EXPECT_EQ(run.latestMonth, "00");
  EXPECT_EQ(run.latestDay, "00");
  EXPECT_EQ(run.inserted, 0);
  EXPECT_EQ(run.grouped, 0);
}

// Only cdsImportacao knows the key here, as cdsMedia is still empty. The mean therefore starts
// from the file's own lines: 300 replaces the stored 1.0 instead of being averaged with it.
// Neither counter moves, since the row is not new and no earlier line of the run had this key.
TEST_F(Aggregation, ServerRowsAreEditedNotInserted) {
  // cdsImportacao opened from a packet that already holds the key.
  sets.cdsImportacao.Insert();
  sets.cdsImportacaoCDNEGOPAPEL->SetAsString("ABCD4");
  sets.cdsImportacaoNMEMIPAPEL->SetAsString("FROM SERVER");
  sets.cdsImportacaoANETLBOV->SetAsString("2004");
  sets.cdsImportacaoMEETLBOV->SetAsString("01");
  sets.cdsImportacaoDIETLBOV->SetAsString("02");
  // A value no month would produce, so the check below shows that the labels of an existing row
  // are left alone.
  sets.cdsImportacaoBIETLBOV->SetAsString("x");
  sets.cdsImportacaoVRMEDPAPEL->SetAsFloat(1.0);
  sets.cdsImportacao.Post();
  const OleVariant packet = sets.cdsImportacao.Data();
  sets.cdsImportacao.Close();
  sets.cdsImportacao.SetData(packet);

  Aggregate(Line("abcd4", "300", "301"));
  EXPECT_EQ(run.inserted, 0);
  EXPECT_EQ(run.grouped, 0);
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 1);
  EXPECT_EQ(sets.cdsImportacaoCDNEGOPAPEL->AsString(), "ABCD4");
  EXPECT_EQ(sets.cdsImportacaoNMEMIPAPEL->AsString(), "FROM SERVER");
  EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(), "x");
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), 300.0);
  EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRULTPAPEL->AsFloat(), 301.0);
}

struct LabelCase {
  int month;
  const char *bimester, *trimester, *semester;
};

class Labels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(Labels, FollowTheMonth) {
  const auto labels = LabelsOfMonth(GetParam().month);
  EXPECT_EQ(labels.bimester.view(), std::string(GetParam().bimester) +
                                        "\xB0"
                                        "Bim");
  EXPECT_EQ(labels.trimester.view(), std::string(GetParam().trimester) +
                                         "\xB0"
                                         "Tri");
  EXPECT_EQ(labels.semester.view(), std::string(GetParam().semester) +
                                        "\xB0"
                                        "Sem");
}

// The expected digits follow (month - 1) / n + 1 in integer division, with n of 2, 3 and 6. Month
// 7 gives 4, 3 and 2. The values outside the calendar are pinned as well: 0 gives 1 for all three
// because the division truncates toward zero, and 13 gives 7, 5 and 3.
INSTANTIATE_TEST_SUITE_P(
    Months, Labels,
    ::testing::Values(LabelCase{0, "1", "1", "1"}, LabelCase{1, "1", "1", "1"},
                      LabelCase{2, "1", "1", "1"}, LabelCase{3, "2", "1", "1"},
                      LabelCase{4, "2", "2", "1"}, LabelCase{5, "3", "2", "1"},
                      LabelCase{6, "3", "2", "1"}, LabelCase{7, "4", "3", "2"},
                      LabelCase{8, "4", "3", "2"}, LabelCase{9, "5", "3", "2"},
                      LabelCase{10, "5", "4", "2"}, LabelCase{11, "6", "4", "2"},
                      LabelCase{12, "6", "4", "2"}, LabelCase{13, "7", "5", "3"}),
    [](const auto& info) { return "Month" + std::to_string(info.param.month); });

// A month of two digits is accepted even when no such month exists, and its row is stored under
// that text. Giving the lines different tickers keeps the rows easy to tell apart.
TEST_F(Aggregation, MonthPieceGivesTheLabelsOfTheRow) {
  for (const char* month : {"00", "13"}) {
    Quote q = Line(std::string("M") + month, "1", "1");
    q.month = month;
    Aggregate(q);
  }
  ASSERT_TRUE(FindImportacao("M00", "02", "00", "2004"));
  EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
            "1\xB0"
            "Bim");
  ASSERT_TRUE(FindImportacao("M13", "02", "13", "2004"));
  EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
            "7\xB0"
            "Bim");
  EXPECT_EQ(sets.cdsImportacaoTRETLBOV->AsString(),
            "5\xB0"
            "Tri");
  EXPECT_EQ(sets.cdsImportacaoSEETLBOV->AsString(),
            "3\xB0"
            "Sem");
}

// The error must report the piece's name and its raw text, blanks included. latestMoves tells
// whether the run's latest date had already advanced when the conversion failed.
struct BadCase {
  const char* name;
  Quote quote;
  const char* piece;
  const char* text;
  bool latestMoves;
};

// The year 2005 differs from the initial "0000", so a moved latest date is visible.
Quote Bad(const char* month, const char* average, const char* last) {
  Quote q;
  q.year = "2005";
  q.month = month;
  q.average = average;
  q.last = last;
  q.rawPrices = true;
  return q;
}

class BadPieces : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadPieces, RaiseAndWriteNothing) {
  // This suite does not derive from the Aggregation fixture, so it sets up its own record sets and
  // run state.
  QuoteRecordSets sets;
  sets.cdsImportacao.CreateDataSet();
  sets.cdsMedia.CreateDataSet();
  RunState run;
  const std::string line = GetParam().quote.line();
  try {
    AggregateQuoteLine(line, sets, run);
    FAIL() << "the line aggregated";
  } catch (const quotes::EPieceConvertError& e) {
    EXPECT_EQ(e.piece(), GetParam().piece);
    EXPECT_EQ(e.text(), GetParam().text);
    EXPECT_EQ(e.lineNumber(), 0);  // the run adds it
  }
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 0);
  EXPECT_EQ(sets.cdsMedia.RecordCount(), 0);
  // A row count of zero alone would not rule out a row left open for insert, so the state is
  // checked too.
  EXPECT_EQ(sets.cdsImportacao.State(), dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(sets.cdsMedia.State(), dataset::TDataSetState::dsBrowse);
  EXPECT_EQ(run.inserted, 0);
  EXPECT_EQ(run.grouped, 0);
  // A bad month fails before the latest date is updated, a bad price only after it. The date can
  // thus advance on a line that leaves no row behind.
  EXPECT_EQ(run.latestYear, GetParam().latestMoves ? "2005" : "0000");
}

// An entirely blank price counts as zero, but blanks in front of digits are an error. The month is
// stricter: a blank one is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadPieces,
    ::testing::Values(
        BadCase{"MonthWithLetter", Bad("0A", "0000000000100", "0000000000100"), "mês", "0A", false},
        BadCase{"MonthBlank", Bad("  ", "0000000000100", "0000000000100"), "mês", "  ", false},
        BadCase{"MonthTrailingBlank", Bad("1 ", "0000000000100", "0000000000100"), "mês", "1 ",
                false},
        BadCase{"AverageWithComma", Bad("01", "00000000001,5", "0000000000100"), "preço médio",
                "00000000001,5", true},
        BadCase{"LastWithLetter", Bad("01", "0000000000100", "000000000010X"),
                "preço do último negócio", "000000000010X", true},
        BadCase{"AverageLeadingBlanks", Bad("01", "          100", "0000000000100"), "preço médio",
                "          100", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imq::engine
