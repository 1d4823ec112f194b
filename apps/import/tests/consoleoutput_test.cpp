// What imq-import prints: the progress line, the history lines, and the exit status a failure
// stands for.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>

#include "apps/import/historylist.h"
#include "apps/import/importtool.h"
#include "apps/import/progressline.h"
#include "base/errors.h"
#include "engine/importengine.h"
#include "host/net/netconnection.h"

namespace imq::import {
namespace {

// Seconds are rounded to a whole number before they are split, so 59.6 becomes 60 and prints as
// 1:00 rather than 0:60. The hours appear once there are any: 3725 is 1 * 3600 + 2 * 60 + 5. A
// negative duration counts as zero.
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

// The second case shows the arithmetic: 123456 of 1860002 is 6,6%, 123456 / 0.5 s is 246912 lines
// a second, and the 1736546 lines left take about 7.03 s at that rate, shown as 0:07. At the
// start, with nothing done and no time elapsed, only the share is printed; with everything done
// the time left is dropped. A total of 0 reads as 100,0%, so the share must not be a plain
// division.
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
    // A zero interval lets both updates reach the stream; with a longer one, updates this close
    // together could be skipped and the searches below would miss their text.
    ProgressLine line(out, std::chrono::milliseconds(0));
    line.start(100);
    line.update(10);
    line.update(100);
    line.finish();
  }
  // open_memstream brings buffer and size up to date only on a flush or close, so the stream is
  // closed before they are read. The line has gone out of scope by then, while its stream was
  // still open. The buffer is the caller's to free, once text holds a copy.
  std::fclose(out);
  const std::string text(buffer, size);
  std::free(buffer);
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  EXPECT_EQ(text.front(), '\r');
  EXPECT_NE(text.find("10/100 linhas (10,0%)"), std::string::npos) << text;
  EXPECT_NE(text.find("\r100/100 linhas (100,0%)"), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\r');  // cleared: what comes next starts at the margin
}

// A row as GetHistorico sends it; incompleteFrom null: a server that predates the marker (12
// elements), "" a null marker, else its date.
OleVariant Row(std::string outcome, OleVariant clearedFrom, std::string error = {},
               const char* incompleteFrom = nullptr) {
  const OleVariant marker =
      incompleteFrom && *incompleteFrom ? OleVariant(std::string(incompleteFrom)) : OleVariant();
  // The row is read by position: 5 is the date cleared from, 6 the rows removed, 7 the batches, 8
  // the inserted, 9 the modified, 10 the outcome, 11 the error and 12 the marker. The four counts
  // differ, so a swapped pair would show in the expected text.
  std::vector<OleVariant> row{OleVariant(7),
                              OleVariant("2026-12-18T13:40:01Z"),
                              OleVariant("2026-12-18T13:40:09Z"),
                              OleVariant("127.0.0.1"),
                              OleVariant("COTAHIST_A2021.ZIP"),
                              clearedFrom,
                              OleVariant(12),
                              OleVariant(3),
                              OleVariant(2500),
                              OleVariant(4),
                              OleVariant(std::move(outcome)),
                              OleVariant(std::move(error)),
                              marker};
  // The length carries meaning: 12 elements leave the reader to its own estimate, while 13 with a
  // null marker say that nothing is incomplete.
  if (!incompleteFrom) row.pop_back();  // a server that predates the marker
  return OleVariant(std::move(row));
}

// The row's UTC start as the history should print it, converted to the zone of the machine running
// the tests so that the expectation does not depend on it. The final t adds the zone's
// abbreviation.
std::string LocalStart() {
  return QDateTime::fromString("2026-12-18T13:40:01Z", Qt::ISODate)
      .toLocalTime()
      .toString("dd/MM/yyyy HH:mm:ss t")
      .toStdString();
}

TEST(History, ALineHasTheFilePeriodCountsAndOutcome) {
  EXPECT_EQ(formatHistoryRow(historyRowFrom(Row("completed", "04/01/2021", {}, ""))),
            "  " + LocalStart() +
                "  127.0.0.1  COTAHIST_A2021.ZIP  a partir de 04/01/2021  2500 inseridos, 4 "
                "alterados, 12 removidos, 3 lotes  conclu\xC3\xAD"
                "da");
  // One of a kind is said as one.
  OleVariant one = Row("completed", OleVariant());
  auto fields = one.toArray();
  for (int i : {6, 7, 8, 9}) fields[i] = OleVariant(1);
  EXPECT_NE(formatHistoryRow(historyRowFrom(OleVariant(fields)))
                .find("nada apagado  1 inserido, 1 alterado, 1 removido, 1 lote  "),
            std::string::npos);
}

struct MarkCase {
  const char* outcome;
  bool cleared;
  const char* incompleteFrom;  // as Row takes it
  bool marked;
};

class HistoryMarks : public ::testing::TestWithParam<MarkCase> {};

// The server says which periods hold only part of a file; an older one that does not is
// estimated from the row: an import that ended badly after its clearing.
TEST_P(HistoryMarks, FlagIncompletePeriods) {
  const auto& c = GetParam();
  const std::string line = formatHistoryRow(
      historyRowFrom(Row(c.outcome, c.cleared ? OleVariant("04/01/2021") : OleVariant(),
                         "rede caiu\nfalha", c.incompleteFrom)));
  EXPECT_EQ(line.rfind("! ", 0) == 0, c.marked) << line;
  // With a marker its own date is expected; without one, the estimate starts at the clearing date.
  // For unmarked rows the same text is searched for and must be absent.
  const std::string since = c.incompleteFrom && *c.incompleteFrom ? c.incompleteFrom : "04/01/2021";
  EXPECT_EQ(line.find("per\xC3\xADodo incompleto desde " + since) != std::string::npos, c.marked)
      << line;
  if (std::string(c.outcome) != "completed") {
    EXPECT_NE(line.find("(rede caiu)"), std::string::npos) << line;  // the cause, first line
  }
}

// One outcome can go both ways: failed after a clearing is flagged when the row has no marker
// (nullptr), but not when the marker is there and null (""). The cutoff case marked 05/01/2021 was
// cleared from 04/01/2021, which shows that the marker's date is the one printed.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, HistoryMarks,
    ::testing::Values(
        MarkCase{"completed", true, nullptr, false}, MarkCase{"stopped", true, nullptr, false},
        MarkCase{"running", true, nullptr, false}, MarkCase{"failed", true, nullptr, true},
        MarkCase{"cutoff", true, nullptr, true}, MarkCase{"failed", false, nullptr, false},
        MarkCase{"cutoff", false, nullptr, false},
        // The server's marker decides: a stop after the clearing is incomplete too,
        // and a failure a later import covered is not.
        MarkCase{"stopped", true, "04/01/2021", true}, MarkCase{"cutoff", true, "05/01/2021", true},
        MarkCase{"failed", true, "", false}, MarkCase{"completed", true, "", false}));

