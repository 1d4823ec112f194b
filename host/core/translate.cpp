/*
 * Looks texts up in Qt's installed translations, converts them to 1252 and fills their numbered
 * places in a single pass.
 */
#include "host/core/translate.h"

#include <QCoreApplication>
#include <QString>

#include "host/core/codepage.h"

namespace imq {

std::string tr(const char* context, const char* sourceUtf8) {
  const QString text = QCoreApplication::translate(context, sourceUtf8);
  return utf8ToCp1252(text.toStdString());
}

std::string trArg(const char* context, const char* sourceUtf8,
                  std::initializer_list<std::string_view> args) {
  const std::string pattern = tr(context, sourceUtf8);
  std::string out;
  out.reserve(pattern.size() + 32);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // Only one digit is read, so "%12" is %1 followed by "2". A number without an argument stays
    // in the text as written.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (n < args.size()) {
        // Inserted text is not scanned again: a "%1" inside an argument survives.
        out.append(*(args.begin() + n));
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace imq
