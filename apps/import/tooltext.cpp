#include "apps/import/tooltext.h"

#include <QLocale>

#include "base/codepage.h"
#include "base/translate.h"
#include "host/core/programtranslations.h"

namespace imq::import {

QString qtr(const char* sourceUtf8) {
  return QString::fromStdString(cp1252ToUtf8(tr(kTextContext, sourceUtf8)));
}

std::string utr(const char* sourceUtf8, std::initializer_list<std::string_view> args) {
  // The arguments come as UTF-8 (paths, numbers): they are put in after the conversion, so a
  // character outside 1252 in a path survives.
  // One pass, so an argument holding "%2" stays as it is.
  const std::string text = qtr(sourceUtf8).toStdString();
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t n = i + 1 < text.size() ? static_cast<std::size_t>(text[i + 1] - '1') : 9;
    if (text[i] == '%' && n < args.size()) {
      out += *(args.begin() + n);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string toConsole(std::string_view cp1252) {
  return cp1252ToUtf8(cp1252);
}

std::string localDecimal(std::string number) {
  const std::string point =
      QLocale(RunLanguage(QString::fromStdString(UserLanguage()))).decimalPoint().toStdString();
  const std::size_t at = number.find('.');
  if (at != std::string::npos) number.replace(at, 1, point);
  return number;
}

std::string countText(long long count, const char* singularUtf8, const char* pluralUtf8) {
  return utr(count == 1 ? singularUtf8 : pluralUtf8, {std::to_string(count)});
}

}  // namespace imq::import