TEST(History, ATerminalGetsAlignedColumnsUnderAHeader) {
  const std::vector<OleVariant> rows{Row("completed", "04/01/2021", {}, ""),
                                     Row("stopped", OleVariant(), {}, "12/02/2003")};
  const std::vector<std::string> lines = formatHistory(OleVariant(rows), true);
  ASSERT_EQ(lines.size(), 3u);
  // The header is indented by two characters, the width of the "! " that flagged rows begin with,
  // so that the columns line up whether or not a row is flagged.
  EXPECT_EQ(lines[0].rfind("  IN\xC3\x8D"
                           "CIO ",
                           0),
            0u)
      << lines[0];
  EXPECT_EQ(lines[2].rfind("! ", 0), 0u) << lines[2];
  // Each column starts where its header does, counted in characters.
  auto column = [](const std::string& line, const std::string& text) {
    const std::size_t at = line.find(text);
    EXPECT_NE(at, std::string::npos) << text << " in " << line;
    std::size_t chars = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the accented letter in
    // the header, two bytes long, counts as one character. Byte offsets would put the header's
    // later columns too far right.
    for (std::size_t i = 0; i < at; ++i) chars += (line[i] & 0xC0) != 0x80;
    return chars;
  };
  EXPECT_EQ(column(lines[1], "COTAHIST"), column(lines[0], "ARQUIVO"));
  EXPECT_EQ(column(lines[1], "04/01/2021"), column(lines[0], "APAGOU DESDE"));
  EXPECT_EQ(column(lines[2], "-  "), column(lines[0], "APAGOU DESDE"));
  EXPECT_EQ(column(lines[1], "conclu"), column(lines[0], "SITUA"));
  EXPECT_EQ(column(lines[2], "interrompida"), column(lines[0], "SITUA"));
  EXPECT_NE(lines[2].find("per\xC3\xADodo incompleto desde 12/02/2003"), std::string::npos);
}

