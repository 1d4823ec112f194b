#include "quotes/filechecks.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/consiste.h"
#include "base/translate.h"
#include "quotes/conversions.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::quotes {

namespace {

bool IsExistingFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsControl(char c) {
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

std::string LineText(std::int64_t line) {
  return std::to_string(line);
}

// The problem of one quote line, or an empty text. Converts as the aggregation does.
std::string QuoteLineProblem(std::string_view text, std::int64_t lineNumber) {
  const QuoteLine quote(text);
  // Formed only for a problem: the pass must stay cheap for the lines that have none.
  const auto n = [lineNumber] { return LineText(lineNumber); };
  if (quote.length() < QuoteLine::kMinLength)
    return trArg("ImportChecks",
                 "Linha %1: a linha de cotação tem %2 caracteres; ela deve ter ao menos %3, até o "
                 "fim do último preço",
                 {n(), std::to_string(quote.length()), std::to_string(QuoteLine::kMinLength)});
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

// The problem of a trailer line, or an empty text; count receives its line count.
std::string TrailerProblem(std::string_view text, std::int64_t lineNumber, std::int64_t& count) {
  const auto n = [lineNumber] { return LineText(lineNumber); };
  const std::string_view marker = Piece(text, 3, 8);
  if (marker != kHeaderMarker)
    return trArg("ImportChecks",
                 "Linha %1: o registro final (trailer) não traz a marca COTAHIST ('%2')",
                 {n(), Shown(marker)});
  const std::string_view digits = Piece(text, 32, 11);
  bool ok = digits.size() == 11;
  std::int64_t value = 0;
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

}  // namespace

void Vd_Arquivo(std::string_view pathText, const std::string& fileSystemPath,
                const TMessages& msg) {
  if (EmptyString(pathText)) MensErro(msg.Msg("Arq_INF"), true);
  if (!IsExistingFile(fileSystemPath)) MensErro(msg.Msg("Arq_Err"), true);
}

FileScan ScanFile(const std::string& path) {
  FileScan scan;
  QuotesFile file(path);  // closed on every path when it goes
  auto problem = [&](std::string text, std::int64_t line) {
    if (!scan.problem.empty() || text.empty()) return;
    scan.problem = std::move(text);
    scan.problemLine = line;
  };

  // The file is one section or several, each a header, its lines and its trailer, which counts
  // the section's lines. After a trailer only empty lines may stand until the next header.
  std::int64_t sectionStart = 1;
  std::int64_t trailerLine = 0;    // the current section's trailer; 0 while none
  std::int64_t trailerCount = -1;  // the line count it carries; -1 when it carries none
  // A section ends at the next section's header (at) or at the end of the file (at 0).
  auto closeSection = [&](std::int64_t at) {
    const std::int64_t lines = trailerLine - sectionStart + 1;
    if (trailerCount < 0 || trailerCount == lines) return;
    if (at == 0 && sectionStart == 1)
      problem(
          trArg("ImportChecks", "O arquivo tem %1 linhas, mas o registro final (trailer) indica %2",
                {LineText(lines), LineText(trailerCount)}),
          0);
    else
      problem(trArg("ImportChecks",
                    "Linha %1: a parte do arquivo das linhas %2 a %1 tem %3 linhas, mas o seu "
                    "registro final (trailer) indica %4",
                    {LineText(trailerLine), LineText(sectionStart), LineText(lines),
                     LineText(trailerCount)}),
              trailerLine);
  };

  std::string_view line;
  try {
    while (file.readLine(line)) {
      const std::int64_t n = ++scan.lines;
      const std::string_view type = RecordType(line);
      if (type == kHeaderType && HeaderLine(line).marker() != kHeaderMarker) {
        scan.header = FileScan::Header::Invalid;
        return scan;
      }
      if (!line.empty()) {
        scan.hasTrailer = type == kTrailerType;
        scan.trailerCount = 0;
      }
      if (trailerLine != 0 && !line.empty()) {
        if (type == kHeaderType) {
          closeSection(n);
          sectionStart = n;
          trailerLine = 0;
        } else {
          problem(trArg("ImportChecks",
                        "Linha %1: há linhas depois do registro final (trailer), na linha %2",
                        {LineText(n), LineText(trailerLine)}),
                  n);
        }
      }
      if (type == kQuoteType) {
        const QuoteLine quote(line);
        if (DateBefore(quote.date(), DateText{scan.firstYear, scan.firstMonth, scan.firstDay})) {
          scan.firstYear = quote.year();
          scan.firstMonth = quote.month();
          scan.firstDay = quote.day();
        }
        if (DateBefore(DateText{scan.lastYear, scan.lastMonth, scan.lastDay}, quote.date())) {
          scan.lastYear = quote.year();
          scan.lastMonth = quote.month();
          scan.lastDay = quote.day();
        }
        ++scan.quoteLines;
        if (scan.problem.empty()) problem(QuoteLineProblem(line, n), n);
      } else if (type == kHeaderType) {
        if (scan.header == FileScan::Header::Missing) scan.header = FileScan::Header::Valid;
      } else if (type == kTrailerType) {
        std::int64_t count = -1;
        problem(TrailerProblem(line, n, count), n);
        scan.trailerCount = count < 0 ? 0 : count;
        if (trailerLine == 0) {
          trailerLine = n;
          trailerCount = count;
        }
      }
    }
  } catch (const ELineTooLong& e) {
    // Nothing after it can be read as lines; what came before stands.
    scan.lines = e.lineNumber();
    problem(trArg("ImportChecks",
                  "Linha %1: a linha tem mais de %2 caracteres; as linhas de um arquivo de "
                  "cotações têm 245",
                  {LineText(e.lineNumber()), std::to_string(QuotesFile::kMaxLineLength)}),
            e.lineNumber());
    file.close();
    return scan;
  }
  if (trailerLine != 0) closeSection(0);
  scan.digest = file.digest();
  file.close();
  // A file without a quote date that can start the period is refused as a whole (Arq_Inv),
  // whatever its lines hold.
  if (!scan.periodFound()) {
    scan.problem.clear();
    scan.problemLine = 0;
  }
  return scan;
}

}  // namespace imq::quotes
