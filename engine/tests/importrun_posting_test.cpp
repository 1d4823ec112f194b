// The import engine with the change posting it binds to cdsImportacao.AfterPost itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/packetcodec.h"
#include "engine/importengine.h"
#include "engine/quoterecordsets.h"
#include "engine/tests/fakeimportview.h"
#include "quotes/tests/fakeserver.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::engine {
namespace {

// Reads the first new value of each change, keeping the packet's order, so a caller's comparison
// checks the order of the rows as well as which were sent. std::get throws if that value is not a
// string.
std::vector<std::string> TickersOf(const OleVariant& packet) {
  std::vector<std::string> tickers;
  for (const auto& change : dataset::parseChangePacket(packet.packetJson()).changes)
    tickers.push_back(std::get<std::string>(change.newValues.at(0)));
  return tickers;
}

TEST(ImportEngineWithChangePosting, SendsTheBatchesOfTheFile) {
  imq::testing::TempDir dir;
  std::vector<std::string> lines{imq::testing::HeaderLineText()};
  for (int n = 2; n < 2500; ++n) {
    imq::testing::Quote q;
    q.ticker = "T" + std::to_string(n);
    lines.push_back(q.line());
  }
  lines.push_back(imq::testing::TrailerLineText(2500));

  imq::testing::FakeImportView view;
  view.path = dir.write("quotes.txt", imq::testing::Crlf(lines));
  const TMessages msg = imq::testing::ScreenMessages();
  imq::testing::FakeRdmImpBovespa server;
  {
    // GetOpen has to hand the engine a packet with the columns but no rows, so it is taken from a
    // newly created data set.
    QuoteRecordSets empty;
    empty.cdsImportacao.CreateDataSet();
    server.getOpenPacket = empty.cdsImportacao.Data();
  }
  ImportEngine run(view, view, msg, server);
  run.run(view.request());

  ASSERT_EQ(server.changePackets.size(), 3u);
  auto range = [](int from, int to) {
    std::vector<std::string> t;
    for (int n = from; n <= to; ++n) t.push_back("T" + std::to_string(n));
    return t;
  };
  EXPECT_EQ(TickersOf(server.changePackets[0]), range(2, 1000));
  EXPECT_EQ(TickersOf(server.changePackets[1]), range(1001, 2000));
  EXPECT_EQ(TickersOf(server.changePackets[2]), range(2001, 2499));
  EXPECT_EQ(view.totImp, "2498");
  EXPECT_FALSE(run.recordSets().cdsImportacao.Active());
}

}  // namespace
}  // namespace imq::engine
