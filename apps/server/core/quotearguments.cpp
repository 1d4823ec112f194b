/*
 * Checks date pieces and file names and returns a Refusal, empty when the value passes. Dates from
 * a call and dates stored by a change packet share dateProblem, so both follow the same calendar
 * rules and differ only in their labels, code and values. Packet rows first go through plainDate,
 * which builds no text, and only a row that fails it pays for the full explanation. The first
 * problem found ends a check.
 */
#include "apps/server/core/quotearguments.h"

#include <array>
#include <variant>

#include "base/refusals.h"
#include "dataset/quotefields.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace imq::server {

namespace {

// True for an empty text, so callers test the length first.
bool allDigits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Expects digits already checked; with at most four of them the int cannot overflow.
int number(std::string_view digits) {
  int n = 0;
  for (char c : digits) n = n * 10 + (c - '0');
  return n;
}

// The month must be 1 to 12, since it indexes the table. Century years are leap only when
// divisible by 400: February has 28 days in 1900 and 29 in 2000.
int daysIn(int month, int year) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

// Quoted as sent, cut short when long: a refused value is shown, never the whole of it.
std::string quoted(std::string_view text) {
  return "\"" + protocol::excerpt(text) + "\"";
}

// The length is enforced by pieceProblem, while range is only wording for the message; the numeric
// bounds are tested in dateProblem.
struct Piece {
  const char* name;
  std::size_t digits;
  const char* range;
};
constexpr Piece kMonth{"month", 2, "01 to 12"};
constexpr Piece kYear{"year", 4, "0001 to 9999"};
constexpr Piece kDay{"day", 2, "01 to 31"};

// label names the piece in the text ("the month", "the new MEETLBOV").
std::string pieceProblem(std::string_view text, const Piece& piece, const std::string& label) {
  if (text.size() != piece.digits || !allDigits(text))
    return label + " must be " + std::to_string(piece.digits) + " digits (" + piece.range +
           "), not " + quoted(text);
  return {};
}

// The order matters: the shape of all three pieces comes first, because number() needs digits, and
// the month is checked before daysIn uses it. For 02, 2023 and 30 the shapes pass, then the day is
// refused with "(01 to 28)".
std::string dateProblem(std::string_view month, std::string_view year, std::string_view day,
                        const std::string& monthLabel, const std::string& yearLabel,
                        const std::string& dayLabel) {
  for (std::string why : {pieceProblem(month, kMonth, monthLabel),
                          pieceProblem(year, kYear, yearLabel), pieceProblem(day, kDay, dayLabel)})
    if (!why.empty()) return why;
  const int m = number(month), y = number(year), d = number(day);
  if (m < 1 || m > 12) return monthLabel + " must be from 01 to 12, not " + quoted(month);
  if (y < 1) return yearLabel + " must be from 0001 to 9999, not " + quoted(year);
  if (d < 1 || d > daysIn(m, y))
    return dayLabel + " " + quoted(day) + " does not exist in " + std::string(month) + "/" +
           std::string(year) + " (01 to " + std::to_string(daysIn(m, y)) + ")";
  return {};
}

}  // namespace

Refusal datePiecesProblem(const OleVariant& month, const OleVariant& year, const OleVariant& day) {
  // A piece as the refusal shows it: the text cut short, or what it is when it is no text.
  auto shown = [](const OleVariant& v) {
    return v.kind() == OleVariant::Kind::Text ? protocol::excerpt(v.toText()) : v.describe();
  };
  // Each refusal carries all three pieces, month, year, day, whichever one is wrong.
  auto refused = [&](std::string why) {
    return Refusal{std::move(why), refusal::kClearingDate, {shown(month), shown(year), shown(day)}};
  };
  const std::pair<const OleVariant*, const Piece*> pieces[] = {
      {&month, &kMonth}, {&year, &kYear}, {&day, &kDay}};
  // All three kinds are checked before any content, so toText() below is only reached with texts.
  for (const auto& [value, piece] : pieces)
    if (value->kind() != OleVariant::Kind::Text)
      return refused(std::string("the ") + piece->name + " must be a text of " +
                     std::to_string(piece->digits) + " digits, not " + value->describe());
  std::string why =
      dateProblem(month.toText(), year.toText(), day.toText(), "the month", "the year", "the day");
  if (why.empty()) return {};
  return refused(std::move(why));
}

