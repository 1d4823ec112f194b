/*
 * Checks single lines of a quotes file and words what is wrong with them as translated text, where
 * an empty result means no problem. The quote line and trailer checks cut their pieces out of the
 * line and stop at the first fault; the remaining functions only format a fault their caller has
 * already found. No state is kept between calls, and line numbers serve only for the messages.
 * Pieces quoted from a line generally pass through Shown(), so stray control bytes stay visible.
 */
#include "quotes/linechecks.h"

#include <cstdio>

#include "base/translate.h"
#include "quotes/conversions.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::quotes {

namespace {

bool IsControl(char c) {
  // Where char is signed, a 1252 letter such as 0xE9 would be -23 and pass for a control byte
  // without this cast.
  const auto b = static_cast<unsigned char>(c);
  return b < 0x20 || b == 0x7F;
}

// The text as a user can read it in a message: control bytes written as \xNN.
std::string Shown(std::string_view text) {
  std::string s;
  for (char c : text) {
    if (IsControl(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      s += hex;
    } else {
      s += c;
    }
  }
  return s;
}

bool HasControl(std::string_view text) {
  for (char c : text)
    if (IsControl(c)) return true;
  return false;
}

}  // namespace

// The order of the checks decides which problem is reported: a line with both a bad month and a
// bad price is reported for its month.
std::string QuoteLineProblem(std::string_view text, std::int64_t lineNumber) {
  const QuoteLine quote(text);
  // Formed only for a problem: the pass must stay cheap for the lines that have none.
  const auto n = [lineNumber] { return std::to_string(lineNumber); };
  if (quote.length() < QuoteLine::kMinLength)
    return trArg("ImportChecks",
                 "Linha %1: a linha de cotação tem %2 caracteres; ela deve ter ao menos %3, até o "
                 "fim do último preço",
                 {n(), std::to_string(quote.length()), std::to_string(QuoteLine::kMinLength)});
  // Tried before the calendar check so that a month that is no number gets its own message, apart
  // from a number that is no month. The converted value is not needed.
  try {
    ToWholeNumber(quote.month(), "month");
  } catch (const EPieceConvertError&) {
    return trArg("ImportChecks", "Linha %1: mês '%2' não é um número", {n(), Shown(quote.month())});
  }
  switch (CalendarDateFault(quote.year(), quote.month(), quote.day())) {
    case DateFault::None:
      break;
    case DateFault::Year:
      return trArg("ImportChecks",
                   "Linha %1: ano '%2' não é válido (quatro algarismos, de 0001 a 9999)",
                   {n(), Shown(quote.year())});
    case DateFault::Month:
      return trArg("ImportChecks", "Linha %1: mês '%2' não existe (de 01 a 12)",
                   {n(), Shown(quote.month())});
    case DateFault::Day: {
      const std::string date =
          Shown(quote.day()) + "/" + std::string(quote.month()) + "/" + std::string(quote.year());
      return trArg("ImportChecks", "Linha %1: data %2 não existe", {n(), date});
    }
  }
  // Pairs a price's text with its two possible messages. QT_TRANSLATE_NOOP only marks them for the
  // translation tools; trArg looks up the translation when a message is formed.
  struct Price {
    std::string_view text;
    const char* message;
    const char* outOfRange;
  };
  const Price prices[] = {
      {quote.average(),
       QT_TRANSLATE_NOOP("ImportChecks", "Linha %1: preço médio '%2' não é um número"),
       QT_TRANSLATE_NOOP("ImportChecks",
                         "Linha %1: preço médio '%2' está fora do intervalo aceito (de -%3 a %3)")},
      {quote.last(),
       QT_TRANSLATE_NOOP("ImportChecks", "Linha %1: último preço '%2' não é um número"),
       QT_TRANSLATE_NOOP(
           "ImportChecks",
           "Linha %1: último preço '%2' está fora do intervalo aceito (de -%3 a %3)")},
  };
  for (const Price& p : prices) {
    try {
      ToPrice(p.text, "price");
    } catch (const EPieceConvertError& e) {
      // The exception tells its cases apart only by their text here, so this literal and its
      // "quotes" context must stay the same as those ToPrice raises for a price out of range. Any
      // other text is reported as not a number.
      const bool range = e.problem() == tr("quotes", "está fora do intervalo");
      if (!range) return trArg("ImportChecks", p.message, {n(), Shown(p.text)});
      char bound[32];
      std::snprintf(bound, sizeof bound, "%g", kMaxPrice);
      return trArg("ImportChecks", p.outOfRange, {n(), Shown(p.text), bound});
    }
  }
  // The store keys a quote by its ticker code, trimmed as the aggregation trims it.
  if (Trim(quote.ticker()).empty())
    return trArg("ImportChecks", "Linha %1: código de negociação (caracteres 13 a 24) em branco",
                 {n()});
  // Looks at the whole piece, not the trimmed one that the blank check uses.
  if (HasControl(quote.ticker()))
    return trArg("ImportChecks",
                 "Linha %1: código de negociação '%2' contém caracteres de controle, que não "
                 "podem ser gravados",
                 {n(), Shown(quote.ticker())});
  if (HasControl(quote.shortName()))
    return trArg("ImportChecks",
                 "Linha %1: nome resumido '%2' contém caracteres de controle, que não podem ser "
                 "gravados",
                 {n(), Shown(quote.shortName())});
  return {};
}

std::string TrailerProblem(std::string_view text, std::int64_t lineNumber, std::int64_t& count) {
  // Set first so that both problem returns below leave -1; only a complete total replaces it.
  count = -1;
  const auto n = [lineNumber] { return std::to_string(lineNumber); };
  const std::string_view marker = Piece(text, 3, 8);
  if (marker != kHeaderMarker)
    return trArg("ImportChecks",
                 "Linha %1: o registro final (trailer) não traz a marca COTAHIST ('%2')",
                 {n(), Shown(marker)});
  const std::string_view digits = Piece(text, 32, 11);
  // A line that ends early may give fewer digits, which the loop alone would accept.
  bool ok = digits.size() == 11;
  std::int64_t value = 0;
  // Goes on after a bad character, as the value is then discarded. Eleven digits reach at most
  // 99999999999, well within 64 bits; "00000000245" gives 245.
  for (char c : digits) {
    if (c < '0' || c > '9') ok = false;
    value = value * 10 + (c - '0');
  }
  if (!ok)
    return trArg("ImportChecks",
                 "Linha %1: o registro final (trailer) não traz o total de linhas do arquivo "
                 "(11 algarismos nos caracteres 32 a 42: '%2')",
                 {n(), Shown(digits)});
  count = value;
  return {};
}

std::string LinesAfterTrailerProblem(std::int64_t lineNumber, std::int64_t trailerLine) {
  return trArg("ImportChecks",
               "Linha %1: há linhas depois do registro final (trailer), na linha %2",
               {std::to_string(lineNumber), std::to_string(trailerLine)});
}

std::string SectionCountProblem(std::int64_t sectionStart, std::int64_t trailerLine,
                                std::int64_t count, bool wholeFile) {
  const std::int64_t lines = trailerLine - sectionStart + 1;
  if (wholeFile)
    return trArg("ImportChecks",
                 "O arquivo tem %1 linhas, mas o registro final (trailer) indica %2",
                 {std::to_string(lines), std::to_string(count)});
  return trArg("ImportChecks",
               "Linha %1: a parte do arquivo das linhas %2 a %1 tem %3 linhas, mas o seu registro "
               "final (trailer) indica %4",
               {std::to_string(trailerLine), std::to_string(sectionStart), std::to_string(lines),
                std::to_string(count)});
}

// The limit in the message follows kMaxLineLength, while 245, the usual length, is part of the
// translated text itself.
std::string LineTooLongProblem(std::int64_t lineNumber) {
  return trArg("ImportChecks",
               "Linha %1: a linha tem mais de %2 caracteres; as linhas de um arquivo de cotações "
               "têm 245",
               {std::to_string(lineNumber), std::to_string(QuotesFile::kMaxLineLength)});
}

}  // namespace imq::quotes
