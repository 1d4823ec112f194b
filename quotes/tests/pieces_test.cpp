#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quotes/pieces.h"
#include "quotes/quotelines.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::quotes {
namespace {

// Characters 1..n of a line whose character k is the k-th of a repeating alphabet, so every
// piece is recognisable by position.
std::string Numbered(std::size_t n) {
  std::string s;
  for (std::size_t k = 1; k <= n; ++k) s += static_cast<char>('A' + (k - 1) % 26);
  return s;
}

std::string Chars(const std::string& line, std::size_t from, std::size_t to) {
  if (from > line.size()) return {};
  return line.substr(from - 1, std::min(to, line.size()) - from + 1);
}

struct PieceCase {
  const char* name;
  std::string line;
  std::string type, year, month, day, ticker, shortName, average, last;
};

class QuotePieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(QuotePieces, AreCutAsFarAsTheLineReaches) {
  const auto& c = GetParam();
  const QuoteLine q(c.line);
  EXPECT_EQ(q.recordType(), c.type);
  EXPECT_EQ(q.year(), c.year);
  EXPECT_EQ(q.month(), c.month);
  EXPECT_EQ(q.day(), c.day);
  EXPECT_EQ(q.ticker(), c.ticker);
  EXPECT_EQ(q.shortName(), c.shortName);
  EXPECT_EQ(q.average(), c.average);
  EXPECT_EQ(q.last(), c.last);
}

PieceCase Full(const char* name, std::size_t length) {
  std::string l = "01" + Numbered(length).substr(2);
  return {name,
          l,
          "01",
          Chars(l, 3, 6),
          Chars(l, 7, 8),
          Chars(l, 9, 10),
          Chars(l, 13, 24),
          Chars(l, 28, 39),
          Chars(l, 96, 108),
          Chars(l, 109, 121)};
}

INSTANTIATE_TEST_SUITE_P(
    Lines, QuotePieces,
    ::testing::Values(PieceCase{"Empty", "", "", "", "", "", "", "", "", ""},
                      PieceCase{"OneChar", "0", "0", "", "", "", "", "", "", ""},
                      PieceCase{"TypeAlone", "01", "01", "", "", "", "", "", "", ""},
                      PieceCase{"EndsInsideTheYear", "0120", "01", "20", "", "", "", "", "", ""},
                      PieceCase{"EndsInsideTheTicker", "01200401021XABCD", "01", "2004", "01", "02",
                                "ABCD", "", "", ""},
                      Full("Exactly100", 100), Full("Exactly101", 101), Full("Exactly121", 121),
                      Full("Record245", 245), Full("Long5000", 5000)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuotePieces, HundredCharsGiveFiveAverageCharsAndNoLastPrice) {
  const std::string line = "01" + Numbered(100).substr(2);
  EXPECT_EQ(QuoteLine(line).average().size(), 5u);
  EXPECT_EQ(QuoteLine(line).average(), line.substr(95));
  EXPECT_TRUE(QuoteLine(line).last().empty());
}

TEST(QuotePieces, FullPiecesHaveTheirLayoutLengths) {
  const std::string line = "01" + Numbered(121).substr(2);
  const QuoteLine q(line);
  EXPECT_EQ(q.year().size(), 4u);
  EXPECT_EQ(q.month().size(), 2u);
  EXPECT_EQ(q.day().size(), 2u);
  EXPECT_EQ(q.ticker().size(), 12u);
  EXPECT_EQ(q.shortName().size(), 12u);
  EXPECT_EQ(q.average().size(), 13u);
  EXPECT_EQ(q.last().size(), 13u);
}

TEST(QuotePieces, TheTestLineBuilderMatchesTheLayout) {
  testing::Quote quote;
  quote.average = "125";
  const std::string line = quote.line();
  const QuoteLine q(line);
  EXPECT_EQ(q.date().year, "2004");
  EXPECT_EQ(q.month(), "01");
  EXPECT_EQ(q.day(), "02");
  EXPECT_EQ(q.ticker(), "ABCD4       ");
  EXPECT_EQ(Trim(q.ticker()), "ABCD4");
  EXPECT_EQ(q.shortName(), "ABCD SA     ");  // trailing blanks kept
  EXPECT_EQ(q.average(), "0000000000125");
  EXPECT_EQ(q.last(), "0000000000101");
}

TEST(Piece, CutsByOneBasedPositionWithoutPadding) {
  EXPECT_EQ(Piece("abcdef", 1, 2), "ab");
  EXPECT_EQ(Piece("abcdef", 5, 10), "ef");
  EXPECT_EQ(Piece("abcdef", 6, 1), "f");
  EXPECT_EQ(Piece("abcdef", 7, 1), "");
  EXPECT_EQ(Piece("abcdef", 100, 3), "");
  EXPECT_EQ(Piece("abcdef", 3, 0), "");
  EXPECT_EQ(Piece("abcdef", 0, 2), "ab");
}

struct TypeCase {
  std::string line;
  bool header, quote;
};

class RecordTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(RecordTypes, AreComparedExactly) {
  const auto& c = GetParam();
  EXPECT_EQ(RecordType(c.line) == kHeaderType, c.header);
  EXPECT_EQ(RecordType(c.line) == kQuoteType, c.quote);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RecordTypes,
    ::testing::Values(TypeCase{"", false, false}, TypeCase{"0", false, false},
                      TypeCase{"01", false, true}, TypeCase{"012004", false, true},
                      TypeCase{"00COTAHIST", true, false}, TypeCase{" 01", false, false},
                      TypeCase{"1 ", false, false}, TypeCase{"99COTAHIST", false, false},
                      TypeCase{"O1", false, false}));

TEST(HeaderLine, MarkerIsCharactersThreeToTen) {
  EXPECT_EQ(HeaderLine("00COTAHIST.2003BOVESPA").marker(), "COTAHIST");
  EXPECT_EQ(HeaderLine("00COTAHIS").marker(), "COTAHIS");
  EXPECT_EQ(HeaderLine("00cotahist").marker(), "cotahist");
  EXPECT_EQ(HeaderLine("00").marker(), "");
  EXPECT_EQ(HeaderLine("00COTAHIST").recordType(), "00");
}

struct TrimCase {
  std::string text, trimmed;
};

class Trimming : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trimming, DropsBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, Trimming,
                         ::testing::Values(TrimCase{"", ""}, TrimCase{"    ", ""},
                                           TrimCase{"ABCD4       ", "ABCD4"},
                                           TrimCase{"  AB CD  ", "AB CD"},
                                           TrimCase{"\t\x01X\x1F\r", "X"},
                                           TrimCase{"\xA0"
                                                    "X\xB0",
                                                    "\xA0"
                                                    "X\xB0"},  // 1252 letters stay
                                           TrimCase{std::string("\0X\0", 3), "X"}));

struct OrderCase {
  std::string a, b;
  bool before;
};

class TextOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(TextOrder, IsByteByByteUnsigned) {
  EXPECT_EQ(TextBefore(GetParam().a, GetParam().b), GetParam().before);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextOrder,
    ::testing::Values(OrderCase{"2003", "2004", true}, OrderCase{"2004", "2003", false},
                      OrderCase{"2004", "2004", false}, OrderCase{"200", "2004", true},
                      OrderCase{"2004", "200", false}, OrderCase{"", "0", true},
                      OrderCase{" 204", "1999", true},  // a blank orders before digits
                      OrderCase{"9", "10", false},      // texts, not numbers
                      OrderCase{"\x7F", "\x80", true},  // unsigned bytes
                      OrderCase{"Z", "\xE9", true}, OrderCase{"\xFF", "\x01", false}));

TEST(DateOrder, YearThenMonthThenDay) {
  EXPECT_TRUE(DateBefore({"2003", "12", "30"}, {"2004", "01", "02"}));
  EXPECT_TRUE(DateBefore({"2004", "01", "02"}, {"2004", "01", "05"}));
  EXPECT_TRUE(DateBefore({"2004", "01", "31"}, {"2004", "02", "01"}));
  EXPECT_FALSE(DateBefore({"2004", "01", "05"}, {"2004", "01", "05"}));
  EXPECT_FALSE(DateBefore({"2004", "01", "05"}, {"2003", "12", "30"}));
}

// Full pieces and pieces cut short by a short line order alike: each piece in text order, as
// unsigned bytes.
TEST(DateOrder, FullAndShortPiecesOrderAsTheirTexts) {
  const std::vector<DateText> dates = {
      {"2004", "01", "05"}, {"2004", "01", "5"},  {"2004", "1", "05"}, {"2004", "01", ""},
      {"200", "01", "05"},  {"2004", "", ""},     {"", "", ""},        {"2004", "01", "06"},
      {"2005", "00", "00"}, {" 204", "12", "31"}, {"2004", "é", "01"}, {"2004", "", "01"},
      {"9999", "99", "99"}, {"ÿÿÿÿ", "ÿÿ", "ÿÿ"}};
  auto reference = [](const DateText& a, const DateText& b) {
    if (a.year != b.year) return TextBefore(a.year, b.year);
    if (a.month != b.month) return TextBefore(a.month, b.month);
    return TextBefore(a.day, b.day);
  };
  for (const DateText& a : dates)
    for (const DateText& b : dates)
      EXPECT_EQ(DateBefore(a, b), reference(a, b))
          << a.year << "/" << a.month << "/" << a.day << " before " << b.year << "/" << b.month
          << "/" << b.day;
  static_assert(DateBefore({"2003", "12", "30"}, {"2004", "01", "02"}));
}

}  // namespace
}  // namespace imq::quotes
