#include "quotes/conversions.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/consiste.h"
#include "base/translate.h"

namespace imq::quotes {

namespace {

// The piece's name is a source text of the context "quotes" (QT_TRANSLATE_NOOP where it is
// named); problem is already in the user's language.
std::string Message(std::int64_t lineNumber, const std::string& piece, const std::string& text,
                    const std::string& problem) {
  const std::string name = tr("quotes", piece.c_str());
  if (lineNumber > 0)
    return trArg("quotes", "Linha %1: %2 '%3' %4",
                 {std::to_string(lineNumber), name, text, problem});
  return trArg("quotes", "%1 '%2' %3", {name, text, problem});
}

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Eight digit bytes at p as their value, or false when one of them is no digit.
bool EightDigits(const char* p, std::uint64_t& value) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  // Each byte 0x30..0x39: its high nibble is 3 and adding 6 does not carry into it.
  if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
      0x3333333333333333)
    return false;
  // Bytes in file order; the first one is the most significant digit (little-endian load).
  v = (v & 0x0F0F0F0F0F0F0F0F) * 2561 >> 8;
  v = (v & 0x00FF00FF00FF00FF) * 6553601 >> 16;
  value = (v & 0x0000FFFF0000FFFF) * 42949672960001 >> 32;
  return true;
}

// The value of a text made only of digits (at most 19 of them), or false.
bool AllDigits(std::string_view s, std::uint64_t& value) {
  std::uint64_t v = 0;
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (std::uint64_t eight; i + 8 <= s.size(); i += 8) {
      if (!EightDigits(s.data() + i, eight)) return false;
      v = v * 100000000 + eight;
    }
  }
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
  }
  value = v;
  return true;
}

// Length of the longest prefix of s made of digits.
std::size_t Digits(std::string_view s, std::size_t from) {
  std::size_t i = from;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i - from;
}

// True when the whole text is [+-]digits[.digits][(e|E)[+-]digits] with at least one digit
// before or after the point. from_chars on its own would also take "inf" and "nan".
bool IsDecimalNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t mantissa = Digits(s, i);
  i += mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    std::size_t fraction = Digits(s, i);
    i += fraction;
    mantissa += fraction;
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = Digits(s, i);
    if (exponent == 0) return false;
    i += exponent;
  }
  return i == s.size();
}

}  // namespace

EPieceConvertError::EPieceConvertError(std::string piece, std::string text, std::string problem,
                                       std::int64_t lineNumber)
    : EConvertError(Message(lineNumber, piece, text, problem)),
      piece_(std::move(piece)),
      text_(std::move(text)),
      problem_(std::move(problem)),
      lineNumber_(lineNumber) {}

EPieceConvertError::~EPieceConvertError() = default;

EPieceConvertError EPieceConvertError::atLine(std::int64_t lineNumber) const {
  return EPieceConvertError(piece_, text_, problem_, lineNumber);
}

std::int32_t ToWholeNumber(std::string_view text, std::string_view piece) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view rest = text.substr(i);
  // One optional sign, then a digit at once ("+-1" and "- 1" fail). from_chars takes '-' only.
  std::size_t digitsAt = 0;
  if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) digitsAt = 1;
  if (rest.size() > digitsAt && IsDigit(rest[digitsAt])) {
    if (rest.front() == '+') rest.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc() && end == rest.data() + rest.size()) return value;
    if (ec == std::errc::result_out_of_range)
      throw EPieceConvertError(std::string(piece), std::string(text),
                               tr("quotes", "está fora do intervalo"));
  }
  throw EPieceConvertError(std::string(piece), std::string(text),
                           tr("quotes", "não é um número inteiro"));
}

double ToPrice(std::string_view text, std::string_view piece) {
  // The exchange's 13 digits: up to 15 digits are exact in a double, so their value is what
  // from_chars would give.
  if (!text.empty() && text.size() <= 15) {
    std::uint64_t value = 0;
    if (AllDigits(text, value)) return static_cast<double>(value);
  }
  if (EmptyString(text)) return 0.0;
  if (IsDecimalNumber(text)) {
    std::string_view s = text;
    if (s.front() == '+') s.remove_prefix(1);  // from_chars takes '-' only
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    const bool whole = ec == std::errc() && end == s.data() + s.size();
    if (whole && std::fabs(value) <= kMaxPrice) return value;
    if (whole || ec == std::errc::result_out_of_range)
      throw EPieceConvertError(std::string(piece), std::string(text),
                               tr("quotes", "está fora do intervalo"));
  }
  throw EPieceConvertError(std::string(piece), std::string(text), tr("quotes", "não é um número"));
}

namespace {

// The value of exactly n digits, or -1.
int FixedDigits(std::string_view text, std::size_t n) {
  if (text.size() != n) return -1;
  int v = 0;
  for (char c : text) {
    if (!IsDigit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace

DateFault CalendarDateFault(std::string_view year, std::string_view month,
                            std::string_view day) noexcept {
  const int y = FixedDigits(year, 4);
  if (y < 1) return DateFault::Year;
  const int m = FixedDigits(month, 2);
  if (m < 1 || m > 12) return DateFault::Month;
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int last = m == 2 && leap ? 29 : kDays[m - 1];
  const int d = FixedDigits(day, 2);
  if (d < 1 || d > last) return DateFault::Day;
  return DateFault::None;
}

}  // namespace imq::quotes
