/*
 * Writes texts and numbers as COPY fields or array elements, keeping null distinct from every
 * text. ArrayLiteral opens its brace on construction, and finish() must come once, after the last
 * element.
 */
#include "apps/server/store/pgtext.h"

#include <charconv>

namespace imq::store::detail {

void appendNumber(std::string& out, double value) {
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, and to_chars ignores the locale. It
  // writes no terminator, so result.ptr marks the end.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void appendCopyText(std::string& out, std::optional<std::string_view> text) {
  if (!text) {
    out += "\\N";
    return;
  }
  for (char c : *text) {
    switch (c) {
      case '\\':
        // Doubling keeps a text that reads \N apart from the null marker.
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
}

void appendCopyNumber(std::string& out, std::optional<double> number) {
  if (number)
    appendNumber(out, *number);
  else
    out += "\\N";
}

void ArrayLiteral::separate() {
  if (!empty_) text_.push_back(',');
  empty_ = false;
}

void ArrayLiteral::addText(std::optional<std::string_view> text) {
  separate();
  if (!text) {
    text_ += "NULL";
    return;
  }
  // Quoted, so that the text NULL, an empty text or a comma stays an element's content.
  text_.push_back('"');
  for (char c : *text) {
    if (c == '"' || c == '\\') text_.push_back('\\');
    text_.push_back(c);
  }
  text_.push_back('"');
}

void ArrayLiteral::addNumber(std::optional<double> number) {
  separate();
  if (number)
    appendNumber(text_, *number);
  else
    text_ += "NULL";
}

const std::string& ArrayLiteral::finish() {
  text_.push_back('}');
  return text_;
}

}  // namespace imq::store::detail
