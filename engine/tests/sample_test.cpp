// The exchange's own demonstration file, end to end: 551 quote lines on 479 ticker-day keys.

#include <gtest/gtest.h>

#include <string>

#include "engine/localaggregation.h"
#include "engine/quoterecordsets.h"

namespace imq::engine {
namespace {

TEST(SampleFile, AggregatesToItsKnownCounts) {
  QuoteRecordSets sets;
  const AggregationSummary s = AggregateFileLocally(IMQ_SAMPLE_FILE, sets);
  EXPECT_EQ(s.lines, 553);
  EXPECT_EQ(s.quoteLines, 551);
  EXPECT_EQ(s.keys, 479);
  // Of the 551 quote lines, 479 open a new key, which leaves 72 folded into a row already there.
  EXPECT_EQ(s.run.grouped, 72);
  EXPECT_EQ(s.run.inserted, 479);
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 479);
  // The parts are strings, so + joins them: 2003, 02 and 12 give 20030212.
  EXPECT_EQ(s.firstYear + s.firstMonth + s.firstDay, "20030212");
  EXPECT_EQ(s.run.latestYear + s.run.latestMonth + s.run.latestDay, "20030212");
  EXPECT_EQ(sets.cdsImportacao.ChangeCount(), 0);  // merged as it went
}

TEST(SampleFile, EveryKeyHoldsTheMeanOfItsLines) {
  QuoteRecordSets sets;
  AggregateFileLocally(IMQ_SAMPLE_FILE, sets);
  std::int64_t lines = 0;
  for (sets.cdsMedia.First(); !sets.cdsMedia.Eof(); sets.cdsMedia.Next()) {
    lines += sets.cdsMediaNRREG->AsInteger();
    EXPECT_DOUBLE_EQ(sets.cdsMediaVRMEDIA->AsFloat(),
                     sets.cdsMediaVRTOTAL->AsFloat() / sets.cdsMediaNRREG->AsInteger());
    const std::string ticker = sets.cdsMediaCDNEGOPAPEL->AsString();
    const std::string day = sets.cdsMediaDIETLBOV->AsString();
    const std::string month = sets.cdsMediaMEETLBOV->AsString();
    const std::string year = sets.cdsMediaANETLBOV->AsString();
    // Locate moves cdsImportacao to the matching row, which the field reads below depend on;
    // ASSERT ends the test when there is none, rather than compare against another row.
    ASSERT_TRUE(sets.cdsImportacao.Locate(kQuoteKeyFields, {ticker, day, month, year},
                                          {.caseInsensitive = true}));
    EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), sets.cdsMediaVRMEDIA->AsFloat());
    // The literal is split because B is a hex digit: joined up, the escape would read on as \xB0B.
    EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
              "1\xB0"
              "Bim");
  }
  // The line counts of the keys add up to the file's quote lines; one line dropped or counted
  // twice would change the sum.
  EXPECT_EQ(lines, 551);
}

}  // namespace
}  // namespace imq::engine
