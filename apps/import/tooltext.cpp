/*
 * Looks up texts under one translation context and hands them out as UTF-8, converting from code
 * page 1252 where a text comes in it.
 */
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
  return trUtf8(kTextContext, sourceUtf8, args);
}

std::string toConsole(std::string_view cp1252) {
  return cp1252ToUtf8(cp1252);
}

std::string localDecimal(std::string number) {
  const std::string point =
      QLocale(RunLanguage(QString::fromStdString(UserLanguage()))).decimalPoint().toStdString();
  // Only the first point is replaced; a number without one, such as 12, comes back unchanged.
  const std::size_t at = number.find('.');
  if (at != std::string::npos) number.replace(at, 1, point);
  return number;
}

std::string countText(long long count, const char* singularUtf8, const char* pluralUtf8) {
  // Zero and negative counts take the plural text.
  return utr(count == 1 ? singularUtf8 : pluralUtf8, {std::to_string(count)});
}

}  // namespace imq::import
