#pragma once
// The two record types of the quotes file, as thin views over one line: each accessor cuts
// its piece by the exchange's fixed layout (1-based byte positions). The view does not own
// the line; it is valid while the line is.

#include <string_view>

#include "quotes/pieces.h"

namespace imq::quotes {

inline constexpr std::string_view kHeaderType = "00";
inline constexpr std::string_view kQuoteType = "01";
inline constexpr std::string_view kHeaderMarker = "COTAHIST";
inline constexpr std::string_view kTrailerType = "99";

// Characters 1-2, compared exactly (no trimming) with "00" and "01".
constexpr std::string_view RecordType(std::string_view line) noexcept {
  return Piece(line, 1, 2);
}

class HeaderLine {
 public:
  constexpr explicit HeaderLine(std::string_view line) noexcept : line_(line) {}
  constexpr std::string_view recordType() const noexcept { return Piece(line_, 1, 2); }
  // Characters 3-10; nothing after them is looked at.
  constexpr std::string_view marker() const noexcept { return Piece(line_, 3, 8); }

 private:
  std::string_view line_;
};

class QuoteLine {
 public:
  constexpr explicit QuoteLine(std::string_view line) noexcept : line_(line) {}
  constexpr std::string_view recordType() const noexcept { return Piece(line_, 1, 2); }
  constexpr std::string_view year() const noexcept { return Piece(line_, 3, 4); }
  constexpr std::string_view month() const noexcept { return Piece(line_, 7, 2); }
  constexpr std::string_view day() const noexcept { return Piece(line_, 9, 2); }
  // As cut: the aggregation trims the ticker code and keeps the short name's blanks.
  constexpr std::string_view ticker() const noexcept { return Piece(line_, 13, 12); }
  constexpr std::string_view shortName() const noexcept { return Piece(line_, 28, 12); }
  // Prices: 13 digits whose last two are hundredths; read unscaled.
  constexpr std::string_view average() const noexcept { return Piece(line_, 96, 13); }
  constexpr std::string_view last() const noexcept { return Piece(line_, 109, 13); }

  constexpr DateText date() const noexcept { return {year(), month(), day()}; }

  // A line shorter than this is cut before the end of its last price: what it would store is
  // not what the exchange wrote.
  static constexpr std::size_t kMinLength = 109 + 13 - 1;
  constexpr std::size_t length() const noexcept { return line_.size(); }

 private:
  std::string_view line_;
};

}  // namespace imq::quotes
