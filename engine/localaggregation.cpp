/*
 * Reads a quotes file line by line, hands the lines of the quote type to AggregateQuoteLine and
 * keeps the line counts and the earliest date itself. Rows are posted before the record set's
 * change log is merged, at batch boundaries and again at the end.
 */
#include "engine/localaggregation.h"

#include "engine/batches.h"
#include "quotes/conversions.h"
#include "quotes/pieces.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::engine {

namespace {

// Does nothing unless a row is open, so a file without quote lines passes through too.
void PostPending(dataset::TClientDataSet& ds) {
  if (ds.State() == dataset::TDataSetState::dsInsert ||
      ds.State() == dataset::TDataSetState::dsEdit)
    ds.Post();
}

}  // namespace

AggregationSummary AggregateFileLocally(const std::string& path, QuoteRecordSets& sets,
                                        int expectedRows) {
  AggregationSummary summary;
  sets.cdsImportacao.Close();
  sets.cdsMedia.Close();
  sets.cdsImportacao.CreateDataSet();
  sets.cdsMedia.CreateDataSet();
  sets.cdsImportacao.ExpectRows(expectedRows);
  sets.cdsMedia.ExpectRows(expectedRows);

  quotes::QuotesFile file(path);
  std::string_view line;
  while (file.readLine(line)) {
    ++summary.lines;
    if (quotes::RecordType(line) != quotes::kQuoteType) continue;
    ++summary.quoteLines;
    const quotes::QuoteLine quote(line);
    // A date of 2003/12/30 after 2004/01/05 replaces it; a later one changes nothing.
    if (quotes::DateBefore(quote.date(),
                           {summary.firstYear, summary.firstMonth, summary.firstDay})) {
      summary.firstYear = quote.year();
      summary.firstMonth = quote.month();
      summary.firstDay = quote.day();
    }
    PostPending(sets.cdsImportacao);
    try {
      AggregateQuoteLine(line, sets, summary.run);
    } catch (const quotes::EPieceConvertError& e) {
      // AggregateQuoteLine sees one line only, so the file position is added here.
      throw e.atLine(file.lineNumber());
    }
    if (summary.lines % kBatchLines == 0) {
      PostPending(sets.cdsImportacao);
      sets.cdsImportacao.MergeChangeLog();
    }
  }
  file.close();
  PostPending(sets.cdsImportacao);
  sets.cdsImportacao.MergeChangeLog();
  PostPending(sets.cdsMedia);
  // Counted after the last row is posted.
  summary.keys = sets.cdsMedia.RecordCount();
  return summary;
}

}  // namespace imq::engine