// Times pass through as the UTC text the server sent, while dates change from day first to ISO:
// 04/01/2021 becomes 2021-01-04.
TEST(History, AsJsonTimesCarryTheirZoneAndDatesAreIso) {
  const std::vector<OleVariant> rows{Row("failed", "04/01/2021", "falha\nrede caiu", "04/01/2021"),
                                     Row("running", OleVariant())};
  const QJsonArray imports = historyJson(OleVariant(rows)).object().value("imports").toArray();
  ASSERT_EQ(imports.size(), 2);
  const QJsonObject failed = imports[0].toObject();
  EXPECT_EQ(failed.value("id").toInteger(), 7);
  EXPECT_EQ(failed.value("started").toString(), QStringLiteral("2026-12-18T13:40:01Z"));
  EXPECT_EQ(failed.value("ended").toString(), QStringLiteral("2026-12-18T13:40:09Z"));
  EXPECT_EQ(failed.value("client").toString(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(failed.value("file").toString(), QStringLiteral("COTAHIST_A2021.ZIP"));
  EXPECT_EQ(failed.value("clearedFrom").toString(), QStringLiteral("2021-01-04"));
  EXPECT_EQ(failed.value("incompleteFrom").toString(), QStringLiteral("2021-01-04"));
  EXPECT_EQ(failed.value("outcome").toString(), QStringLiteral("failed"));
  // Unlike the printed line, which shows the first line of the cause, the JSON keeps the whole
  // error with its line break.
  EXPECT_EQ(failed.value("error").toString(), QStringLiteral("falha\nrede caiu"));
  EXPECT_EQ(failed.value("inserted").toInteger(), 2500);
  EXPECT_EQ(failed.value("modified").toInteger(), 4);
  EXPECT_EQ(failed.value("rowsRemoved").toInteger(), 12);
  EXPECT_EQ(failed.value("batches").toInteger(), 3);
  // This row has no clearing, an empty error and no marker. The keys must still be there: value()
  // of an absent key is undefined, for which isNull() is false.
  const QJsonObject running = imports[1].toObject();
  EXPECT_TRUE(running.value("clearedFrom").isNull());
  EXPECT_TRUE(running.value("incompleteFrom").isNull());
  EXPECT_TRUE(running.value("error").isNull());
}

TEST(History, NoRowsAndRowsOfAnotherShape) {
  EXPECT_EQ(formatHistory(OleVariant(std::vector<OleVariant>{})),
            std::vector<std::string>{"Nenhuma importa\xC3\xA7\xC3\xA3o registrada."});
  // A row that is no array, a reply that is no array and, below, a row of 14 elements all count as
  // a bad server result. No rows at all is a normal answer with its own sentence.
  EXPECT_THROW(formatHistory(OleVariant(std::vector<OleVariant>{OleVariant(1)})), EServerResult);
  EXPECT_THROW(formatHistory(OleVariant("x")), EServerResult);
  auto fields = Row("completed", OleVariant(), {}, "").toArray();
  fields.push_back(fields.back());
  EXPECT_THROW(historyRowFrom(OleVariant(fields)), EServerResult);
}

// Wraps an exception the way exitCodeFor takes it. E is deduced from the argument, so the pointer
// holds that exact type, and the type is what most of the cases below turn on.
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
  // The code import-running gives this server error a status of its own; quote-exists below also
  // comes with a code and details, yet stays with kExitServer.
  EXPECT_EQ(exitCodeFor(Failure(
                EServerResult("Outra importa\xE7\xE3o", "import-running",
                              {"10.0.0.7:50412", "COTAHIST_A2021.ZIP", "2026-12-18T13:40:01Z"}))),
            kExitBusy);
  EXPECT_EQ(exitCodeFor(Failure(EServerResult("falhou", "quote-exists", {"1", "insert"}))),
            kExitServer);
  EXPECT_EQ(exitCodeFor(Failure(engine::ELaterQuotes("depois", "05/01/2021", "04/01/2021"))),
            kExitLater);
  // After the clearing, the failure behind it decides.
  EXPECT_EQ(exitCodeFor(Failure(engine::EImportIncomplete(
                "parte", std::make_exception_ptr(EConnectionError("caiu"))))),
            kExitServer);
  // The same wrapper around another cause gives another status, so the nested exception has to be
  // kept when the wrapper is thrown.
  EXPECT_EQ(exitCodeFor(Failure(engine::EImportIncomplete(
                "parte", std::make_exception_ptr(engine::EFileChanged("mudou"))))),
            kExitRefused);
}

}  // namespace
}  // namespace imq::import
