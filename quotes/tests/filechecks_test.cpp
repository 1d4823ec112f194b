/*
 * Exercises the checks made before an import: Vd_Arquivo, which judges the path and raises
 * EMensErro with a text from the message table, and ScanFile, a pass over the file that returns
 * header state, counts, period, trailer and a problem with its line. Apart from the sample, the
 * scanned files are written into a TempDir first. The case tables serve twice: with expected
 * values, and at the end to compare scans of many chunk sizes and thread counts with one thread
 * reading a single big chunk. The tables are globals built from other globals, so their order of
 * definition matters.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "quotes/filechecks.h"
#include "quotes/tests/fakeserver.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"

namespace imq::quotes {
namespace {

using imq::testing::Crlf;
using imq::testing::HeaderLineText;
using imq::testing::Quote;
using imq::testing::TrailerLineText;

const TMessages kMsg = imq::testing::ScreenMessages();

// The rest stays as a default Quote has it, which passes the line checks. The three parts are put
// in as given and need not form a real date.
std::string QuoteOn(const std::string& year, const std::string& month, const std::string& day) {
  Quote q;
  q.year = year;
  q.month = month;
  q.day = day;
  return q.line();
}

// ---- Vd_Arquivo --------------------------------------------------------------------------

enum class PathKind {
  Blank,
  Blanks,
  Folder,
  Missing,
  UnderAFile,
  Pipe,
  Device,
  ExistingWithTrailingBlank,
  Existing
};

struct PathCase {
  const char* name;
  PathKind kind;
  const char* key;     // null: the check passes
  const char* why = nullptr;  // after the key's text and ": ", 1252; null: the key's text alone
};

class PathCheck : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathCheck, Reports) {
  imq::testing::TempDir dir;
  const std::string file = dir.write("quotes.txt", Crlf({HeaderLineText()}));
  std::string path;
  switch (GetParam().kind) {
    case PathKind::Blank:
      path = "";
      break;
    case PathKind::Blanks:
      path = "   ";
      break;
    case PathKind::Folder:
      path = dir.path().string();
      break;
    case PathKind::Missing:
      path = (dir.path() / "none.txt").string();
      break;
    case PathKind::UnderAFile:
      // A regular file used as a folder makes the system report ENOTDIR, not ENOENT, which is why
      // this path has a message of its own.
      path = file + "/quotes.txt";
      break;
    case PathKind::Pipe:
      path = (dir.path() / "pipe").string();
      // Opening a pipe for reading blocks until a writer comes, and none does here: the check has
      // to learn the file type without a blocking open, or the test hangs.
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case PathKind::Device:
      path = "/dev/null";
      break;
    case PathKind::ExistingWithTrailingBlank:
      // The blank is part of the name. Trimming it would find the existing file and pass; the
      // untrimmed name is reported as missing.
      path = file + " ";
      break;
    case PathKind::Existing:
      path = file;
      break;
  }
  auto check = [&] { Vd_Arquivo(path, path, kMsg); };
  if (!GetParam().key) {
    EXPECT_NO_THROW(check());
    return;
  }
  try {
    check();
    FAIL() << "the check passed";
  } catch (const EMensErro& e) {
    const std::string said = kMsg.Msg(GetParam().key);
    EXPECT_EQ(std::string(e.what()),
              GetParam().why ? said + ": " + GetParam().why : said);
  }
}

// A path that names no file the import can read says which of the cases it is.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathCheck,
    ::testing::Values(
        PathCase{"Empty", PathKind::Blank, "Arq_Inf"},
        PathCase{"Blanks", PathKind::Blanks, "Arq_Inf"},
        PathCase{"Folder", PathKind::Folder, "Arq_Err", "\xE9 uma pasta, n\xE3o um arquivo"},
        PathCase{"Missing", PathKind::Missing, "Arq_Err", "arquivo ou pasta inexistente"},
        PathCase{"UnderAFile", PathKind::UnderAFile, "Arq_Err",
                 "uma parte do caminho n\xE3o \xE9 uma pasta"},
        PathCase{"Pipe", PathKind::Pipe, "Arq_Err",
                 "n\xE3o \xE9 um arquivo comum, mas um pipe (como a entrada padr\xE3o)"},
        PathCase{"Device", PathKind::Device, "Arq_Err",
                 "n\xE3o \xE9 um arquivo comum, mas um dispositivo"},
        PathCase{"Untrimmed", PathKind::ExistingWithTrailingBlank, "Arq_Err",
                 "arquivo ou pasta inexistente"},
        PathCase{"Existing", PathKind::Existing, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Unreadable: the check says so before the file is opened to be read (not as root, whom no
// permission stops).
TEST(PathCheck, AFileThatCannotBeReadSaysPermissionDenied) {
  imq::testing::TempDir dir;
  const std::string file = dir.write("quotes.txt", Crlf({HeaderLineText()}));
  ::chmod(file.c_str(), 0);
  // Returns the text in place of asserting, because under root it runs in a child process whose
  // failed expectations the parent would not see; only the exit code crosses over.
  const auto told = [&] {
    try {
      Vd_Arquivo(file, file, kMsg);
      return std::string("the check passed");
    } catch (const EMensErro& e) {
      return std::string(e.what());
    }
  };
  const std::string expected = kMsg.Msg("Arq_Err") + ": permiss\xE3o negada";
  if (::geteuid() != 0) {
    EXPECT_EQ(told(), expected);
  } else {
    // Root reads every file: the check runs in a child process as the user nobody.
    ::chmod(dir.path().c_str(), 0755);
    // The group is dropped before the user, since after setuid the process may no longer change
    // it. The folder was opened to 0755 so that the refusal comes from the file's own mode. Exit
    // code 2 means the change of user failed, 1 that the message was another one, and _exit skips
    // the destructors and exit handlers copied from the parent.
    EXPECT_EXIT(
        {
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
          ::_exit(told() == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
  ::chmod(file.c_str(), 0600);
}

TEST(PathCheck, BlankPathAsksForTheInfRowInAnyCase) {
  try {
    Vd_Arquivo("", "", kMsg);
    FAIL();
  } catch (const EMensErro& e) {
    // The text is spelled out here, where the table above compares only with what kMsg returns, so
    // a changed text for Arq_Inf is noticed.
    EXPECT_EQ(std::string(e.what()), "Caminho do arquivo deve ser informado.");
  }
}

TEST(PathCheck, ANameWithoutAFileSystemSpellingIsNoFile) {
  imq::testing::TempDir dir;
  const std::string file = dir.write("quotes.txt", Crlf({HeaderLineText()}));
  try {
    // A name that is not blank but comes with an empty second path gives the text of Arq_Err
    // without a reason, not the request for a path of Arq_Inf.
    Vd_Arquivo(file, "", kMsg);
    FAIL();
  } catch (const EMensErro& e) {
    EXPECT_EQ(std::string(e.what()), kMsg.Msg("Arq_Err"));
  }
}

// ---- The period and the count ------------------------------------------------------------

using Call = imq::testing::DelDtSupCall;

struct ScanCase {
  const char* name;
  std::vector<std::string> lines;
  int count;
  std::optional<Call> call;  // the earliest date as the clearing gets it; none: no period
  std::string caption;       // what the engine shows of it (engine tests)
};

class PeriodScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(PeriodScan, FindsTheEarliestDateAndCounts) {
  const auto& c = GetParam();
  imq::testing::TempDir dir;
  const FileScan scan = ScanFile(dir.write("q.txt", Crlf(c.lines)));
  EXPECT_EQ(scan.quoteLines, c.count);
  // Empty lines and lines of unknown type count too: OtherTypesNotCounted has 8 lines, of which 2
  // are quotes.
  EXPECT_EQ(scan.lines, static_cast<std::int64_t>(c.lines.size()));
  if (c.call) {
    EXPECT_TRUE(scan.periodFound());
    // Call lists month, year, day, in the parameter order of the server's SetDelDtSup. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((Call{scan.firstMonth, scan.firstYear, scan.firstDay}), *c.call);
  } else {
    EXPECT_FALSE(scan.periodFound());
  }
}

TEST(FileScan, FindsTheLatestDateToo) {
  imq::testing::TempDir dir;
  const FileScan scan = ScanFile(dir.write(
      "q.txt", Crlf({HeaderLineText(), QuoteOn("2004", "01", "02"), QuoteOn("2004", "01", "05"),
                     QuoteOn("2003", "12", "30"), TrailerLineText(5)})));
  EXPECT_EQ((Call{scan.lastMonth, scan.lastYear, scan.lastDay}), (Call{"01", "2004", "05"}));
}

using L = std::vector<std::string>;

// The earliest date starts from 9999, 99, 99, and a period counts as found only when none of the
// three parts still has its start value. So 9999-12-31 orders before the start but gives no
// period, as its year is unchanged. Dates compare as text: ' 999' comes before '2003' because a
// blank (0x20) is below '2' (0x32), and that year is handed on as it is. Files without a header
// are still counted and searched.
const std::vector<ScanCase> kScanCases = {
    ScanCase{"EmptyFile", {}, 0, std::nullopt, ""},
    ScanCase{"HeaderOnly", {HeaderLineText()}, 0, std::nullopt, ""},
    ScanCase{"ThreeDates",
             L{HeaderLineText(), QuoteOn("2004", "01", "05"), QuoteOn("2003", "12", "30"),
               QuoteOn("2004", "01", "02"), TrailerLineText(5)},
             3, Call{"12", "2003", "30"}, "30/12/2003 a "},
    ScanCase{"OtherTypesNotCounted",
             L{"", "99x", " 01", "0", HeaderLineText(), QuoteOn("2004", "02", "10"), "02",
               QuoteOn("2004", "02", "10")},
             2, Call{"02", "2004", "10"}, "10/02/2004 a "},
    ScanCase{"StartValuesOnly", L{QuoteOn("9999", "99", "99")}, 1, std::nullopt, ""},
    ScanCase{"YearStillStartValue", L{QuoteOn("9999", "12", "31")}, 1, std::nullopt, ""},
    ScanCase{"MonthStillStartValue", L{QuoteOn("2004", "99", "01")}, 1, std::nullopt, ""},
    ScanCase{"DayStillStartValue", L{QuoteOn("2004", "01", "99")}, 1, std::nullopt, ""},
    ScanCase{"StartValueOverridden", L{QuoteOn("9999", "99", "99"), QuoteOn("2004", "01", "02")}, 2,
             Call{"01", "2004", "02"}, "02/01/2004 a "},
    ScanCase{"YearStartingWithBlank", L{QuoteOn("2003", "01", "02"), QuoteOn(" 999", "12", "31")},
             2, Call{"12", " 999", "31"}, "31/12/ 999 a "},
    ScanCase{"EqualDateKeepsTheFirst", L{QuoteOn("2004", "01", "02"), QuoteOn("2004", "01", "02")},
             2, Call{"01", "2004", "02"}, "02/01/2004 a "}};

// The case's name becomes part of the test's name; googletest takes only letters, digits and
// underscores there and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Files, PeriodScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PeriodScan, MissingFileRaises) {
  imq::testing::TempDir dir;
  EXPECT_THROW(ScanFile((dir.path() / "gone.txt").string()), EInOutError);
}

// ---- The header ---------------------------------------------------------------------------

struct HeaderCase {
  const char* name;
  std::vector<std::string> lines;
  bool passes;
};

class HeaderCheck : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderCheck, NeedsEveryHeaderToCarryTheMarker) {
  imq::testing::TempDir dir;
  const FileScan scan = ScanFile(dir.write("q.txt", Crlf(GetParam().lines)));
  EXPECT_EQ(scan.header == FileScan::Header::Valid, GetParam().passes);
}

// Defined ahead of the tables that copy it: globals of one source file are initialized in order,
// and a table placed above would copy a string not yet built.
const std::string kQuote = QuoteOn("2004", "01", "02");

// The marker is compared as bytes 3 to 10. In '00        COTAHIST' those are eight blanks,
// '00COTAHIS' gives seven bytes, and ' 00COTAHIST' has record type ' 0', so none of them passes;
// text from byte 11 on does not matter. A header may stand on any line, but each one present needs
// the marker.
const std::vector<HeaderCase> kHeaderCases = {
    HeaderCase{"HeaderFirst", L{HeaderLineText(), kQuote, TrailerLineText(3)}, true},
    HeaderCase{"HeaderInTheMiddle", L{kQuote, HeaderLineText(), kQuote}, true},
    HeaderCase{"HeaderLast", L{kQuote, kQuote, HeaderLineText()}, true},
    HeaderCase{"MarkerFollowedByText", L{"00COTAHIST.2003BOVESPA", kQuote}, true},
    HeaderCase{"MarkerAlone", L{"00COTAHIST"}, true},
    HeaderCase{"TwoGoodHeaders", L{HeaderLineText(), kQuote, HeaderLineText()}, true},
    HeaderCase{"EmptyFile", L{}, false},
    HeaderCase{"QuotesWithoutHeader", L{kQuote, kQuote, TrailerLineText(3)}, false},
    HeaderCase{"SecondHeaderWithOtherMarker",
               L{HeaderLineText(), kQuote, HeaderLineText("COTAHOJE")}, false},
    HeaderCase{"ShortMarker", L{"00COTAHIS", kQuote}, false},
    HeaderCase{"LowerCaseMarker", L{"00cotahist", kQuote}, false},
    HeaderCase{"TypeAlone", L{"00", kQuote}, false},
    HeaderCase{"LeadingBlankIsNoHeader", L{" 00COTAHIST", kQuote}, false},
    HeaderCase{"BlankMarker", L{"00        COTAHIST", kQuote}, false}};

INSTANTIATE_TEST_SUITE_P(Files, HeaderCheck, ::testing::ValuesIn(kHeaderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderCheck, AnotherMarkerEndsTheScanThere) {
  imq::testing::TempDir dir;
  const FileScan scan = ScanFile(dir.write(
      "q.txt", Crlf({HeaderLineText(), kQuote, HeaderLineText("COTAHOJE"), kQuote, kQuote})));
  EXPECT_EQ(scan.header, FileScan::Header::Invalid);
  EXPECT_EQ(scan.lines, 3);
}

TEST(FileScan, TheSampleFilePassesWhole) {
  const FileScan scan = ScanFile(IMQ_SAMPLE_FILE);
  EXPECT_EQ(scan.header, FileScan::Header::Valid);
  EXPECT_EQ(scan.problem, "");
  EXPECT_TRUE(scan.hasTrailer);
  EXPECT_EQ(scan.trailerCount, 553);
  EXPECT_EQ(scan.lines, 553);
  EXPECT_EQ(scan.quoteLines, 551);
  EXPECT_EQ((Call{scan.firstMonth, scan.firstYear, scan.firstDay}), (Call{"02", "2003", "12"}));
}

// ---- Lines that cannot be imported, and the trailer ----------------------------------------

Quote Good() {
  return Quote{};
}

// Takes a plain function pointer, which a lambda converts to only without captures. The change
// starts from a good quote, so the line has just the faults it makes.
std::string With(void (*change)(Quote&)) {
  Quote q;
  change(q);
  return q.line();
}

struct ProblemCase {
  const char* name;
  std::vector<std::string> lines;  // the trailer is added unless the case holds its own
  bool addTrailer;
  std::string problem;  // empty: the file passes
  // 0 when the file passes, or when the fault belongs to no single line, as with a lone section of
  // 3 lines whose trailer says 600.
  std::int64_t line;
};

class LineProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(LineProblems, AreFoundWithTheirLineAndText) {
  const auto& c = GetParam();
  imq::testing::TempDir dir;
  const auto lines = c.addTrailer ? imq::testing::WithTrailer(c.lines) : c.lines;
  const FileScan scan = ScanFile(dir.write("q.txt", Crlf(lines)));
  EXPECT_EQ(scan.header, FileScan::Header::Valid);
  EXPECT_EQ(scan.problem, c.problem);
  EXPECT_EQ(scan.problemLine, c.line);
  // A line too long ends the scan there.
  if (c.problem.find("mais de 65536") == std::string::npos)
    EXPECT_EQ(scan.lines, static_cast<std::int64_t>(lines.size()));
  else
    EXPECT_EQ(scan.lines, c.line);
}

TEST(FileScan, TheLastSectionsTrailerCountsAsTheFilesTrailer) {
  imq::testing::TempDir dir;
  using imq::testing::TrailerLineText;
  // hasTrailer and trailerCount tell of the last section only: a header after a trailer opens a
  // new section, and without a trailer of its own the count is back to 0 though the first section
  // had 3. Empty lines at the end do not reopen anything. An absent trailer shows in hasTrailer
  // alone; problem stays empty.
  const std::vector<L> cases = {
      {HeaderLineText(), kQuote, TrailerLineText(3), HeaderLineText(), kQuote},  // cut short
      {HeaderLineText(), kQuote},
      {HeaderLineText(), kQuote, TrailerLineText(3), HeaderLineText(), kQuote, TrailerLineText(3),
       "", ""},
  };
  const bool closed[] = {false, false, true};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FileScan scan = ScanFile(dir.write("q.txt", Crlf(cases[i])));
    EXPECT_EQ(scan.hasTrailer, closed[i]) << i;
    EXPECT_EQ(scan.problem, "") << i;
    EXPECT_EQ(scan.trailerCount, closed[i] ? 3 : 0) << i;
  }
}

std::vector<std::string> Many(int quotes, int badAt, const std::string& bad) {
  std::vector<std::string> lines{HeaderLineText()};
  for (int n = 2; n <= quotes + 1; ++n) lines.push_back(n == badAt ? bad : Good().line());
  return lines;
}

const std::string kH = HeaderLineText();

const std::vector<ProblemCase> kProblemCases = {
    ProblemCase{"GoodFile", L{kH, kQuote, kQuote}, true, "", 0},
    ProblemCase{"BadMonth", Many(400, 302, With([](Quote& q) { q.month = "1A"; })), true,
                "Linha 302: m\xEAs '1A' n\xE3o \xE9 um n\xFAmero", 302},
    ProblemCase{"Month13", L{kH, With([](Quote& q) { q.month = "13"; })}, true,
                "Linha 2: m\xEAs '13' n\xE3o existe (de 01 a 12)", 2},
    ProblemCase{"Month00", L{kH, With([](Quote& q) { q.month = "00"; })}, true,
                "Linha 2: m\xEAs '00' n\xE3o existe (de 01 a 12)", 2},
    ProblemCase{"February31", L{kH, kQuote, kQuote, kQuote, With([](Quote& q) {
                                  q.year = "2021", q.month = "02", q.day = "31";
                                })},
                true, "Linha 5: data 31/02/2021 n\xE3o existe", 5},
    ProblemCase{"February29NotALeapYear",
                L{kH, With([](Quote& q) { q.year = "1900", q.month = "02", q.day = "29"; })}, true,
                "Linha 2: data 29/02/1900 n\xE3o existe", 2},
    ProblemCase{"February29LeapYears",
                L{kH, With([](Quote& q) { q.year = "2000", q.month = "02", q.day = "29"; }),
                  With([](Quote& q) { q.year = "2024", q.month = "02", q.day = "29"; })},
                true, "", 0},
    ProblemCase{"Day00", L{kH, With([](Quote& q) { q.day = "00"; })}, true,
                "Linha 2: data 00/01/2004 n\xE3o existe", 2},
    ProblemCase{"DayNotDigits", L{kH, With([](Quote& q) { q.day = " 5"; })}, true,
                "Linha 2: data  5/01/2004 n\xE3o existe", 2},
    ProblemCase{"Year0000", L{kH, With([](Quote& q) { q.year = "0000"; })}, true,
                "Linha 2: ano '0000' n\xE3o \xE9 v\xE1lido (quatro algarismos, de 0001 a 9999)", 2},
    ProblemCase{"YearBlank", L{kH, kQuote, With([](Quote& q) { q.year = "    "; })}, true,
                "Linha 3: ano '    ' n\xE3o \xE9 v\xE1lido (quatro algarismos, de 0001 a 9999)", 3},
    ProblemCase{"BadPriceLate", Many(2000, 1950, With([](Quote& q) {
                                       // The message quotes the piece as cut from the line:
                                       // '12,50' filled up with 8 blanks to 13 characters. The
                                       // average is good, so the last price alone is at fault, far
                                       // down a file of 2002 lines with header and trailer.
                                       q.average = "0000000000100", q.last = "12,50";
                                       q.rawPrices = true;
                                     })),
                true, "Linha 1950: \xFAltimo pre\xE7o '12,50        ' n\xE3o \xE9 um n\xFAmero",
                1950},
    ProblemCase{"NulInTicker", L{kH, With([](Quote& q) { q.ticker = std::string("AB\0CD", 5); })},
                true,
                "Linha 2: c\xF3"
                "digo de negocia\xE7\xE3o 'AB\\x00CD       ' cont\xE9m caracteres de "
                "controle, que n\xE3o podem ser gravados",
                2},
    ProblemCase{"TabInShortName", L{kH, With([](Quote& q) { q.shortName = "ABC\tSA"; })}, true,
                "Linha 2: nome resumido 'ABC\\x09SA      ' cont\xE9m caracteres de controle, que "
                "n\xE3o podem ser gravados",
                2},
    ProblemCase{"NoTrailer", L{kH, kQuote}, false, "", 0},
    ProblemCase{"WrongTrailerCount", L{kH, kQuote, imq::testing::TrailerLineText(600)}, false,
                "O arquivo tem 3 linhas, mas o registro final (trailer) indica 600", 0},
    ProblemCase{"TrailerCountNotDigits",
                L{kH, kQuote, "99COTAHIST.2004BOVESPA 20040102 0000000003"}, false,
                "Linha 3: o registro final (trailer) n\xE3o traz o total de linhas do arquivo "
                "(11 algarismos nos caracteres 32 a 42: ' 0000000003')",
                3},
    ProblemCase{"TrailerWithOtherMarker",
                L{kH, kQuote, "99COTAHOJE.2004BOVESPA 2004010200000000003"}, false,
                "Linha 3: o registro final (trailer) n\xE3o traz a marca COTAHIST ('COTAHOJE')", 3},
    ProblemCase{"LinesAfterTheTrailer", L{kH, imq::testing::TrailerLineText(4), kQuote, kQuote},
                false, "Linha 3: h\xE1 linhas depois do registro final (trailer), na linha 2", 3},
    // What the store would refuse in a batch, found before anything is cleared.
    ProblemCase{"BlankTicker", L{kH, kQuote, With([](Quote& q) { q.ticker = ""; })}, true,
                "Linha 3: c\xF3"
                "digo de negocia\xE7\xE3o (caracteres 13 a 24) em branco",
                3},
    ProblemCase{"CutAfterTheDate", L{kH, kQuote.substr(0, 12)}, true,
                "Linha 2: a linha de cota\xE7\xE3o tem 12 caracteres; ela deve ter ao menos "
                "121, at\xE9 o fim do \xFAltimo pre\xE7o",
                2},
    ProblemCase{"CutInsideTheLastPrice", L{kH, kQuote, kQuote.substr(0, 120)}, true,
                "Linha 3: a linha de cota\xE7\xE3o tem 120 caracteres; ela deve ter ao menos "
                "121, at\xE9 o fim do \xFAltimo pre\xE7o",
                3},
    ProblemCase{"EndsWithTheLastPrice", L{kH, kQuote.substr(0, 121)}, true, "", 0},
    ProblemCase{"AveragePastTheBound", L{kH, With([](Quote& q) {
                                           q.average = "00000009e+307";
                                           q.rawPrices = true;
                                           q.last = "0000000000101";
                                         })},
                true,
                "Linha 2: pre\xE7o m\xE9"
                "dio '00000009e+307' est\xE1 fora do intervalo aceito (de -1e+298 a 1e+298)",
                2},
    ProblemCase{"NegativeAveragePastTheBound", L{kH, With([](Quote& q) {
                                                   q.average = "-0000002e+298";
                                                   q.rawPrices = true;
                                                   q.last = "0000000000101";
                                                 })},
                true,
                "Linha 2: pre\xE7o m\xE9"
                "dio '-0000002e+298' est\xE1 fora do intervalo aceito (de -1e+298 a 1e+298)",
                2},
    ProblemCase{"PricesAtTheBound",
                L{kH, With([](Quote& q) {
                    // Both prices are the limits themselves, one of each sign: the accepted range
                    // includes its two ends.
                    q.average = "-0000001e+298";
                    q.last = "00000001e+298";
                    q.rawPrices = true;
                  }),
                  With([](Quote& q) {
                    q.average = "-0000001e+298";
                    q.last = "0000000000101";
                    q.rawPrices = true;
                  })},
                true, "", 0},
    ProblemCase{"ALineTooLong",
                L{kH, kQuote, std::string(QuotesFile::kMaxLineLength + 1, '0'), kQuote}, true,
                "Linha 3: a linha tem mais de 65536 caracteres; as linhas de um arquivo de "
                "cota\xE7\xF5"
                "es t\xEAm 245",
                3},
    // Only what harms is refused.
    ProblemCase{"EmptyLinesAfterTheTrailer",
                L{kH, kQuote, imq::testing::TrailerLineText(3), "", ""}, false, "", 0},
    ProblemCase{"BlanksAfterTheTrailerAreALine",
                L{kH, kQuote, imq::testing::TrailerLineText(3), "  "}, false,
                "Linha 4: h\xE1 linhas depois do registro final (trailer), na linha 3", 4},
    ProblemCase{"CountWithEmptyLinesAfter", L{kH, kQuote, imq::testing::TrailerLineText(4), ""},
                false, "O arquivo tem 3 linhas, mas o registro final (trailer) indica 4", 0},
    ProblemCase{"TwoSections",
                L{kH, kQuote, imq::testing::TrailerLineText(3), kH, kQuote, kQuote,
                  imq::testing::TrailerLineText(4)},
                false, "", 0},
    ProblemCase{"TwoSectionsWithEmptyLinesBetween",
                L{kH, kQuote, imq::testing::TrailerLineText(3), "", "", kH, kQuote,
                  imq::testing::TrailerLineText(3), ""},
                false, "", 0},
    ProblemCase{"FirstSectionCountWrong",
                L{kH, kQuote, imq::testing::TrailerLineText(7), kH, kQuote,
                  imq::testing::TrailerLineText(3)},
                false,
                "Linha 3: a parte do arquivo das linhas 1 a 3 tem 3 linhas, mas o seu registro "
                "final (trailer) indica 7",
                3},
    ProblemCase{"LastSectionCountWrong",
                L{kH, kQuote, imq::testing::TrailerLineText(3), "", kH, kQuote,
                  imq::testing::TrailerLineText(6)},
                false,
                "Linha 7: a parte do arquivo das linhas 5 a 7 tem 3 linhas, mas o seu registro "
                "final (trailer) indica 6",
                7},
    ProblemCase{"QuoteLinesAfterASectionWithoutHeader",
                L{kH, kQuote, imq::testing::TrailerLineText(3), "", kQuote}, false,
                "Linha 5: h\xE1 linhas depois do registro final (trailer), na linha 3", 5},
    // Without a quote date to start the period, the file is refused as a whole (Arq_Inv)
    // before any line problem.
    ProblemCase{"NoQuoteDateForThePeriod", L{kH, QuoteOn("9999", "99", "99"), With([](Quote& q) {
                                               // 9999 with month 1A orders before the start date
                                               // 9999, 99, 99, but its year still equals the start
                                               // value, so no period begins. The unreadable month
                                               // then goes unreported.
                                               q.year = "9999", q.month = "1A";
                                             })},
                true, "", 0}};

INSTANTIATE_TEST_SUITE_P(Files, LineProblems, ::testing::ValuesIn(kProblemCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace imq::quotes

namespace imq::quotes {
namespace {

// ---- One thread or several -----------------------------------------------------------------

void ExpectSameScan(const FileScan& a, const FileScan& b, const std::string& what) {
  EXPECT_EQ(a.header, b.header) << what;
  EXPECT_EQ(a.lines, b.lines) << what;
  EXPECT_EQ(a.quoteLines, b.quoteLines) << what;
  EXPECT_EQ((Call{a.firstMonth, a.firstYear, a.firstDay}),
            (Call{b.firstMonth, b.firstYear, b.firstDay}))
      << what;
  EXPECT_EQ((Call{a.lastMonth, a.lastYear, a.lastDay}), (Call{b.lastMonth, b.lastYear, b.lastDay}))
      << what;
  EXPECT_EQ(a.hasTrailer, b.hasTrailer) << what;
  EXPECT_EQ(a.trailerCount, b.trailerCount) << what;
  EXPECT_EQ(a.problem, b.problem) << what;
  EXPECT_EQ(a.problemLine, b.problemLine) << what;
  // The digest is taken over the bytes read, so it must not depend on how the file was cut, also
  // for files whose scan ends at a wrong marker or at a line too long.
  EXPECT_EQ(a.digest, b.digest) << what;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// Every file of the tables above, with each kind of line end, cut into chunks of every size
// from one line up and checked on one thread or several: the verdict of one thread reading it
// whole, field for field.
TEST(ParallelScan, AgreesWithTheSerialPassOnEveryFileOfTheTables) {
  std::vector<std::pair<std::string, std::vector<std::string>>> files;
  for (const auto& c : kProblemCases)
    files.emplace_back(c.name, c.addTrailer ? imq::testing::WithTrailer(c.lines) : c.lines);
  for (const auto& c : kScanCases) files.emplace_back(c.name, c.lines);
  for (const auto& c : kHeaderCases) files.emplace_back(c.name, c.lines);
  imq::testing::TempDir dir;
  for (const auto& [name, lines] : files)
    for (const char* end : {"\r\n", "\n", "\r"}) {
      // The same path is written anew for each line end. In the failure text the line end shows as
      // the sum of its characters: 23 for CR LF, 10 for LF, 13 for CR, where a one-character
      // literal gives its terminating zero as the second.
      const std::string path = dir.write("q.txt", Joined(lines, end));
      // The yardstick: one thread and a chunk of 1 GiB, which none of these files fills, so no cut
      // falls inside the data.
      const FileScan serial = ScanFile(path, {.threads = 1, .chunkBytes = std::size_t{1} << 30});
      // Asked for 250 bytes of 247-byte records, readChunk() cuts after the first and carries 3
      // bytes over. Asked for 37 it finds no line end, reads on to at most 65537 bytes and cuts
      // after the last line end there, so a small request still gives whole lines.
      for (std::size_t chunk : {1, 2, 37, 250, 1000, 4096})
        for (unsigned threads : {1u, 3u})
          ExpectSameScan(serial, ScanFile(path, {.threads = threads, .chunkBytes = chunk}),
                         std::string(name) + " line end " + std::to_string(end[0] + end[1]) +
                             ", chunks of " + std::to_string(chunk) + ", threads " +
                             std::to_string(threads));
    }
}

// A generated file of a few days, good and spoiled, in chunks of the default size and smaller.
TEST(ParallelScan, AgreesWithTheSerialPassOnAGeneratedFile) {
  imq::testing::TempDir dir;
  const std::string generated = (dir.path() / "days.txt").string();
  // An ASSERT, since the rest needs the file. The single quotes keep blanks in the paths from
  // splitting the shell command.
  ASSERT_EQ(std::system(("python3 '" + std::string(IMQ_GENERATOR) +
                         "' --days 3 --per-day 7500 -o '" + generated + "'")
                            .c_str()),
            0);
  const std::string text = imq::testing::ReadBytes(generated);
  auto at = [&](int line) { return static_cast<std::size_t>(line - 1) * 247; };  // CRLF records
  std::vector<std::pair<std::string, std::string>> variants = {{"as generated", text}};
  std::string spoiled = text;
  // Offset 95 is position 96, the average price. Thirteen bytes replace thirteen, so the records
  // keep their 247 bytes and at() stays right for the next change.
  spoiled.replace(at(20000) + 95, 13, "0000000012,50");  // a price late in the file
  variants.emplace_back("bad price late", spoiled);
  spoiled.replace(at(12000) + 12, 12, std::string(12, ' '));  // and an earlier blank ticker
  variants.emplace_back("blank ticker before it", spoiled);
  // An empty line between two complete files: each part's trailer counts its own lines, so this
  // variant passes.
  variants.emplace_back("two sections", text + "\r\n" + text);
  // Takes off the last 247 bytes, the trailer record with its CR LF, and puts in one that claims 7
  // lines.
  variants.emplace_back("trailer count off", text.substr(0, text.size() - 247) +
                                                 imq::testing::TrailerLineText(7) + "\r\n");
  for (const auto& [name, bytes] : variants) {
    const std::string path = dir.write("q.txt", bytes);
    const FileScan serial = ScanFile(path, {.threads = 1, .chunkBytes = std::size_t{1} << 30});
    // Makes sure the spoiled variants are in fact refused; otherwise the comparison below could
    // agree on files with nothing to find.
    EXPECT_EQ(serial.problem.empty(), name == "as generated" || name == "two sections")
        << name << ": " << serial.problem;
    // None of these sizes is a multiple of 247, so a chunk's raw end falls inside a record: 4093
    // bytes hold 16 records (3952) and 141 bytes of the next, which go to the following chunk.
    for (std::size_t chunk : {std::size_t{2} << 20, std::size_t{100000}, std::size_t{4093}})
      ExpectSameScan(serial, ScanFile(path, {.threads = 0, .chunkBytes = chunk}),
                     name + ", chunks of " + std::to_string(chunk));
  }
}

}  // namespace
}  // namespace imq::quotes
