#include "engine/aggregation.h"

#include <array>

#include "base/translate.h"
#include "quotes/conversions.h"
#include "quotes/pieces.h"
#include "quotes/quotelines.h"

namespace imq::engine {

namespace {

// The degree sign of code page 1252, which leads each label's ending ("1\xB0" "Bim").
constexpr char kDegreeSign = '\xB0';

PeriodLabel Label(std::int32_t month, int months, std::string_view ending) {
  // Integer division truncates toward zero, as the quotient taken on reals and cut does.
  const std::int64_t number = (static_cast<std::int64_t>(month) - 1) / months + 1;
  std::string label = std::to_string(number);
  label += kDegreeSign;
  label += ending;
  return PeriodLabel(label);
}

PeriodLabels FormLabels(std::int32_t month) {
  return {Label(month, 2, "Bim"), Label(month, 3, "Tri"), Label(month, 6, "Sem")};
}

}  // namespace

PeriodLabels LabelsOfMonth(std::int32_t month) {
  // A two-character month piece converts to -9..99; those labels are formed once.
  static const auto table = [] {
    std::array<PeriodLabels, 109> t;
    for (int m = -9; m <= 99; ++m) t[m + 9] = FormLabels(m);
    return t;
  }();
  if (month >= -9 && month <= 99) return table[month + 9];
  return FormLabels(month);
}

QuoteValues PrepareQuote(std::string_view line, RunState& run) {
  const quotes::QuoteLine piece(line);
  QuoteValues q;
  q.year = piece.year();
  q.month = piece.month();
  q.day = piece.day();
  q.monthNumber = quotes::ToWholeNumber(q.month, QT_TRANSLATE_NOOP("quotes", "mês"));
  q.labels = LabelsOfMonth(q.monthNumber);
  q.ticker = quotes::Trim(piece.ticker());
  q.shortName = piece.shortName();
  const std::string_view averageText = piece.average();
  const std::string_view lastText = piece.last();

  if (quotes::DateBefore({run.latestYear, run.latestMonth, run.latestDay}, piece.date())) {
    run.latestYear = q.year;
    run.latestMonth = q.month;
    run.latestDay = q.day;
  }

  q.average = quotes::ToPrice(averageText, QT_TRANSLATE_NOOP("quotes", "preço médio"));
  q.last = quotes::ToPrice(lastText, QT_TRANSLATE_NOOP("quotes", "preço do último negócio"));
  return q;
}

void StoreQuote(const QuoteValues& q, QuoteRecordSets& s, RunState& run) {
  const std::array<std::string_view, 4> key{q.ticker, q.day, q.month, q.year};
  const dataset::TLocateOptions anyCase{.caseInsensitive = true};
  // Both lookups below miss the cache on a large run: cdsImportacao's bucket is on its way
  // while cdsMedia's lookup fetches its own (before its post) and waits for it.
  s.cdsImportacao.Prefetch(kQuoteKeyFields, key);

  if (s.cdsMedia.Locate(kQuoteKeyFields, key, anyCase)) {
    s.cdsMedia.Edit();
    s.cdsMediaNRREG->SetAsInteger(s.cdsMediaNRREG->AsInteger() + 1);
    s.cdsMediaVRTOTAL->SetAsFloat(s.cdsMediaVRTOTAL->AsFloat() + q.average);
    ++run.grouped;
  } else {
    s.cdsMedia.Insert();
    s.cdsMediaCDNEGOPAPEL->SetAsString(q.ticker);
    s.cdsMediaANETLBOV->SetAsString(q.year);
    s.cdsMediaMEETLBOV->SetAsString(q.month);
    s.cdsMediaDIETLBOV->SetAsString(q.day);
    s.cdsMediaNRREG->SetAsInteger(1);
    s.cdsMediaVRTOTAL->SetAsFloat(q.average);
  }
  // Both read back from the row after the writes above.
  s.cdsMediaVRMEDIA->SetAsFloat(s.cdsMediaVRTOTAL->AsFloat() / s.cdsMediaNRREG->AsInteger());

  if (s.cdsImportacao.Locate(kQuoteKeyFields, key, anyCase)) {
    s.cdsImportacao.Edit();
    s.cdsImportacaoVRMEDPAPEL->SetAsFloat(s.cdsMediaVRMEDIA->AsFloat());
    s.cdsImportacaoVRULTPAPEL->SetAsFloat(q.last);
  } else {
    s.cdsImportacao.Insert();
    s.cdsImportacaoCDNEGOPAPEL->SetAsString(q.ticker);
    s.cdsImportacaoNMEMIPAPEL->SetAsString(q.shortName);
    s.cdsImportacaoANETLBOV->SetAsString(q.year);
    s.cdsImportacaoMEETLBOV->SetAsString(q.month);
    s.cdsImportacaoDIETLBOV->SetAsString(q.day);
    s.cdsImportacaoBIETLBOV->SetAsString(q.labels.bimester.view());
    s.cdsImportacaoSEETLBOV->SetAsString(q.labels.semester.view());
    s.cdsImportacaoTRETLBOV->SetAsString(q.labels.trimester.view());
    s.cdsImportacaoVRMEDPAPEL->SetAsFloat(q.average);
    s.cdsImportacaoVRULTPAPEL->SetAsFloat(q.last);
    ++run.inserted;
  }
}

}  // namespace imq::engine