namespace {

constexpr std::size_t kYearField = dataset::quoteFieldIndex("ANETLBOV");
constexpr std::size_t kMonthField = dataset::quoteFieldIndex("MEETLBOV");
constexpr std::size_t kDayField = dataset::quoteFieldIndex("DIETLBOV");
// An index outside the row stops the build here, instead of reading past a row in
// changeDatesProblem.
static_assert(kYearField < dataset::kQuoteFieldCount && kMonthField < dataset::kQuoteFieldCount &&
              kDayField < dataset::kQuoteFieldCount);

// The common case without building a text: every piece of its digits, a date that exists.
bool plainDate(std::string_view year, std::string_view month, std::string_view day) {
  if (year.size() != kYear.digits || month.size() != kMonth.digits || day.size() != kDay.digits ||
      !allDigits(year) || !allDigits(month) || !allDigits(day))
    return false;
  const int m = number(month), y = number(year), d = number(day);
  // The month test must stay ahead of daysIn, which relies on the short circuit.
  return m >= 1 && m <= 12 && y >= 1 && d >= 1 && d <= daysIn(m, y);
}

// The stored date of change number (counted from 1), given its three pieces.
Refusal storedDateProblem(std::size_t number, dataset::PacketChange::Op op, std::string_view year,
                          std::string_view month, std::string_view day) {
  // plainDate must not accept a date that dateProblem refuses, or it would pass unnoticed here.
  // The reverse only costs time, as the empty answer below still lets the date through.
  if (plainDate(year, month, day)) return {};
  // Takes the month first, while this function takes the year first; all are string_view, so a
  // swap would still compile.
  const std::string why =
      dateProblem(month, year, day, "the new MEETLBOV", "the new ANETLBOV", "the new DIETLBOV");
  if (why.empty()) return {};
  const char* kind = op == dataset::PacketChange::Op::Insert ? "insert" : "modify";
  // The values go year, month, day here, unlike those of datePiecesProblem.
  return {"change " + std::to_string(number) + " (" + kind + "): " + why,
          refusal::kChangeDate,
          {std::to_string(number), kind, protocol::excerpt(year), protocol::excerpt(month),
           protocol::excerpt(day)}};
}

}  // namespace

Refusal changeDatesProblem(const dataset::FlatChangePacket& packet) {
  for (std::size_t i = 0; i < packet.size(); ++i) {
    const auto row = packet.newValues(i);
    // Also guards the three fixed indexes used below.
    if (row.size() != dataset::kQuoteFieldCount) continue;  // a deletion
    const auto* year = std::get_if<std::string_view>(&row[kYearField]);
    const auto* month = std::get_if<std::string_view>(&row[kMonthField]);
    const auto* day = std::get_if<std::string_view>(&row[kDayField]);
    if (!year || !month || !day) continue;  // null: the store's own check says why
    // Changes are numbered from 1, so a bad date at index 0 is reported as change 1.
    if (Refusal why = storedDateProblem(i + 1, packet.op(i), *year, *month, *day)) return why;
  }
  return {};
}

// Length, folders and control characters are tested in that order; an empty name passes all three.
Refusal fileNameProblem(std::string_view name) {
  if (name.size() > protocol::kMaxFileNameBytes)
    return {"the file name must be at most " + std::to_string(protocol::kMaxFileNameBytes) +
                " bytes, not " + std::to_string(name.size()) + " (" + quoted(name) + ")",
            refusal::kFileNameTooLong,
            {std::to_string(name.size()), std::to_string(protocol::kMaxFileNameBytes)}};
  if (name.find('/') != std::string_view::npos)
    return {"the file name must be the file's own name without its folders, not " + quoted(name),
            refusal::kFileNameFolders,
            {protocol::excerpt(name)}};
  // The bytes are read as unsigned because UTF-8 bytes from 0x80 up would be negative in a signed
  // char, and so fall below 0x20: the 0xC3 that starts "ç" would be refused as a control
  // character.
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F)
      return {"the file name must not hold control characters", refusal::kFileNameControl, {}};
  return {};
}

}  // namespace imq::server
