#pragma once
// imq-import's own texts: Portuguese sources in the user's language (imq::tr), as Qt strings
// for the command line parser and as UTF-8 for the console. Call sites mark their source texts
// with QT_TRANSLATE_NOOP("imq-import", ...), so lupdate finds them under that context.

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <string>
#include <string_view>

namespace imq::import {

inline constexpr const char* kTextContext = "imq-import";

// The text in the user's language, as a QString.
QString qtr(const char* sourceUtf8);
// The text in the user's language with %1, %2... replaced by args (UTF-8), as UTF-8.
std::string utr(const char* sourceUtf8, std::initializer_list<std::string_view> args = {});
// A text of the module (code page 1252) for the console.
std::string toConsole(std::string_view cp1252);
// A number written with "." (printf's) in the language's own way: "6,6" in Portuguese.
std::string localDecimal(std::string number);
// "1 lote" or "2 lotes": the singular text for 1, else the plural one, with %1 the count.
std::string countText(long long count, const char* singularUtf8, const char* pluralUtf8);

}  // namespace imq::import
