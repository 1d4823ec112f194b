/*
 * Checks how QuotesFile splits plain text files and ZIP archives into lines, and how it fails on
 * input it cannot read. The tests write their input into a scratch folder, mostly pass its path to
 * ReadAll, and compare the collected lines with a fixed list or with the lines of the same bytes
 * in a plain file. Two tables drive the parameterized suites: one of line ends, one of unsuitable
 * or damaged archives, whose makers run inside the test. Inputs near a block boundary are sized
 * from kBlockSize and kMaxLineLength, so they move with those constants. The archives are built by
 * running python3, which must be on the PATH.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "quotes/quotesfile.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"

namespace imq::quotes {
namespace {

// Besides collecting the lines it checks the reader's contract on the way: while atEnd() is false
// readLine must succeed, lineNumber() counts from 1, and a read after the end returns false. An
// exception from the reader passes through to the calling test.
std::vector<std::string> ReadAll(const std::string& path) {
  QuotesFile file(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (!file.atEnd()) {
    EXPECT_TRUE(file.readLine(line));
    // The view owns no text and is set anew by the next read, so the line is copied here.
    lines.emplace_back(line);
    EXPECT_EQ(file.lineNumber(), static_cast<std::int64_t>(lines.size()));
  }
  EXPECT_FALSE(file.readLine(line));
  file.close();
  return lines;
}

struct LineEndCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores.
  const char* name;
  // A std::string rather than a C string, because one case has a NUL among its bytes.
  std::string bytes;
  std::vector<std::string> lines;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, SplitTheFileIntoLines) {
  testing::TempDir dir;
  EXPECT_EQ(ReadAll(dir.write("f.txt", GetParam().bytes)), GetParam().lines);
}

TEST_P(LineEnds, AreTheSameInsideAZip) {
  testing::TempDir dir;
  // Both methods rewrite the same f.zip, so each archive must be read before the next is made. A
  // failure prints the method as a number: 0 is Deflated, 1 is Stored.
  for (auto method : {testing::ZipMethod::Deflated, testing::ZipMethod::Stored}) {
    const std::string zip = testing::WriteZip(dir, "f.zip", {{"F.TXT", GetParam().bytes}}, method);
    EXPECT_EQ(ReadAll(zip), GetParam().lines) << static_cast<int>(method);
  }
}

using Lines = std::vector<std::string>;

// CR LF is one end, while a CR or an LF without that partner is an end of its own. So "a\r\r\nb"
// gives "a", then an empty line closed by the CR LF, then "b"; "a\n\rb" also gives three lines, as
// LF CR is no pair. An end at the very end of the file starts no further line. The NUL case gives
// its lengths, 5 and 3, since a string built from the bare literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, LineEnds,
    ::testing::Values(
        LineEndCase{"EmptyFile", "", {}},
        LineEndCase{"Crlf", "00a\r\n01b\r\n", Lines{"00a", "01b"}},
        LineEndCase{"LfAlone", "00a\n01b\n", Lines{"00a", "01b"}},
        LineEndCase{"CrAlone", "00a\r01b\r", Lines{"00a", "01b"}},
        LineEndCase{"Mixed", "a\r\nb\nc\rd", Lines{"a", "b", "c", "d"}},
        LineEndCase{"LastLineWithoutEnd", "00a\r\n01b", Lines{"00a", "01b"}},
        LineEndCase{"OnlyALineEnd", "\r\n", Lines{""}},
        LineEndCase{"EmptyLinesKept", "a\r\n\r\n\nb\r\n", Lines{"a", "", "", "b"}},
        LineEndCase{"LfCrIsTwoEnds", "a\n\rb", Lines{"a", "", "b"}},
        LineEndCase{"CrCrLf", "a\r\r\nb", Lines{"a", "", "b"}},
        LineEndCase{"BytesUnchanged", "  01\xB0\xFF\t \r\n", Lines{"  01\xB0\xFF\t "}},
        LineEndCase{"NulInsideALine", std::string("a\0b\r\n", 5), Lines{std::string("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines of `size` bytes in all, each at most the longest line, the last one without its end.
std::string Filler(std::size_t size) {
  // The loop stops while 1 to 1000 bytes are still to come, so for a size above zero the last line
  // is never empty. Filler(2500) is two lines of 999 f's with their LF, then 500 g's; Filler(2000)
  // is one such line and 1000 g's.
  std::string s;
  while (s.size() + 1000 < size) s += std::string(999, 'f') + "\n";
  return s + std::string(size - s.size(), 'g');
}

TEST(QuotesFile, LinesUpToTheLongestAreWholeAcrossBlocks) {
  testing::TempDir dir;
  const std::string longest(QuotesFile::kMaxLineLength, 'x');
  // The first longest line starts 98 bytes before the end of the first block, after the filler and
  // its CR LF, and so runs over the boundary. The second one ends with the file, without a line
  // end, and must be accepted at the same length.
  const std::string bytes =
      Filler(QuotesFile::kBlockSize - 100) + "\r\n" + longest + "\r\nb" + "\r\n" + longest;
  const auto lines = ReadAll(dir.write("f.txt", bytes));
  // The filler gives at least one line and the rest three; the check also guards the indexes
  // counted from the back below.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[lines.size() - 3], longest);
  EXPECT_EQ(lines[lines.size() - 2], "b");
  EXPECT_EQ(lines.back(), longest);
}

// The pair CR LF split by a block boundary is still one line end.
TEST(QuotesFile, LineEndAcrossABlockBoundary) {
  testing::TempDir dir;
  // With kBlockSize - 1 the CR is the last byte of the first block and the LF the first of the
  // next; with kBlockSize the text fills the block exactly and the pair opens the next one.
  for (std::size_t crAt : {QuotesFile::kBlockSize - 1, QuotesFile::kBlockSize}) {
    const std::string first = Filler(crAt);
    // The filler read alone gives the expected lines, as the line end put after it must add none.
    auto expected = ReadAll(dir.write("e.txt", first));
    expected.push_back("b");
    EXPECT_EQ(ReadAll(dir.write("f.txt", first + "\r\nb\r\n")), expected) << crAt;
  }
  const std::string first = Filler(QuotesFile::kBlockSize - 1);
  auto lines = ReadAll(dir.write("e.txt", first));
  // A CR as the last byte of both block and file closes the line already there and adds no empty
  // one. In the next check a second CR follows in the new block: it is not half of a pair, so it
  // ends one empty line.
  EXPECT_EQ(ReadAll(dir.write("g.txt", first + "\r")), lines);
  lines.push_back("");
  EXPECT_EQ(ReadAll(dir.write("h.txt", first + "\r\r")), lines);
}

// A longer line is refused with its number whether it ends inside a block, runs across
// blocks or never ends, in a plain file and in an archive alike; the reader does not go on.
TEST(QuotesFile, ALineLongerThanTheLongestIsRefusedWithItsNumber) {
  testing::TempDir dir;
  // One byte over the limit, the smallest length that must be refused.
  const std::string tooLong(QuotesFile::kMaxLineLength + 1, 'x');
  const std::string filler = Filler(QuotesFile::kBlockSize - 10);
  // Adds one for the filler's last line, which has no end and runs on into the z's that follow it
  // in the fourth case. Those z's alone would be just within the limit; the g's before them push
  // the line over it. With Filler(2500) the count would be 3, and with "a" in front the refused
  // line would be number 4.
  const std::int64_t fillerLines = std::count(filler.begin(), filler.end(), '\n') + 1;
  const std::vector<std::pair<std::string, std::int64_t>> files = {
      {"a\r\n" + tooLong + "\r\nb\r\n", 2},
      {"a\r\n" + tooLong, 2},
      {"a\r\n" + std::string(3 * QuotesFile::kBlockSize, 'y') + "\r\nb", 2},
      {"a\r\n" + filler + std::string(QuotesFile::kMaxLineLength, 'z') + "\r\n", 1 + fillerLines},
  };
  for (const auto& [bytes, number] : files) {
    for (const std::string& path :
         {dir.write("f.txt", bytes), testing::WriteZip(dir, "f.zip", {{"F.TXT", bytes}})}) {
      QuotesFile file(path);
      std::string_view line;
      std::int64_t read = 0;
      try {
        while (file.readLine(line)) ++read;
        FAIL() << "read " << read << " lines of " << path;
      } catch (const ELineTooLong& e) {
        // The lines before the long one must all have been handed out, so the refused line is the
        // one after those read.
        EXPECT_EQ(read + 1, number);
        EXPECT_EQ(e.lineNumber(), number);
        EXPECT_EQ(e.path(), path);
        EXPECT_NE(std::string(e.what()).find("A linha " + std::to_string(number) + " do arquivo '" +
                                             path + "' tem mais de 65536 caracteres"),
                  std::string::npos)
            << e.what();
      }
      // The refusal lasts: a second call must throw again rather than resume in the middle of the
      // long line.
      EXPECT_THROW(file.readLine(line), ELineTooLong);
    }
  }
}

// A file without line ends, however large, holds no more than the longest line and the blocks.
TEST(QuotesFile, AnEndlessLineCostsNoMoreThanTheLongestLine) {
  testing::TempDir dir;
  const std::string sparse = (dir.path() / "endless.txt").string();
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Growing the empty file leaves a hole that reads as NUL bytes, so the reader meets one line
    // of 8 GiB.
    ASSERT_EQ(::ftruncate(fd, 8LL << 30), 0);  // 8 GiB of NUL bytes, no disk used
    ::close(fd);
  }
  // 256 MiB of one digit once inflated; it is built before the measurement starts, so its making
  // does not count in the growth.
  const std::string zip = testing::WriteEndlessLineZip(dir, "endless.zip", 256);
  for (const std::string& path : {sparse, zip}) {
    const long long grew = testing::PeakGrowthKb([&] {
      QuotesFile file(path);
      std::string_view line;
      EXPECT_THROW(file.readLine(line), ELineTooLong) << path;
    });
#if !defined(__SANITIZE_THREAD__)  // whose shadow memory grows with every allocation
    // The bound is 16 MiB, against 256 MiB and 8 GiB of line, so a reader that gathered the whole
    // line before refusing it would fail here.
    EXPECT_LT(grew, 16 * 1024) << path;
#endif
    std::printf("%s: peak memory grew %lld KiB\n", path.c_str(), grew);
  }
}

TEST(QuotesFile, ManyRecordsAcrossManyBlocks) {
  testing::TempDir dir;
  std::string bytes;
  const int count = 10000;  // ~2.4 MB of 245-byte records
  // With its CR LF a record takes 247 bytes, 2,470,000 in all. The number at its start makes each
  // record different, so a lost, repeated or swapped one shows up in the comparison.
  for (int i = 0; i < count; ++i) bytes += testing::Padded(std::to_string(i), 245) + "\r\n";
  const auto lines = ReadAll(dir.write("f.txt", bytes));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(lines[i], testing::Padded(std::to_string(i), 245));
}

// The archive reader hands out blocks of its own sizes: short lines put line ends, CR LF pairs
// among them, on many of their boundaries; a line longer than any block spans several.
TEST(QuotesFile, AZipGivesTheLinesOfItsTextFile) {
  testing::TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 4 * QuotesFile::kBlockSize; ++i)
    bytes += std::to_string(i % 997) + (i % 5 == 0 ? "\n" : i % 7 == 0 ? "\r" : "\r\n");
  bytes += std::string(QuotesFile::kMaxLineLength, 'x') + "\r\nlast";
  const auto expected = ReadAll(dir.write("f.txt", bytes));
  for (auto method : {testing::ZipMethod::Deflated, testing::ZipMethod::Stored}) {
    const std::string zip =
        testing::WriteZip(dir, "f.zip", {{"COTAHIST_A2004.TXT", bytes}}, method);
    QuotesFile file(zip);
    EXPECT_TRUE(file.isArchive());
    EXPECT_EQ(file.memberName(), "COTAHIST_A2004.TXT");
    file.close();
    const auto lines = ReadAll(zip);
    EXPECT_EQ(lines.size(), expected.size());
    // Compared as a bool, so a mismatch prints the method and not the lines themselves.
    EXPECT_TRUE(lines == expected) << static_cast<int>(method);
  }
}

// The exchange's deflated member is inflated by igzip, whatever the archive records where:
// sizes after the data (a streamed archive), ZIP64 fields; the bytes are libarchive's.
TEST(QuotesFile, DeflatedMembersReadAsTheirText) {
  testing::TempDir dir;
  std::string bytes;
  for (int i = 0; bytes.size() < 3 * QuotesFile::kBlockSize; ++i)
    bytes += testing::Padded(std::to_string(i), 245) + "\r\n";
  // Also leaves f.txt in the folder, which the python script below reads as the content of its
  // member; it must not be overwritten before that.
  const auto expected = ReadAll(dir.write("f.txt", bytes));
  const std::string zip64 = (dir.path() / "zip64.zip").string();
  const std::string script =
      dir.write(".zip64.py",
                "import sys, zipfile\n"
                "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                "    with z.open('Z.TXT', 'w', force_zip64=True) as f:\n"
                "        f.write(open(sys.argv[2], 'rb').read())\n");
  ASSERT_EQ(
      std::system(("python3 " + testing::ShellQuoted(script) + " " + testing::ShellQuoted(zip64) +
                   " " + testing::ShellQuoted((dir.path() / "f.txt").string()))
                      .c_str()),
      0);
  for (const std::string& zip : {testing::WriteStreamedZip(dir, "streamed.zip", bytes), zip64}) {
    QuotesFile file(zip);
    std::string_view line;
    std::size_t n = 0;
    while (file.readLine(line)) ASSERT_EQ(line, expected.at(n++)) << zip;
    EXPECT_EQ(n, expected.size()) << zip;
  }
}

TEST(QuotesFile, AZipIsKnownByItsSignatureNotItsName) {
  testing::TempDir dir;
  const std::string text = testing::Crlf({testing::HeaderLineText(), testing::Quote{}.line()});
  const std::string zipNamedTxt = testing::WriteZip(dir, "cotacoes.txt", {{"C.TXT", text}});
  // The kind is already known after construction, before a line has been read.
  EXPECT_TRUE(QuotesFile(zipNamedTxt).isArchive());
  EXPECT_EQ(ReadAll(zipNamedTxt).size(), 2u);
  const std::string textNamedZip = dir.write("cotacoes.zip", text);
  EXPECT_FALSE(QuotesFile(textNamedZip).isArchive());
  EXPECT_EQ(ReadAll(textNamedZip).size(), 2u);
  // "PK" alone, or a file shorter than a signature, is text.
  EXPECT_EQ(ReadAll(dir.write("pk.txt", "PK\r\n")), (Lines{"PK"}));
}

TEST(QuotesFile, FolderEntriesOfAZipArePassedOver) {
  testing::TempDir dir;
  const std::string zip = testing::WriteZip(
      dir, "f.zip", {{"dados/", ""}, {"dados/COTAHIST_D12022003.TXT", "00a\r\n01b\r\n"}});
  QuotesFile file(zip);
  // The member keeps its folder in the name, and the folder entry ahead of it does not count as a
  // second file.
  EXPECT_EQ(file.memberName(), "dados/COTAHIST_D12022003.TXT");
  file.close();
  EXPECT_EQ(ReadAll(zip), (Lines{"00a", "01b"}));
}

struct BadZipCase {
  const char* name;
  // Called by the test with its own scratch folder, so no archive is made while the table is being
  // built.
  std::function<std::string(const testing::TempDir&)> make;  // the archive's path
  int errorCode;
  const char* text;  // part of the message
};

// Found by GoogleTest through the namespace of BadZipCase; it prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const BadZipCase& c, std::ostream* os) {
  *os << c.name;
}

class BadZips : public ::testing::TestWithParam<BadZipCase> {};

// Whether the archive fails on opening or on reading, the failure names the archive.
TEST_P(BadZips, RaiseWithTheArchivePath) {
  testing::TempDir dir;
  const std::string path = GetParam().make(dir);
  try {
    // Construction and reading share the try block, so a case passes wherever the error arises. An
    // archive that reads to its end without one reaches FAIL.
    QuotesFile file(path);
    std::string_view line;
    while (file.readLine(line)) {
    }
    FAIL() << "read the whole archive";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(e.errorCode(), GetParam().errorCode) << e.what();
    const std::string what = e.what();
    EXPECT_NE(what.find("'" + path + "'"), std::string::npos) << what;
    EXPECT_NE(what.find(GetParam().text), std::string::npos) << what;
    // The archive reader's own words (English) are for the debug log, not the message.
    for (const char* word : {"runcated", "nvalid", " bad ", "amaged", " data", "should be"})
      EXPECT_EQ(what.find(word), std::string::npos) << what;
  }
}

// 604 bytes: two lines of 300 letters, each with its CR LF.
const std::string kSomeLines = std::string(300, 'a') + "\r\n" + std::string(300, 'b') + "\r\n";

// The expected texts are in code page 1252, written as hex escapes. Such an escape takes in all
// the hex digits that follow it, so a text with a digit or a letter from a to f right after one
// must be split into two literals.
INSTANTIATE_TEST_SUITE_P(
    Archives, BadZips,
    ::testing::Values(
        BadZipCase{"EmptyArchive",
                   [](const testing::TempDir& d) { return testing::WriteZip(d, "e.zip", {}); },
                   EINVAL, "n\xE3o cont\xE9m nenhum arquivo"},
        BadZipCase{"OnlyAFolder",
                   [](const testing::TempDir& d) {
                     return testing::WriteZip(d, "e.zip", {{"dados/", ""}});
                   },
                   EINVAL, "n\xE3o cont\xE9m nenhum arquivo"},
        BadZipCase{
            "TwoMembers",
            [](const testing::TempDir& d) {
              return testing::WriteZip(d, "two.zip", {{"A.TXT", "00a\r\n"}, {"B.TXT", "00b"}});
            },
            EINVAL, "cont\xE9m 2 arquivos"},
        BadZipCase{"Encrypted",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "enc.zip", {{"A.TXT", kSomeLines}});
                     // Sets just the flag bits; the data stays as it was, so the refusal has to
                     // come from the flag.
                     testing::MarkEveryMemberEncrypted(p);
                     return p;
                   },
                   EACCES, "'A.TXT' do ZIP"},
        BadZipCase{"BadCrc",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "crc.zip", {{"A.TXT", kSomeLines}},
                                                      testing::ZipMethod::Stored);
                     // Changes the sixth data byte from 'a' to '4' (0x61 xor 0x55 is 0x34). The
                     // lines still look sound, and the CRC alone gives the change away.
                     testing::FlipAByteOfTheFirstMember(p);
                     return p;
                   },
                   EIO, "danificado: os seus dados n\xE3o conferem com a soma de verifica\xE7\xE3o (CRC)"},
        BadZipCase{"DeflatedDataCorrupted",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "bad.zip", {{"A.TXT", kSomeLines}});
                     // Hits the third byte of the compressed stream instead of plain text, hence
                     // the other message.
                     testing::FlipAByteOfTheFirstMember(p, 2);
                     return p;
                   },
                   EIO, "danificado ou incompleto"},
        BadZipCase{"DeflatedWithAnotherCrc",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "crc.zip", {{"A.TXT", kSomeLines}});
                     // The data still inflates to the right bytes; one bit of the recorded CRC is
                     // what differs.
                     testing::ChangeRecordedMember(p, 0x00010000, 0);
                     return p;
                   },
                   EIO, "danificado: os seus dados n\xE3o conferem com a soma de verifica\xE7\xE3o (CRC)"},
        BadZipCase{"DeflatedShorterThanRecorded",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "size.zip", {{"A.TXT", kSomeLines}});
                     // Records 605 bytes for a member that inflates to 604.
                     testing::ChangeRecordedMember(p, 0, 1);
                     return p;
                   },
                   EIO, "danificado ou incompleto"},
        BadZipCase{"TruncatedInTheMember",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "cut.zip", {{"A.TXT", kSomeLines}},
                                                      testing::ZipMethod::Stored);
                     // The local header takes 30 bytes and the name A.TXT five more, so at most
                     // 165 of the 604 data bytes are left, and the central directory is gone.
                     testing::Truncate(p, 200);
                     return p;
                   },
                   EIO, "incompleto: ele termina antes do fim dos seus dados"},
        BadZipCase{"TruncatedInTheHeader",
                   [](const testing::TempDir& d) {
                     const auto p = testing::WriteZip(d, "cut.zip", {{"A.TXT", kSomeLines}});
                     // Cuts inside the 30-byte local header but keeps the 4-byte signature, so the
                     // file still counts as a ZIP.
                     testing::Truncate(p, 12);
                     return p;
                   },
                   EIO, "incompleto: ele termina antes do fim dos seus dados"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuotesFile, MissingFileRaisesWithErrnoAndPath) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "missing.txt").string();
  try {
    QuotesFile file(path);
    FAIL() << "opened a missing file";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.errorCode(), ENOENT);
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("ao abrir"), std::string::npos) << e.what();
  }
}

TEST(QuotesFile, FolderRaises) {
  testing::TempDir dir;
  try {
    // Linux lets a folder be opened read-only, yet the constructor itself must raise here, before
    // any line is asked for.
    QuotesFile file(dir.path().string());
    FAIL() << "opened a folder";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.errorCode(), EISDIR);
    EXPECT_EQ(e.path(), dir.path().string());
  }
}

TEST(QuotesFile, PathWithNulRaises) {
  testing::TempDir dir;
  const std::string good = dir.write("f.txt", "01\r\n");
  // Taken as a C string the path would end at the NUL and name the existing f.txt, so the open
  // would succeed on a file the caller did not name.
  EXPECT_THROW(QuotesFile(good + std::string("\0x", 2)), EInOutError);
}

TEST(QuotesFile, CloseTwiceAndReadAfterClose) {
  testing::TempDir dir;
  QuotesFile file(dir.write("f.txt", "a\r\nb\r\n"));
  std::string_view line;
  ASSERT_TRUE(file.readLine(line));
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_NO_THROW(file.close());
  // The line "b" was still unread when the file was closed, yet a closed file counts as at its
  // end, so a loop on atEnd() stops.
  EXPECT_TRUE(file.atEnd());
}

}  // namespace
}  // namespace imq::quotes
