#include "quotes/filechecks.h"

#include <sys/stat.h>

#include "host/core/consiste.h"
#include "host/core/errors.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::quotes {

namespace {

bool IsExistingFile(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  struct stat st {};
  return ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A date part the server handed back through a by-reference argument.
std::string DatePartText(const OleVariant& v, const char* what) {
  switch (v.kind()) {
    case OleVariant::Kind::Text:
      return v.toText();
    case OleVariant::Kind::Int:
      return std::to_string(v.toInt());
    default:
      throw EServerResult(std::string("the application server handed back a ") + what +
                          " that is not a text (" + v.describe() + ")");
  }
}

}  // namespace

void Vd_Arquivo(std::string_view pathText, const TMessages& msg, const FocusPath& focusPath) {
  try {
    if (EmptyString(pathText)) MensErro(msg.Msg("Arq_INF"), true);
    if (!IsExistingFile(pathText)) MensErro(msg.Msg("Arq_Err"), true);
  } catch (...) {
    if (focusPath) focusPath();
    throw;
  }
}

void ClearETL(const std::string& path, const TMessages& msg, serverlink::IRdmImpBovespa& server,
              std::int32_t& inNumReg, const SetCaption& setPeriodCaption) {
  std::string year = "9999", month = "99", day = "99";
  {
    QuotesFile file(path);  // closed on every path when it leaves this block
    inNumReg = 0;
    std::string_view line;
    while (file.readLine(line)) {
      if (RecordType(line) != kQuoteType) continue;
      const QuoteLine quote(line);
      if (DateBefore(quote.date(), DateText{year, month, day})) {
        year = quote.year();
        month = quote.month();
        day = quote.day();
      }
      ++inNumReg;
    }
    file.close();
  }
  if (month == "99" || day == "99" || year == "9999") MensErro(msg.Msg("Arq_Inv"), true);

  OleVariant vMonth(month), vYear(year), vDay(day);
  CheckResultServ(server.SetDelDtSup(vMonth, vYear, vDay), true, 0);
  const std::string caption = DatePartText(vDay, "day") + "/" + DatePartText(vMonth, "month") +
                              "/" + DatePartText(vYear, "year") + " a ";
  if (setPeriodCaption) setPeriodCaption(caption);
}

void Vd_Header(const std::string& path, const TMessages& msg, const FocusPath& focusPath) {
  try {
    QuotesFile file(path);
    std::string marker;
    std::string_view line;
    while (file.readLine(line)) {
      if (RecordType(line) != kHeaderType) continue;
      marker = HeaderLine(line).marker();
      if (marker != kHeaderMarker) MensErro(msg.Msg("Arq_Inv"), true);
    }
    if (EmptyString(marker)) MensErro(msg.Msg("Arq_Inv"), true);
    file.close();
  } catch (...) {  // the file is closed by now: its destructor ran during the unwinding
    if (focusPath) focusPath();
    throw;
  }
}

}  // namespace imq::quotes
