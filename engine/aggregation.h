#pragma once
// The aggregation of one quote line into the two record sets: per ticker and trading day,
// cdsMedia keeps the number of lines, the total and the mean of their average prices, and
// cdsImportacao the row the server stores (short name, period labels, mean, last price).
//
// It comes in two halves because the import run opens the record sets in between: the first
// cuts and converts (and may fail before anything is written), the second writes the rows.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/quoterecordsets.h"

namespace imq::engine {

// What the aggregation carries from one line to the next within a run.
struct RunState {
  // The latest trading date seen, compared as text.
  std::string latestYear = "0000", latestMonth = "00", latestDay = "00";
  std::int32_t inserted = 0;  // rows the run inserted into cdsImportacao
  std::int32_t grouped = 0;   // lines whose key already had a cdsMedia row
};

// One period label, e.g. "1\xB0" "Bim" (0xB0: the degree sign), held in place so that the
// values of a line are formed without allocating.
class PeriodLabel {
 public:
  static constexpr std::size_t kCapacity = 15;  // the longest: sign, 10 digits, 0xB0, 3 letters
  PeriodLabel() = default;
  explicit PeriodLabel(std::string_view text) noexcept
      : size_(static_cast<unsigned char>(std::min(text.size(), kCapacity))) {
    std::copy_n(text.data(), size_, text_);
  }
  std::string_view view() const noexcept { return {text_, size_}; }

 private:
  char text_[kCapacity]{};
  unsigned char size_ = 0;
};

struct PeriodLabels {
  PeriodLabel bimester, trimester, semester;
};

// The labels of a month number: ((m - 1) / 2, / 3, / 6) truncated toward zero, plus 1, so
// month 0 gives 1 for all three and month 13 gives 7, 5 and 3.
PeriodLabels LabelsOfMonth(std::int32_t month);

// One quote line cut and converted. The texts view the line: use them before the line goes.
struct QuoteValues {
  std::string_view year, month, day;
  std::string_view ticker;     // trimmed
  std::string_view shortName;  // as cut, blanks kept
  std::int32_t monthNumber = 0;
  PeriodLabels labels;
  double average = 0.0, last = 0.0;  // unscaled; 0 for a blank piece
};

// Cuts the pieces, converts the month, forms the labels, moves the latest date and converts
// the prices, in this order. A month or a price that does not convert raises
// quotes::EPieceConvertError (without a line number) and the line writes nothing; the latest
// date may have moved by then when a price fails.
QuoteValues PrepareQuote(std::string_view line, RunState& run);

// Writes the line's key into both record sets, which must be open: cdsMedia first (count,
// total, mean), then cdsImportacao (mean and last price; every field for a new key). Keys
// match ticker without regard to case. Neither row is posted here.
void StoreQuote(const QuoteValues& quote, QuoteRecordSets& sets, RunState& run);

// Both halves, for callers that keep the record sets open themselves.
inline void AggregateQuoteLine(std::string_view line, QuoteRecordSets& sets, RunState& run) {
  StoreQuote(PrepareQuote(line, run), sets, run);
}

}  // namespace imq::engine
