/*
 * Turns text into whole and real numbers and real numbers back into text, without regard to the
 * locale. Both parsers work alike: they trim spaces and tabs, drop one leading plus, and demand
 * that from_chars use up all that remains. Failures go through one function that throws with the
 * text as the caller gave it.
 */
#include "dataset/numbertext.h"

#include <charconv>
#include <cmath>

#include "base/errors.h"

namespace imq::dataset::detail {

namespace {

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

[[noreturn]] void notANumber(std::string_view text, std::string_view fieldName, const char* what) {
  std::string msg;
  if (!fieldName.empty()) msg.append(fieldName).append(": ");
  msg.append("'").append(text).append("' is not ").append(what);
  throw EConvertError(msg);
}

}  // namespace

int32_t parseWholeNumber(std::string_view text, std::string_view fieldName) {
  std::string_view s = trimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  int32_t v = 0;
  // from_chars stops at the first character it cannot use: "12x" gives 12 with end at the x, so
  // end is checked too. Blank text fails as an invalid argument.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec == std::errc::result_out_of_range)
    notANumber(text, fieldName, "a whole number between -2147483648 and 2147483647");
  if (ec != std::errc() || end != s.data() + s.size())
    notANumber(text, fieldName, "a whole number");
  return v;
}

double parseRealNumber(std::string_view text, std::string_view fieldName) {
  std::string_view s = trimBlanks(text);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  double v = 0;
  // from_chars takes no '+' of its own, so "++1" fails; "inf" and "nan" fail the finite test.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
    notANumber(text, fieldName, "a number");
  return v;
}

std::string formatReal(double v) {
  char buf[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, ec == std::errc() ? end : buf);
}

}  // namespace imq::dataset::detail
