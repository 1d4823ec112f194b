// Imports through the real module in imq-host's window into a real imq-server, and compares
// what the store then holds with an independent computation of the file.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "apps/server/testing/serverprocess.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"
#include "tests/e2e/reference.h"
#include "tests/e2e/testing/hostscreen.h"
#include "tests/e2e/testing/storecheck.h"

namespace fs = std::filesystem;
using imq::testing::TestStore;

namespace {

// Reads in binary so that CRLF line ends and single bytes such as NUL come back unchanged. A file
// that cannot be opened gives an empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Binary mode keeps the CRLF line ends as given. An existing file is replaced, so one path can
// serve several cases, and the stream is closed on return, before an import opens the file.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// The sample's lines, each with its own line end.
std::vector<std::string> sampleLines() {
  std::vector<std::string> lines;
  std::string all = readFile(IMQ_SAMPLE_FILE);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    // Moves past the newline so that it stays with its line; a last line without one runs to the
    // end of the text. Joining the pieces gives back the file byte for byte, which the tests rely
    // on when they change one line and write the rest as it was.
    end = end == std::string::npos ? all.size() : end + 1;
    lines.push_back(all.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Each test gets its own store, server process and screen, so no rows or settings of the store
// carry over from one test to the next.
class ImportEndToEnd : public ::testing::TestWithParam<TestStore::Kind>,
                       protected imq::e2e::HostScreen {
 protected:
  // The order matters: the server needs the store's arguments, its port is known once it has been
  // started, and the screen is opened after the settings point to that port.
  void SetUp() override {
    store = imq::testing::makeTestStore(GetParam());
    // A skip here leaves SetUp before the server exists; gtest then passes over the test body but
    // still calls TearDown.
    if (store.spec.empty()) GTEST_SKIP() << "IMQ_PG_URL not set";
    server = std::make_unique<imq::testing::ServerProcess>(store.arguments());
    imq::SetWebServer("127.0.0.1", server->port());
    ASSERT_TRUE(openScreen());
    scratch = std::make_unique<imq::testing::TempDir>();
    tmp = scratch->path();
  }
  // Takes things down in reverse: the screen before the server it talks to, and the server before
  // the store it has open is dropped.
  void TearDown() override {
    // After a skipped SetUp there is no screen, server or store to take down.
    if (store.spec.empty()) return;
    closeScreen();
    server.reset();
    imq::testing::dropTestStore(store);
    scratch.reset();
  }

  imq::e2e::StoredRows storedRows() { return imq::e2e::storedRows(store); }
  void expectStoreHolds(const std::string& path) {
    imq::e2e::expectStoreHolds(store, imq::e2e::referenceImport(path));
  }

  TestStore store;
  std::unique_ptr<imq::testing::ServerProcess> server;
  // The test's own folder, removed with all in it when the test ends, failed or not.
  std::unique_ptr<imq::testing::TempDir> scratch;
  // The path of scratch, copied for short use in the tests; the folder behind it is gone once
  // scratch is reset.
  fs::path tmp;
};

TEST_P(ImportEndToEnd, ACompletedImportShowsItsResults) {
  import(IMQ_SAMPLE_FILE);

  // The message after << is evaluated only when the check fails, that is when errors has an entry,
  // so front() is not called on an empty list.
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  // Dialog texts are compared as single-byte strings (\xE7\xE3 is "çã"), label texts as Unicode.
  // Comparing the whole list also proves that no other dialog came up.
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Importa\xE7\xE3o concluida."});
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Importação concluida."));
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
  EXPECT_EQ(text("lblResRegAgrup"), QStringLiteral("72"));
  EXPECT_EQ(text("lblResPeriodo"), QStringLiteral("12/02/2003 a 12/02/2003"));
  auto* bar = find<QProgressBar>("pgbProgresso");
  // The bar counts quote lines, not stored rows: 479 rows plus 72 lines grouped into them make
  // 551. With the header and the trailer that is the sample's 553 lines.
  EXPECT_EQ(bar->maximum(), 551);
  EXPECT_EQ(bar->value(), 551);
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("btfDetalhes")->isEnabled());
  EXPECT_FALSE(find<imq::widgets::TButtonFlat>("btfParar")->isEnabled());
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());
}

TEST_P(ImportEndToEnd, StopConfirmedDuringTheRunEndsItAsStopped) {
  // Set before the run, because the question comes up while import() is still working.
  dialog.answer = imq::mrYes;
  auto* stop = find<imq::widgets::TButtonFlat>("btfParar");
  auto* importButton = find<imq::widgets::TButtonFlat>("sbtImportExport");
  bool importWasDisabled = false;
  // Runs inside the run's first message pump, as the user's click would.
  QTimer::singleShot(0, stop, [&] {
    // Noted here and checked after the run, since the button is enabled again by then. The
    // captured locals are still alive, as import() has not returned when the timer fires.
    importWasDisabled = !importButton->isEnabled();
    QTest::mouseClick(importButton, Qt::LeftButton);  // cannot start a second run
    QTest::mouseClick(stop, Qt::LeftButton);
  });
  import(IMQ_SAMPLE_FILE);

  EXPECT_TRUE(importWasDisabled);
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Parar importa\xE7\xE3o? "});  // no "done"
  EXPECT_EQ(text("lblStatus"), QStringLiteral("Importação finalizada pelo usuário."));
  auto* bar = find<QProgressBar>("pgbProgresso");
  // A stopped run also leaves the bar full, so a full bar does not tell a completed import from a
  // stopped one.
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("1"));  // the line in hand was finished
  EXPECT_TRUE(importButton->isEnabled());
  EXPECT_EQ(storedRows().size(), 1u);  // and sent
}

