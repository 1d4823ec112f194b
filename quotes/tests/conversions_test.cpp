#include <gtest/gtest.h>

#include <cmath>

#include <string>

#include "quotes/conversions.h"

namespace imq::quotes {
namespace {

struct MonthCase {
  std::string text;
  int value;
};

class MonthNumbers : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthNumbers, Convert) {
  EXPECT_EQ(ToWholeNumber(GetParam().text, "month"), GetParam().value);
}

// Conversion does not judge the range: 13, 00 and -1 are whole numbers here although no such month
// exists. Leading zeros do not mean octal: '  0012' is 12, not 10.
INSTANTIATE_TEST_SUITE_P(Texts, MonthNumbers,
                         ::testing::Values(MonthCase{"01", 1}, MonthCase{"12", 12},
                                           MonthCase{"00", 0}, MonthCase{"13", 13},
                                           MonthCase{" 7", 7}, MonthCase{"+5", 5},
                                           MonthCase{"-1", -1}, MonthCase{"  0012", 12}));

class BadMonths : public ::testing::TestWithParam<std::string> {};

TEST_P(BadMonths, RaiseNamingPieceAndText) {
  try {
    ToWholeNumber(GetParam(), "month");
    FAIL() << "converted '" << GetParam() << "'";
  } catch (const EPieceConvertError& e) {
    EXPECT_EQ(e.piece(), "month");
    EXPECT_EQ(e.text(), GetParam());
    EXPECT_EQ(e.lineNumber(), 0);
    EXPECT_EQ(std::string(e.what()), "month '" + GetParam() + "' n\xE3o \xE9 um n\xFAmero inteiro");
  }
}

// Blanks may lead but not follow, so '1 ' fails where ' 7' converts. The last literal is split
// because a hex escape takes in every hex digit after it: written as one, \xB01 would be a single
// out-of-range character.
INSTANTIATE_TEST_SUITE_P(Texts, BadMonths,
                         ::testing::Values("", "  ", "0A", "A1", "1 ", "1.", "+", "-", "+-1", "- 1",
                                           "\t1", "1e2", "0x1",
                                           "\xB0"
                                           "1"));

TEST(WholeNumber, OutOfRangeRaises) {
  EXPECT_THROW(ToWholeNumber("99999999999", "month"), EPieceConvertError);
}

TEST(ConvertError, AtLineLeadsTheMessageWithTheLineNumber) {
  try {
    ToWholeNumber("0A", "month");
    FAIL();
  } catch (const EPieceConvertError& e) {
    const EPieceConvertError at = e.atLine(4);
    EXPECT_EQ(std::string(at.what()), "Linha 4: month '0A' n\xE3o \xE9 um n\xFAmero inteiro");
    EXPECT_EQ(at.lineNumber(), 4);
    EXPECT_EQ(at.piece(), "month");
    const EConvertError& base = at;  // still a conversion error for every catcher
    EXPECT_EQ(std::string(base.what()), "Linha 4: month '0A' n\xE3o \xE9 um n\xFAmero inteiro");
  }
}

struct PriceCase {
  std::string text;
  double value;
};

class Prices : public ::testing::TestWithParam<PriceCase> {};

TEST_P(Prices, ConvertUnscaled) {
  EXPECT_DOUBLE_EQ(ToPrice(GetParam().text, "average price"), GetParam().value);
}

// The two implied decimals stay in the number: '0000000000125' is 125.0, not 1.25. Empty text and
// text of blanks or control characters read as zero. The 16-digit value is below 2^53, so a double
// holds it exactly.
INSTANTIATE_TEST_SUITE_P(
    Texts, Prices,
    ::testing::Values(PriceCase{"0000000000125", 125.0}, PriceCase{"0000000000000", 0.0},
                      PriceCase{"9999999999999", 9999999999999.0}, PriceCase{"", 0.0},
                      PriceCase{"             ", 0.0}, PriceCase{"\t\r ", 0.0},
                      PriceCase{"12.5", 12.5}, PriceCase{".5", 0.5}, PriceCase{"5.", 5.0},
                      PriceCase{"-3", -3.0}, PriceCase{"+3", 3.0}, PriceCase{"1e3", 1000.0},
                      PriceCase{"1.5E-2", 0.015}, PriceCase{"2e+2", 200.0},
                      PriceCase{"123456789012345", 123456789012345.0},
                      PriceCase{"1234567890123456", 1234567890123456.0}, PriceCase{"1e298", 1e298},
                      PriceCase{"-1e298", -1e298}));

class BadPrices : public ::testing::TestWithParam<std::string> {};

TEST_P(BadPrices, RaiseNamingPieceAndText) {
  try {
    ToPrice(GetParam(), "last price");
    FAIL() << "converted '" << GetParam() << "'";
  } catch (const EPieceConvertError& e) {
    EXPECT_EQ(e.piece(), "last price");
    EXPECT_EQ(e.text(), GetParam());
    EXPECT_EQ(std::string(e.what()).rfind("last price '" + GetParam() + "' ", 0), 0u) << e.what();
  }
}

// Unlike a month, a price takes no blank in front, though an all-blank one is zero. Forms that
// strtod would read, such as inf, nan and 0x10, are refused.
INSTANTIATE_TEST_SUITE_P(Texts, BadPrices,
                         ::testing::Values("12,5", "00000000001A5", " 125", "125 ", "1 2", ".", "+",
                                           "-", "e5", "1e", "1e+", "1.2.3", "++1", "inf", "nan",
                                           "infinity", "0x10", "1e99999", "2e298", "12$"));

// Past the bound no day's running total could stay finite; the bound is the same for the check
// pass and the aggregation, which both convert here.
TEST(Prices, BeyondTheBoundIsOutOfRange) {
  // Each text is a well-formed number, so the error has to name the range, not the form. 9e307 is
  // still a finite double, yet past 1e298.
  for (const char* text : {"1.0000001e298", "-2e298", "00000009e+307", "1e308", "1e99999"}) {
    try {
      ToPrice(text, "average price");
      FAIL() << "converted " << text;
    } catch (const EPieceConvertError& e) {
      EXPECT_EQ(e.problem(), "est\xE1 fora do intervalo") << text;
    }
  }
  double total = 0;
  // Adds the bound once for each of 2^31 lines, in 2048 steps of 2^20: with 1e298 the total is
  // about 2.1e307, below the double's limit of about 1.8e308. n has 64 bits because the last step
  // takes it to 2147483648, past a 32-bit int.
  for (std::int64_t n = 0; n < 2147483647; n += 1 << 20) total += (1 << 20) * kMaxPrice;
  EXPECT_TRUE(std::isfinite(total));
}

TEST(Prices, MessageForANonNumber) {
  try {
    ToPrice("00000000001A5", "average price");
    FAIL();
  } catch (const EPieceConvertError& e) {
    EXPECT_EQ(std::string(e.atLine(12).what()),
              "Linha 12: average price '00000000001A5' n\xE3o \xE9 um n\xFAmero");
  }
}

}  // namespace
}  // namespace imq::quotes

