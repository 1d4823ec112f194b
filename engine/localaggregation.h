#pragma once
// A whole quotes file aggregated into local record sets, with no server: what the import run
// would hold, line by line, for a server that stores nothing yet. Used by the summary tool,
// the benchmark and the tests.

#include <cstdint>
#include <string>

#include "engine/aggregation.h"
#include "engine/quoterecordsets.h"

namespace imq::engine {

struct AggregationSummary {
  std::int64_t lines = 0;       // every line of the file
  std::int64_t quoteLines = 0;  // lines of type "01"
  // Earliest date as the period scan finds it (9999/99/99 when there is no quote line).
  std::string firstYear = "9999", firstMonth = "99", firstDay = "99";
  RunState run;           // latest date, inserted and grouped counts
  std::int32_t keys = 0;  // rows of cdsMedia: ticker-day keys
};

// Opens both record sets empty (closing them first), aggregates every quote line of the file
// and leaves them open with their rows posted. The change log of cdsImportacao is merged
// every batch (kBatchLines lines), as the sends of a run would, so it does not grow with the file.
// Conversion errors carry the file line number.
// expectedRows, when known (the quote lines a check counted), sizes the record sets' lookups
// at once.
AggregationSummary AggregateFileLocally(const std::string& path, QuoteRecordSets& sets,
                                        int expectedRows = 0);

}  // namespace imq::engine