TEST_P(ImportEndToEnd, TheSampleFileLeavesOneRowPerTickerAndDay) {
  import(IMQ_SAMPLE_FILE);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
  EXPECT_EQ(text("lblResRegAgrup"), QStringLiteral("72"));
  // The labels above come from the program itself; this compares the stored rows with the
  // independent computation of the same file.
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

TEST_P(ImportEndToEnd, AGeneratedFileOfSeveralBatchesAndItsReimport) {
  // Three days at 1500 quotes a day ask for 4500 quotes, enough to make the import send more than
  // one batch.
  std::string path = (tmp / "generated.txt").string();
  std::string cmd =
      std::string("python3 ") + IMQ_GENERATOR + " --days 3 --per-day 1500 --seed 7 -o " + path;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // Its size is the number of rows after grouping, which is what lblResTotImp shows, not the
  // number of lines in the file.
  auto expected = imq::e2e::referenceImport(path);

  import(path);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(text("lblResTotImp").toStdString(), std::to_string(expected.size()));
  expectStoreHolds(path);

  // The clearing takes the file's dates away first, so a second import leaves the same rows.
  import(path);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(text("lblResTotImp").toStdString(), std::to_string(expected.size()));
  expectStoreHolds(path);
}

TEST_P(ImportEndToEnd, APriceThatDoesNotConvertIsRefusedAndTheStoreKeepsItsRows) {
  import(IMQ_SAMPLE_FILE);  // rows dated 12/02/2003, which a clearing for the next file removes
  ASSERT_EQ(storedRows().size(), 479u);
  find<imq::widgets::TButtonFlat>("btfDetalhes")->Click();  // the panel is open before the failure

  auto lines = sampleLines();
  // The new text has 13 characters like the field it replaces, so the columns after it stay in
  // place and the price is the one thing wrong with the line.
  lines[3].replace(95, 13, "00000001X2500");  // average price of the third quote line
  std::string bad = (tmp / "bad-price.txt").string();
  std::string all;
  for (const auto& l : lines) all += l;
  writeFile(bad, all);
  import(bad);

  ASSERT_EQ(dialog.errors.size(), 1u);
  EXPECT_NE(dialog.errors[0].find("Linha 4:"), std::string::npos) << dialog.errors[0];
  EXPECT_NE(dialog.errors[0].find("00000001X2500"), std::string::npos) << dialog.errors[0];
  // The bad file covers the same day as the stored rows, so a clearing before the refusal would
  // show here as missing rows.
  expectStoreHolds(IMQ_SAMPLE_FILE);
  EXPECT_EQ(text("lblStatus"), QString());
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));  // what the previous run wrote
  // The button was enabled and its panel open before the failure; the refused run has to disable
  // it.
  EXPECT_FALSE(find<imq::widgets::TButtonFlat>("btfDetalhes")->isEnabled());
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());

  // The screen is usable again: the good file imports in full.
  import(IMQ_SAMPLE_FILE);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

