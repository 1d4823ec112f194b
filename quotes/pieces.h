#pragma once
// Cutting pieces out of a quotes-file line, trimming, and the byte order in which years,
// months and days are compared. All of it works on the line's bytes as they are.

#include <cstddef>
#include <string_view>

namespace imq::quotes {

// The bytes from the 1-based position through position + length - 1, as far as the line
// reaches: a line ending inside the piece gives a shorter piece, a line shorter than the
// position an empty one. Never fails, never pads. Position 0 counts as 1.
constexpr std::string_view Piece(std::string_view line, std::size_t position,
                                 std::size_t length) noexcept {
  const std::size_t start = position == 0 ? 0 : position - 1;
  if (start >= line.size()) return {};
  return line.substr(start, length);
}

// Removes blanks and control characters (every byte up to ' ') from both ends. Bytes from
// 0x80 on are letters of code page 1252 and stay.
constexpr std::string_view Trim(std::string_view text) noexcept {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// Text order: byte by byte as unsigned values; a text that begins a longer one orders first.
// std::char_traits<char> compares as unsigned char, so string_view's compare is exactly this.
constexpr bool TextBefore(std::string_view a, std::string_view b) noexcept {
  return a.compare(b) < 0;
}

// A trading date as the three texts cut from a quote line.
struct DateText {
  std::string_view year, month, day;
};

// Year first, then month, then day, each in text order; equal dates are not before.
constexpr bool DateBefore(const DateText& a, const DateText& b) noexcept {
  if (int c = a.year.compare(b.year)) return c < 0;
  if (int c = a.month.compare(b.month)) return c < 0;
  return a.day.compare(b.day) < 0;
}

}  // namespace imq::quotes
