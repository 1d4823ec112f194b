#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "host/core/errors.h"
#include "quotes/quotesfile.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::quotes {
namespace {

std::vector<std::string> ReadAll(const std::string& path) {
  QuotesFile file(path);
  std::vector<std::string> lines;
  std::string_view line;
  while (!file.atEnd()) {
    EXPECT_TRUE(file.readLine(line));
    lines.emplace_back(line);
    EXPECT_EQ(file.lineNumber(), static_cast<std::int64_t>(lines.size()));
  }
  EXPECT_FALSE(file.readLine(line));
  file.close();
  return lines;
}

struct LineEndCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

TEST_P(LineEnds, SplitTheFileIntoLines) {
  testing::TempDir dir;
  EXPECT_EQ(ReadAll(dir.write("f.txt", GetParam().bytes)), GetParam().lines);
}

using Lines = std::vector<std::string>;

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

TEST(QuotesFile, LinesLongerThanABlockAreWhole) {
  testing::TempDir dir;
  const std::string huge(3 * QuotesFile::kBlockSize + 17, 'x');
  EXPECT_EQ(ReadAll(dir.write("f.txt", "a\r\n" + huge + "\r\nb" + huge)),
            (Lines{"a", huge, "b" + huge}));
}

// The pair CR LF split by a block boundary is still one line end.
TEST(QuotesFile, LineEndAcrossABlockBoundary) {
  testing::TempDir dir;
  for (std::size_t crAt : {QuotesFile::kBlockSize - 1, QuotesFile::kBlockSize}) {
    const std::string first(crAt, 'a');
    const std::string bytes = first + "\r\nb\r\n";
    EXPECT_EQ(ReadAll(dir.write("f.txt", bytes)), (Lines{first, "b"})) << crAt;
  }
  const std::string first(QuotesFile::kBlockSize - 1, 'a');
  EXPECT_EQ(ReadAll(dir.write("g.txt", first + "\r")), (Lines{first}));
  EXPECT_EQ(ReadAll(dir.write("h.txt", first + "\r\r")), (Lines{first, ""}));
}

TEST(QuotesFile, ManyRecordsAcrossManyBlocks) {
  testing::TempDir dir;
  std::string bytes;
  const int count = 10000;  // ~2.4 MB of 245-byte records
  for (int i = 0; i < count; ++i) bytes += testing::Padded(std::to_string(i), 245) + "\r\n";
  const auto lines = ReadAll(dir.write("f.txt", bytes));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) ASSERT_EQ(lines[i], testing::Padded(std::to_string(i), 245));
}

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
  EXPECT_TRUE(file.atEnd());
}

}  // namespace
}  // namespace imq::quotes