// Files that cannot be imported whole, made from the sample (lines keep their CRLF): each is
// refused before the clearing and the server keeps every row of the earlier import.
TEST_P(ImportEndToEnd, BadFilesAreRefusedAndTheServerKeepsItsRows) {
  import(IMQ_SAMPLE_FILE);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  struct BadFile {
    const char* name;
    // Edits the sample's lines in place before they are joined and written.
    std::function<void(std::vector<std::string>&)> change;
    const char* error;  // a piece of the error shown; null: the trailer question, answered No
  };
  auto piece = [](std::size_t pos, const std::string& text) {
    return [pos, text](std::vector<std::string>& lines) {
      lines[300].replace(pos, text.size(), text);
    };
  };
  const BadFile files[] = {
      {"bad month", piece(6, "1A"), "Linha 301: m\xEAs '1A'"},
      {"bad price late", [](auto& l) { l[540].replace(108, 13, "0000000012,50"); },
       "Linha 541: \xFAltimo pre\xE7o '0000000012,50'"},
      {"NUL in a ticker", piece(14, std::string(1, '\0')),
       "Linha 301: c\xF3"
       "digo de negocia\xE7\xE3o"},
      {"year 0000", piece(2, "0000"), "Linha 301: ano '0000'"},
      {"blank year", piece(2, "    "), "Linha 301: ano '    '"},
      {"month 13", piece(6, "13"), "Linha 301: m\xEAs '13' n\xE3o existe"},
      {"31/02", piece(2, "20030231"), "Linha 301: data 31/02/2003 n\xE3o existe"},
      {"blank ticker", piece(12, std::string(12, ' ')),
       "Linha 301: c\xF3"
       "digo de negocia\xE7\xE3o (caracteres 13 a 24) em branco"},
      {"cut short after character 12", [](auto& l) { l[300] = l[300].substr(0, 12) + "\r\n"; },
       "Linha 301: a linha de cota\xE7\xE3o tem 12 caracteres"},
      {"averages whose sum leaves the finite range",
       [](auto& l) {
         l[300].replace(95, 13, "00000009e+307");
         l[301].replace(95, 13, "00000009e+307");
       },
       "Linha 301: pre\xE7o m\xE9"
       "dio '00000009e+307' est\xE1 fora do intervalo aceito"},
      {"a line too long", [](auto& l) { l[300].insert(200, std::string(70000, ' ')); },
       "Linha 301: a linha tem mais de 65536 caracteres"},
      {"wrong trailer count", [](auto& l) { l.back().replace(31, 11, "00000000600"); },
       "O arquivo tem 553 linhas, mas o registro final (trailer) indica 600"},
      {"no trailer", [](auto& l) { l.pop_back(); }, nullptr},
  };
  for (const BadFile& f : files) {
    SCOPED_TRACE(f.name);
    // A fresh copy for each case, so that one case's damage does not reach the next.
    auto lines = sampleLines();
    f.change(lines);
    std::string all;
    for (const auto& l : lines) all += l;
    const std::string path = (tmp / "bad.txt").string();
    writeFile(path, all);
    // Only the file without a trailer leads to a question; No must then end the run just as an
    // error does for the others.
    dialog.answer = imq::mrNo;
    import(path);
    if (f.error) {
      // The count is exact, so errors of the earlier cases must be gone from the list by now. A
      // failed ASSERT also ends the whole test, leaving the remaining cases unrun.
      ASSERT_EQ(dialog.errors.size(), 1u);
      EXPECT_NE(dialog.errors[0].find(f.error), std::string::npos) << dialog.errors[0];
      EXPECT_TRUE(dialog.shown.empty());
    } else {
      EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
      ASSERT_EQ(dialog.shown.size(), 1u);
      EXPECT_NE(dialog.shown[0].find("trailer"), std::string::npos) << dialog.shown[0];
      // No has to be the default button, so that a bare Enter does not import a file that may be
      // cut short.
      EXPECT_EQ(dialog.lastButtons, imq::mbYes | imq::mbNo | imq::mbDefaultNo);
    }
    // Checked after each case, so that a lost row is reported under the name of the file that
    // caused it.
    expectStoreHolds(IMQ_SAMPLE_FILE);
    EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
    EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());
  }
}

// Two daily files joined (the second one a day later), with empty lines after each trailer.
TEST_P(ImportEndToEnd, JoinedDailyFilesWithEmptyLinesAfterTheTrailersImportExactly) {
  auto next = sampleLines();
  // Moves just the lines that begin with 01, the quotes, to 13/02/2003; the second header and
  // trailer keep the sample's text.
  for (auto& l : next)
    if (l.compare(0, 2, "01") == 0) l.replace(2, 8, "20030213");
  std::string all;
  for (const auto& l : sampleLines()) all += l;
  all += "\r\n";
  for (const auto& l : next) all += l;
  all += "\r\n\r\n";
  const std::string path = (tmp / "joined.txt").string();
  writeFile(path, all);
  import(path);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  // The one dialog is the closing message, not the question about a missing trailer. The size is
  // tested first so that shown[0] exists when it is read.
  EXPECT_TRUE(dialog.shown.size() == 1 && dialog.shown[0].find("trailer") == std::string::npos);
  expectStoreHolds(path);
  // Rows are grouped by ticker and day, so the same tickers on two days do not merge: 2 * 479 =
  // 958.
  EXPECT_EQ(storedRows().size(), 2 * 479u);
}