namespace imq::quotes {
namespace {

// The digit texts of the exchange's layout take a fast path; it must agree with the general
// reading on every value and refuse every byte that is no digit, wherever it stands.
TEST(Prices, DigitTextsAgreeWithTheGeneralReading) {
  std::uint64_t seed = 88172645463325252ull;
  for (int i = 0; i < 20000; ++i) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    // At most 15 digits, so each value is under 2^53 and exact as a double. The highest shift
    // below is 14 * 4 = 56, within the 64 bits of seed.
    const std::size_t length = 1 + seed % 15;
    std::string text;
    for (std::size_t k = 0; k < length; ++k)
      text += static_cast<char>('0' + (seed >> (k * 4)) % 10);
    EXPECT_DOUBLE_EQ(ToPrice(text, "average price"), std::stod(text)) << text;
  }
}

TEST(Prices, ANonDigitAnywhereInThirteenFails) {
  // The characters '/' and ':' stand just before and after the digits in ASCII. Point, sign and
  // the letter e are not in the list, since the general reading accepts them in some places, as in
  // 12.5 or 1e3.
  for (std::size_t at = 0; at < 13; ++at)
    for (char bad : {'/', ':', 'A', 'a', ',', '\x00', '\x7F', '\xB0', '\xF9', '\xFA', '\xFF'}) {
      std::string text = "0000000000125";
      text[at] = bad;
      EXPECT_THROW(ToPrice(text, "average price"), EPieceConvertError)
          << "byte " << static_cast<int>(static_cast<unsigned char>(bad)) << " at " << at;
    }
}

struct DateCase {
  const char *year, *month, *day;
  DateFault fault;
};

class CalendarDates : public ::testing::TestWithParam<DateCase> {};

TEST_P(CalendarDates, NameARealDayOrTheirFault) {
  const auto& c = GetParam();
  EXPECT_EQ(CalendarDateFault(c.year, c.month, c.day), c.fault)
      << c.day << "/" << c.month << "/" << c.year;
}

// Each part needs its full width in digits: '1', ' 1' and '204' are faults whatever their value
// would be.
INSTANTIATE_TEST_SUITE_P(
    Dates, CalendarDates,
    ::testing::Values(
        DateCase{"2004", "01", "02", DateFault::None},
        DateCase{"0001", "01", "01", DateFault::None},
        DateCase{"9999", "12", "31", DateFault::None},
        DateCase{"2000", "02", "29", DateFault::None},  // a 400th year leaps
        DateCase{"2024", "02", "29", DateFault::None},
        DateCase{"1900", "02", "29", DateFault::Day},  // a 100th year does not
        DateCase{"2023", "02", "29", DateFault::Day}, DateCase{"2021", "04", "31", DateFault::Day},
        DateCase{"2021", "01", "00", DateFault::Day}, DateCase{"2021", "01", "1", DateFault::Day},
        DateCase{"2021", "01", "1 ", DateFault::Day},
        DateCase{"2021", "00", "01", DateFault::Month},
        DateCase{"2021", "13", "01", DateFault::Month},
        DateCase{"2021", " 1", "01", DateFault::Month},
        DateCase{"0000", "01", "01", DateFault::Year},
        DateCase{"    ", "01", "01", DateFault::Year}, DateCase{"204", "01", "01", DateFault::Year},
        DateCase{"20O4", "01", "01", DateFault::Year},
        DateCase{"0000", "13", "32", DateFault::Year}));  // the year comes first

}  // namespace
}  // namespace imq::quotes
