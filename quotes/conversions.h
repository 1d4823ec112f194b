#pragma once
// The two conversions of quote-line pieces: the month to a whole number and a price to a
// double. A piece that does not convert raises EPieceConvertError, which names the piece and
// its text; the import run adds the file line number (atLine) before it passes the error on.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "protocol/rdmcontract.h"

namespace imq::quotes {

class IMQ_EXPORT EPieceConvertError : public EConvertError {
 public:
  // piece is the piece's name as a source text of the context "quotes" (the message shows it in
  // the user's language); problem completes the sentence "<piece> '<text>' ...", e.g. "não é
  // um número inteiro".
  EPieceConvertError(std::string piece, std::string text, std::string problem,
                     std::int64_t lineNumber = 0);
  ~EPieceConvertError() override;

  const std::string& piece() const { return piece_; }
  const std::string& text() const { return text_; }
  const std::string& problem() const { return problem_; }
  std::int64_t lineNumber() const { return lineNumber_; }  // 0 while not known

  // The same failure, its message led by "Linha N: ".
  EPieceConvertError atLine(std::int64_t lineNumber) const;

 private:
  std::string piece_, text_, problem_;
  std::int64_t lineNumber_;
};

// A decimal whole number: leading blanks skipped, then an optional sign and at least one
// digit, and nothing after the digits (a trailing blank fails too). piece names the piece in
// the error.
std::int32_t ToWholeNumber(std::string_view text, std::string_view piece);

// The largest magnitude of a price. A day's running total adds at most 2^31 - 1 prices (its
// line count is a 32-bit integer) and no sum of 2^32 prices within this bound leaves the finite
// range of a double, so the check of each price alone keeps every total and mean finite, with
// no per-key memory in the check pass. The exchange's 13 digits spell at most 9999999999999;
// only an exponent reaches past the bound.
inline constexpr double kMaxPrice = protocol::kMaxPrice;
static_assert(kMaxPrice * 4294967296.0 < std::numeric_limits<double>::max());

// A price: a text that EmptyString finds blank is 0; any other must be a decimal number as
// a whole (optional sign, digits with an optional '.' fraction, optional exponent; no blanks,
// no trailing text) and is read unscaled: "0000000000125" is 125. A number whose magnitude is
// above kMaxPrice is out of range ("está fora do intervalo"), as is one beyond a double's.
double ToPrice(std::string_view text, std::string_view piece);

// Which part of a trading date, as cut from a quote line, keeps it from naming a real day.
enum class DateFault { None, Year, Month, Day };

// The year must be four digits from 0001 to 9999 (a blank or 0000 year is refused), the month
// two digits from 01 to 12 and the day two digits from 01 to the month's last day, February
// having 29 days in the Gregorian calendar's leap years. Year first, then month, then day.
DateFault CalendarDateFault(std::string_view year, std::string_view month,
                            std::string_view day) noexcept;

}  // namespace imq::quotes
