// What imq-import prints: the progress line, the history lines, and the exit status a failure
// stands for.
#include <gtest/gtest.h>

#include <QDateTime>
#include <cstdio>

#include "apps/import/historylist.h"
#include "apps/import/importtool.h"
#include "apps/import/progressline.h"
#include "engine/importengine.h"
#include "base/errors.h"
#include "host/net/netconnection.h"

namespace imq::import {
namespace {

TEST(Progress, Durations) {
  EXPECT_EQ(formatDuration(0), "0:00");
  EXPECT_EQ(formatDuration(4.4), "0:04");
  EXPECT_EQ(formatDuration(59.6), "1:00");
  EXPECT_EQ(formatDuration(3725), "1:02:05");
  EXPECT_EQ(formatDuration(-3), "0:00");
}

struct ProgressCase {
  long long done, total;
  double seconds;
  const char* line;
};

class ProgressLines : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressLines, SayDoneTotalShareRateAndTimeLeft) {
  EXPECT_EQ(formatProgress(GetParam().done, GetParam().total, GetParam().seconds), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProgressLines,
    ::testing::Values(ProgressCase{0, 1860002, 0, "0/1860002 linhas (0,0%)"},
                      ProgressCase{123456, 1860002, 0.5,
                                   "123456/1860002 linhas (6,6%)  246912 linhas/s  faltam 0:07"},
                      ProgressCase{551, 551, 0.02, "551/551 linhas (100,0%)  27550 linhas/s"},
                      ProgressCase{10, 0, 1, "10/0 linhas (100,0%)  10 linhas/s"}));

TEST(Progress, NothingIsDrawnWithoutATerminal) {
  ProgressLine none(nullptr);
  none.start(10);
  none.update(5);
  none.finish();  // nothing to do, nothing to crash on
}

TEST(Progress, TheLineIsRedrawnInPlaceAndClearedAtTheEnd) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  {
    ProgressLine line(out, std::chrono::milliseconds(0));
    line.start(100);
    line.update(10);
    line.update(100);
    line.finish();
  }
  std::fclose(out);
  const std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.front(), '\r');
  EXPECT_NE(text.find("10/100 linhas (10,0%)"), std::string::npos) << text;
  EXPECT_NE(text.find("\r100/100 linhas (100,0%)"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\r');  // cleared: what comes next starts at the margin
}

OleVariant Row(std::string outcome, OleVariant clearedFrom, std::string error = {}) {
  return OleVariant(std::vector<OleVariant>{
      OleVariant(7), OleVariant("2026-12-18T13:40:01Z"), OleVariant("2026-12-18T13:40:09Z"),
      OleVariant("127.0.0.1"), OleVariant("COTAHIST_A2021.ZIP"), clearedFrom, OleVariant(12),
      OleVariant(3), OleVariant(2500), OleVariant(4), OleVariant(std::move(outcome)),
      OleVariant(std::move(error))});
}

TEST(History, ALineHasTheFilePeriodCountsAndOutcome) {
  const std::string line = formatHistoryRow(historyRowFrom(Row("completed", "04/01/2021")));
  const std::string local = QDateTime::fromString("2026-12-18T13:40:01Z", Qt::ISODate)
                                .toLocalTime()
                                .toString("dd/MM/yyyy HH:mm:ss")
                                .toStdString();
  EXPECT_EQ(
      line,
      "  " + local +
          "  127.0.0.1  COTAHIST_A2021.ZIP  a partir de 04/01/2021  2500 inseridos, 4 alterados, "
          "12 removidos, 3 lotes  conclu\xC3\xAD"
          "da");
}

struct MarkCase {
  const char* outcome;
  bool cleared;
  bool marked;
};

class HistoryMarks : public ::testing::TestWithParam<MarkCase> {};

// Only an import that ended badly after its clearing left the store without part of a file.
TEST_P(HistoryMarks, FlagIncompleteImports) {
  const auto& c = GetParam();
  const std::string line = formatHistoryRow(historyRowFrom(
      Row(c.outcome, c.cleared ? OleVariant("04/01/2021") : OleVariant(), "falha\nrede caiu")));
  EXPECT_EQ(line.rfind("! ", 0) == 0, c.marked) << line;
  EXPECT_EQ(line.find("INCOMPLETO: importe o arquivo novamente") != std::string::npos, c.marked)
      << line;
  if (std::string(c.outcome) != "completed") {
    EXPECT_NE(line.find("(rede caiu)"), std::string::npos) << line;  // the cause, last line
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, HistoryMarks,
    ::testing::Values(MarkCase{"completed", true, false}, MarkCase{"stopped", true, false},
                      MarkCase{"running", true, false}, MarkCase{"failed", true, true},
                      MarkCase{"cutoff", true, true}, MarkCase{"failed", false, false},
                      MarkCase{"cutoff", false, false}));

TEST(History, NoRowsAndRowsOfAnotherShape) {
  EXPECT_EQ(formatHistory(OleVariant(std::vector<OleVariant>{})),
            std::vector<std::string>{"Nenhuma importa\xC3\xA7\xC3\xA3o registrada."});
  EXPECT_THROW(formatHistory(OleVariant(std::vector<OleVariant>{OleVariant(1)})), EServerResult);
  EXPECT_THROW(formatHistory(OleVariant("x")), EServerResult);
}

template <typename E>
std::exception_ptr Failure(E e) {
  return std::make_exception_ptr(std::move(e));
}

TEST(ExitCodes, FollowTheKindOfFailure) {
  EXPECT_EQ(exitCodeFor(Failure(EMensErro("Arq_Inv"))), kExitRefused);
  EXPECT_EQ(exitCodeFor(Failure(EConvertError("Linha 4"))), kExitRefused);
  EXPECT_EQ(exitCodeFor(Failure(EInOutError(ENOENT, "/x.zip", "opening"))), kExitRefused);
  EXPECT_EQ(exitCodeFor(Failure(engine::EFileChanged("mudou"))), kExitRefused);
  EXPECT_EQ(exitCodeFor(Failure(EConnectionError("recusada"))), kExitServer);
  EXPECT_EQ(exitCodeFor(Failure(net::EConnectionSetting("caFile"))), kExitUsage);
  EXPECT_EQ(exitCodeFor(Failure(EServerResult("falhou"))), kExitServer);
  // After the clearing, the failure behind it decides.
  EXPECT_EQ(exitCodeFor(Failure(engine::EImportIncomplete(
                "parte", std::make_exception_ptr(EConnectionError("caiu"))))),
            kExitServer);
  EXPECT_EQ(exitCodeFor(Failure(engine::EImportIncomplete(
                "parte", std::make_exception_ptr(engine::EFileChanged("mudou"))))),
            kExitRefused);
}

}  // namespace
}  // namespace imq::import
