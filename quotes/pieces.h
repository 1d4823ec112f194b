#pragma once
// Cutting pieces out of a quotes-file line, trimming, and the byte order in which years,
// months and days are compared. All of it works on the line's bytes as they are.

#include <cstddef>
#include <cstdint>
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

namespace detail {

constexpr bool FullDate(const DateText& d) noexcept {
  return d.year.size() == 4 && d.month.size() == 2 && d.day.size() == 2;
}

// The eight bytes of a full date, first byte highest: the numbers order as the texts do.
constexpr std::uint64_t PackedDate(const DateText& d) noexcept {
  auto u = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
  return u(d.year[0]) << 56 | u(d.year[1]) << 48 | u(d.year[2]) << 40 | u(d.year[3]) << 32 |
         u(d.month[0]) << 24 | u(d.month[1]) << 16 | u(d.day[0]) << 8 | u(d.day[1]);
}

}  // namespace detail

// Year first, then month, then day, each in text order; equal dates are not before. Dates of
// full pieces (the case of every line of a good file) compare as one number each.
constexpr bool DateBefore(const DateText& a, const DateText& b) noexcept {
  if (detail::FullDate(a) && detail::FullDate(b))
    return detail::PackedDate(a) < detail::PackedDate(b);
  if (int c = a.year.compare(b.year)) return c < 0;
  if (int c = a.month.compare(b.month)) return c < 0;
  return a.day.compare(b.day) < 0;
}

}  // namespace imq::quotes