TEST_P(ImportEndToEnd, AFileWithoutAHeaderNeverClearsTheStore) {
  import(IMQ_SAMPLE_FILE);
  auto lines = sampleLines();
  std::string headless = (tmp / "no-header.txt").string();
  std::string all;
  // Starts at 1 to leave out the header; the file then opens with a quote of the day already
  // stored, so a clearing would be noticed in the row count.
  for (size_t i = 1; i < lines.size(); ++i) all += lines[i];
  writeFile(headless, all);

  import(headless);
  ASSERT_EQ(dialog.errors.size(), 1u);
  EXPECT_EQ(dialog.errors[0],
            "O arquivo n\xE3o \xE9 v\xE1lido ou n\xE3o possui todos os dados necess\xE1rios.");
  EXPECT_EQ(storedRows().size(), 479u);
}

// A store that holds quotes years after the file's end: the screen asks before a clearing that
// would delete them; No leaves the store as it was, Yes imports the file (and they are gone).
TEST_P(ImportEndToEnd, LaterQuotesAreDeletedOnlyAfterYes) {
  imq::testing::Quote later;
  // One quote more than eighteen years after the sample's only day, 12/02/2003.
  later.year = "2021", later.month = "06", later.day = "30";
  const std::string laterFile = (tmp / "later.txt").string();
  writeFile(laterFile,
            imq::testing::QuotesFileText({imq::testing::HeaderLineText(), later.line()}));
  import(laterFile);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  const imq::e2e::StoredRows before = storedRows();
  ASSERT_EQ(before.size(), 1u);

  // The list is compared whole below, so the closing message of the first import must not be in
  // it.
  dialog.shown.clear();
  dialog.answer = imq::mrNo;
  import(IMQ_SAMPLE_FILE);
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown, std::vector<std::string>{
                              "O servidor guarda cota\xE7\xF5"
                              "es at\xE9 30/06/2021, depois do fim deste arquivo (12/02/2003); a "
                              "importa\xE7\xE3o vai apag\xE1-las. Importar assim mesmo?"});
  EXPECT_EQ(dialog.lastType, imq::TMsgDlgType::mtConfirmation);
  EXPECT_EQ(dialog.lastButtons, imq::mbYes | imq::mbNo | imq::mbDefaultNo);
  // Compares the rows themselves, not just their number, with those read before the question.
  EXPECT_EQ(storedRows(), before);
  EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());  // the run never started
  EXPECT_EQ(text("lblStatus"), QString());

  dialog.shown.clear();
  dialog.answer = imq::mrYes;
  import(IMQ_SAMPLE_FILE);
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown.size(), 2u);  // the question, then "done"
  // The expected rows come from the sample alone, so the quote of 2021 must be gone.
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

// The open dialog offers the text files alone; the exchange's ZIP imports when its path is typed.
TEST_P(ImportEndToEnd, AZipArchiveWhosePathIsTypedImports) {
  // The archive's single entry has the sample's exact bytes, so the plain sample file can serve as
  // the reference for the result.
  const std::string zip = imq::testing::WriteZip(
      *scratch, "COTAHIST_D12022003.ZIP", {{"COTAHIST_D12022003.TXT", readFile(IMQ_SAMPLE_FILE)}});
  import(zip);
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(text("lblResTotImp"), QStringLiteral("479"));
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

TEST_P(ImportEndToEnd, AServerThatIsGoneIsReportedAndTheScreenStaysUsable) {
  // The screen was opened while the server was still running; the import is the first to meet the
  // dead server.
  server->kill();
  import(IMQ_SAMPLE_FILE);
  ASSERT_EQ(dialog.errors.size(), 1u);
  // The message must name the address that was tried, so that the user can tell which server is
  // missing.
  EXPECT_NE(dialog.errors[0].find("127.0.0.1:" + std::to_string(server->port())), std::string::npos)
      << dialog.errors[0];
  EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("edtArquivo")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Stores, ImportEndToEnd,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           // Becomes the last part of each test's name, so it must be unique and
                           // made of characters gtest accepts there. Without IMQ_PG_URL the
                           // PostgreSQL tests are still listed, but SetUp skips them.
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
