// The exchange's own demonstration file, end to end: 551 quote lines on 479 ticker-day keys.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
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
  EXPECT_EQ(s.run.grouped, 72);
  EXPECT_EQ(s.run.inserted, 479);
  EXPECT_EQ(sets.cdsImportacao.RecordCount(), 479);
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
    ASSERT_TRUE(sets.cdsImportacao.Locate(kQuoteKeyFields, {ticker, day, month, year},
                                          {.caseInsensitive = true}));
    EXPECT_DOUBLE_EQ(sets.cdsImportacaoVRMEDPAPEL->AsFloat(), sets.cdsMediaVRMEDIA->AsFloat());
    EXPECT_EQ(sets.cdsImportacaoBIETLBOV->AsString(),
              "1\xB0"
              "Bim");
  }
  EXPECT_EQ(lines, 551);
}

std::string RunCommand(const std::string& command, int& status) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe.get())) > 0) out.append(buf.data(), n);
  status = ::pclose(pipe.release());
  return out;
}

TEST(SummaryTool, PrintsTheSampleCounts) {
  int status = -1;
  const std::string out = RunCommand(
      std::string("'") + IMQ_BIN_DIR + "/imq-quotes-summary' '" + IMQ_SAMPLE_FILE + "'", status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("quote lines:     551\n"), std::string::npos) << out;
  EXPECT_NE(out.find("period:          12/02/2003 a 12/02/2003\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ticker-day keys: 479\n"), std::string::npos) << out;
  EXPECT_NE(out.find("grouped lines:   72\n"), std::string::npos) << out;
  EXPECT_NE(out.find("inserted:        479\n"), std::string::npos) << out;
}

TEST(SummaryTool, MissingFileFailsWithThePath) {
  int status = -1;
  const std::string out = RunCommand(
      std::string("'") + IMQ_BIN_DIR + "/imq-quotes-summary' /nonexistent/q.txt 2>&1", status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("/nonexistent/q.txt"), std::string::npos) << out;
}

}  // namespace
}  // namespace imq::engine
