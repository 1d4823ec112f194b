#pragma once
// Values in the text forms PostgreSQL reads: COPY's text format and array literals. These are
// data, never SQL: they travel as COPY data or as statement parameters.

#include <optional>
#include <string>
#include <string_view>

namespace imq::store::detail {

// The shortest text that reads back as the same double.
void appendNumber(std::string& out, double value);

// COPY text format: a field, escaped; nullptr and nullopt are \N.
void appendCopyText(std::string& out, std::optional<std::string_view> text);
inline void appendCopyText(std::string& out, const std::string* text) {
  appendCopyText(out, text ? std::optional<std::string_view>(*text) : std::nullopt);
}
void appendCopyNumber(std::string& out, std::optional<double> number);

// An array literal ("{\"a\",NULL}"), built element by element.
class ArrayLiteral {
 public:
  ArrayLiteral() { text_ = "{"; }
  void addText(std::optional<std::string_view> text);
  void addText(const std::string* text) {
    addText(text ? std::optional<std::string_view>(*text) : std::nullopt);
  }
  void addNumber(std::optional<double> number);
  // The literal "{...}"; the builder is spent afterwards.
  const std::string& finish();

 private:
  void separate();
  std::string text_;
  bool empty_ = true;
};

}  // namespace imq::store::detail
