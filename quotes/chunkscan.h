#pragma once
// The check pass in pieces: a chunk of whole lines checked on its own (on any thread), and the
// chunks put together in file order to what one pass line by line finds, to the same first
// problem.
//
// A chunk is checked without knowing what came before it: its line numbers count from 1, and
// what depends on earlier lines (the line its section began at, whether a trailer came just
// before it) is kept open and settled by ChunkMerger, which knows them. The quote lines, the
// costly part, depend on nothing before them. Only the first problem of each kind is kept, with
// the line it is about, and its text is formed once the line's number in the file is known.

#include <cstdint>
#include <string>
#include <string_view>

#include "quotes/filechecks.h"

namespace imq::quotes::detail {

// A problem of a chunk. Line numbers count within the chunk; a section start of 0 is the start
// of a section that began before the chunk.
struct ChunkProblem {
  enum class Kind { None, QuoteLine, Trailer, LinesAfterTrailer, SectionCount, LineTooLong };
  Kind kind = Kind::None;
  std::int64_t line = 0;  // where it stands: the line, or the header that closed the section
  std::string text;       // QuoteLine, Trailer: the line itself
  std::int64_t sectionStart = 0, trailerLine = 0, count = 0;  // SectionCount, LinesAfterTrailer
};

struct ChunkScan {
  std::int64_t lines = 0;  // up to and with the line that stopped the chunk, if one did
  std::int64_t quoteLines = 0;
  std::string firstYear = "9999", firstMonth = "99", firstDay = "99";
  std::string lastYear = "0000", lastMonth = "00", lastDay = "00";
  bool validHeader = false;  // a header line with the marker
  // The lines that end the scan: a header with another marker, a line too long. 0: none.
  std::int64_t invalidHeaderAt = 0, tooLongAt = 0;

  // The first line that is not empty, and whether it is a header: after a trailer that came
  // before the chunk, it either starts the next section or is a line after the trailer.
  std::int64_t firstNonEmpty = 0;
  bool firstNonEmptyIsHeader = false;
  // The last line that is not empty, when it is a trailer, and the count it carries (0 when
  // none); nonEmpty: the chunk has such a line at all.
  bool nonEmpty = false, endsWithTrailer = false;
  std::int64_t lastTrailerCount = 0;

  ChunkProblem quote;      // the first quote line with a problem
  ChunkProblem structure;  // the first other problem, all of whose lines are in the chunk
  // The first section closed in the chunk when it began before the chunk (a SectionCount with
  // sectionStart 0; kind None when there is none): a problem only if its count is wrong.
  ChunkProblem openClose;

  // Where the chunk leaves its last section: sectionStart 0 when it began before the chunk;
  // trailerLine 0 while the section has no trailer, and trailerCount -1 when it carries none.
  std::int64_t sectionStart = 0, trailerLine = 0, trailerCount = -1;
};

// Checks the whole lines of one chunk (as QuotesFile::readChunk hands them out); a line longer
// than QuotesFile::kMaxLineLength stops it there, as a header with another marker does.
ChunkScan ScanChunk(std::string_view lines);

// Puts the chunks of one file together, in file order.
class ChunkMerger {
 public:
  void add(const ChunkScan& chunk);
  // The line after every chunk added is longer than QuotesFile::kMaxLineLength.
  void lineTooLongAfter();
  // A header with another marker or a line too long ended the scan: no chunk after it counts.
  bool stopped() const { return stopped_; }
  // The verdict; digest is the reader's digest of the whole file (kept when nothing stopped the
  // scan). Call once, after the last chunk.
  FileScan finish(std::uint64_t digest);

 private:
  void problem(std::string text, std::int64_t problemLine);  // the first one stays

  FileScan scan_;
  std::int64_t offset_ = 0;  // lines before the next chunk
  bool stopped_ = false;
  // The first problem so far, by its place in the file.
  bool hasProblem_ = false;
  // The current section, in file line numbers.
  std::int64_t sectionStart_ = 1, trailerLine_ = 0, trailerCount_ = -1;
};

}  // namespace imq::quotes::detail
