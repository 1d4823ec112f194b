/*
 * Walks the lines of a chunk, records counts, dates, section marks and possible problems in a
 * ChunkScan, then folds such results into one FileScan. ScanChunk keeps its state in its own
 * result, while ChunkMerger::add needs the chunks in file order, because it turns chunk line
 * numbers into file line numbers with a running offset and carries the open section from call to
 * call. finish settles the section that no later header closed. Once add or lineTooLongAfter has
 * stopped the scan, later calls leave the result as it is.
 */
#include "quotes/chunkscan.h"

#include "quotes/linechecks.h"
#include "quotes/lineends.h"
#include "quotes/pieces.h"
#include "quotes/quotelines.h"
#include "quotes/quotesfile.h"

namespace imq::quotes::detail {

namespace {

using Kind = ChunkProblem::Kind;

void TakeEarlier(DateText date, std::string& year, std::string& month, std::string& day) {
  if (!DateBefore(date, DateText{year, month, day})) return;
  year = date.year;
  month = date.month;
  day = date.day;
}

void TakeLater(DateText date, std::string& year, std::string& month, std::string& day) {
  if (!DateBefore(DateText{year, month, day}, date)) return;
  year = date.year;
  month = date.month;
  day = date.day;
}

}  // namespace

ChunkScan ScanChunk(std::string_view bytes) {
  ChunkScan c;
  std::int64_t n = 0;
  // Lines are visited in ascending order, so the problem kept here is the one at the lowest line.
  auto structure = [&c](ChunkProblem p) {
    if (c.structure.kind == Kind::None) c.structure = std::move(p);
  };
  ForEachLine(bytes.data(), bytes.data() + bytes.size(), [&](std::string_view line) {
    ++n;
    if (line.size() > QuotesFile::kMaxLineLength) {
      c.tooLongAt = n;
      return false;
    }
    const std::string_view type = RecordType(line);
    // Returns before the section bookkeeping below, so this header neither closes a section nor
    // becomes firstNonEmpty. The merger reports it through the header state, not as a problem
    // text.
    if (type == kHeaderType && HeaderLine(line).marker() != kHeaderMarker) {
      c.invalidHeaderAt = n;
      return false;
    }
    if (!line.empty()) {
      if (c.firstNonEmpty == 0) {
        c.firstNonEmpty = n;
        c.firstNonEmptyIsHeader = type == kHeaderType;
      }
      c.nonEmpty = true;
      c.endsWithTrailer = type == kTrailerType;
      c.lastTrailerCount = 0;
      // After a trailer only empty lines may stand, up to the next section's header.
      if (c.trailerLine != 0 && type == kHeaderType) {
        if (c.trailerCount >= 0) {
          // With the section's start outside the chunk its length is unknown, so the closing is
          // recorded even if its count may be right. This happens at most once, since sectionStart
          // is set just below. Otherwise the count must include both header and trailer: a start
          // at 3 and a trailer at 10 need 8.
          if (c.sectionStart == 0)
            c.openClose = {Kind::SectionCount, n, {}, 0, c.trailerLine, c.trailerCount};
          else if (c.trailerCount != c.trailerLine - c.sectionStart + 1)
            structure({Kind::SectionCount, n, {}, c.sectionStart, c.trailerLine, c.trailerCount});
        }
        c.sectionStart = n;
        c.trailerLine = 0;
        c.trailerCount = -1;
      } else if (c.trailerLine != 0) {
        structure({Kind::LinesAfterTrailer, n, {}, 0, c.trailerLine, 0});
      }
    }
    if (type == kQuoteType) {
      const QuoteLine quote(line);
      TakeEarlier(quote.date(), c.firstYear, c.firstMonth, c.firstDay);
      TakeLater(quote.date(), c.lastYear, c.lastMonth, c.lastDay);
      ++c.quoteLines;
      // The text returned here is dropped because n is not yet the file's line number. The line is
      // copied so that the merger can form the text again.
      if (c.quote.kind == Kind::None && !QuoteLineProblem(line, n).empty())
        c.quote = {Kind::QuoteLine, n, std::string(line)};
    } else if (type == kHeaderType) {
      c.validHeader = true;
    } else if (type == kTrailerType) {
      std::int64_t count = -1;
      if (!TrailerProblem(line, n, count).empty()) structure({Kind::Trailer, n, std::string(line)});
      c.lastTrailerCount = count < 0 ? 0 : count;
      // A second trailer with no header between leaves the first one's line and count in place,
      // while lastTrailerCount follows the later one.
      if (c.trailerLine == 0) {
        c.trailerLine = n;
        c.trailerCount = count;
      }
    }
    return true;
  });
  c.lines = n;
  return c;
}

void ChunkMerger::problem(std::string text, std::int64_t problemLine) {
  if (hasProblem_) return;
  hasProblem_ = true;
  scan_.problem = std::move(text);
  scan_.problemLine = problemLine;
}

void ChunkMerger::add(const ChunkScan& chunk) {
  if (stopped_) return;
  const std::int64_t off = offset_;

  scan_.quoteLines += static_cast<std::int32_t>(chunk.quoteLines);
  TakeEarlier({chunk.firstYear, chunk.firstMonth, chunk.firstDay}, scan_.firstYear,
              scan_.firstMonth, scan_.firstDay);
  TakeLater({chunk.lastYear, chunk.lastMonth, chunk.lastDay}, scan_.lastYear, scan_.lastMonth,
            scan_.lastDay);
  if (chunk.validHeader && scan_.header == FileScan::Header::Missing)
    scan_.header = FileScan::Header::Valid;
  // A chunk of empty lines must not wipe out a trailer seen at the end of an earlier chunk.
  if (chunk.nonEmpty) {
    scan_.hasTrailer = chunk.endsWithTrailer;
    scan_.trailerCount = chunk.lastTrailerCount;
  }

  // Where the chunk's first section began: after a trailer, at the chunk's first header (any
  // other line there is itself the problem); else where the current section began.
  const bool afterTrailer = trailerLine_ != 0;
  const bool onlyEmpty = chunk.firstNonEmpty == 0;
  // With nothing but empty lines after a trailer this is just off, a meaningless start; the
  // branches below skip that case.
  const std::int64_t entryStart = afterTrailer ? off + chunk.firstNonEmpty : sectionStart_;

  if (!hasProblem_) {
    // The chunk's candidates, each with its place: the first by place is the file's problem,
    // a structural one before a quote line's at the same line (the serial pass's order).
    struct Best {
      std::int64_t position = 0;
      int rank = 2;
      std::string text;
      std::int64_t problemLine = 0;
    } best;
    // Rank 2 means no candidate yet. The lower position wins, then the lower rank, and a full tie
    // keeps the one offered first. text is a callable, so a losing candidate's message is not
    // built. position orders the candidates, while line is what gets reported: a wrong count is
    // placed at the closing header but reported at the trailer.
    auto consider = [&best](std::int64_t position, int rank, auto&& text, std::int64_t line) {
      if (best.rank != 2 &&
          (best.position < position || (best.position == position && best.rank <= rank)))
        return;
      best = {position, rank, text(), line};
    };
    if (afterTrailer && onlyEmpty) {
      // nothing but empty lines before the end or the stop
    } else if (afterTrailer && !chunk.firstNonEmptyIsHeader) {
      const std::int64_t at = off + chunk.firstNonEmpty;
      consider(
          at, 0, [&] { return LinesAfterTrailerProblem(at, trailerLine_); }, at);
    } else {
      if (afterTrailer && trailerCount_ >= 0 && trailerCount_ != trailerLine_ - sectionStart_ + 1)
        consider(
            entryStart, 0,
            [&] { return SectionCountProblem(sectionStart_, trailerLine_, trailerCount_, false); },
            trailerLine_);
      const ChunkProblem& close = chunk.openClose;
      if (close.kind == Kind::SectionCount &&
          close.count != off + close.trailerLine - entryStart + 1)
        consider(
            off + close.line, 0,
            [&] {
              return SectionCountProblem(entryStart, off + close.trailerLine, close.count, false);
            },
            off + close.trailerLine);
      const ChunkProblem& s = chunk.structure;
      switch (s.kind) {
        case Kind::Trailer:
          consider(
              off + s.line, 0,
              [&] {
                std::int64_t count;
                return TrailerProblem(s.text, off + s.line, count);
              },
              off + s.line);
          break;
        case Kind::LinesAfterTrailer:
          consider(
              off + s.line, 0,
              [&] { return LinesAfterTrailerProblem(off + s.line, off + s.trailerLine); },
              off + s.line);
          break;
        case Kind::SectionCount:
          consider(
              off + s.line, 0,
              [&] {
                return SectionCountProblem(off + s.sectionStart, off + s.trailerLine, s.count,
                                           false);
              },
              off + s.trailerLine);
          break;
        default:
          break;
      }
      if (chunk.quote.kind == Kind::QuoteLine)
        consider(
            off + chunk.quote.line, 1,
            [&] { return QuoteLineProblem(chunk.quote.text, off + chunk.quote.line); },
            off + chunk.quote.line);
    }
    if (chunk.tooLongAt != 0)
      consider(
          off + chunk.tooLongAt, 0, [&] { return LineTooLongProblem(off + chunk.tooLongAt); },
          off + chunk.tooLongAt);
    if (best.rank != 2) problem(std::move(best.text), best.problemLine);
  }

  // Empty lines after a trailer leave the section waiting for its next header, so the state stays.
  // Otherwise a chunk that started no section of its own hands on entryStart, and the section
  // keeps its true beginning across several chunks.
  if (!(afterTrailer && onlyEmpty)) {
    sectionStart_ = chunk.sectionStart == 0 ? entryStart : off + chunk.sectionStart;
    trailerLine_ = chunk.trailerLine == 0 ? 0 : off + chunk.trailerLine;
    trailerCount_ = chunk.trailerLine == 0 ? -1 : chunk.trailerCount;
  }

  if (chunk.invalidHeaderAt != 0) {
    scan_.header = FileScan::Header::Invalid;
    scan_.lines = off + chunk.invalidHeaderAt;
    stopped_ = true;
    return;
  }
  if (chunk.tooLongAt != 0) {
    scan_.lines = off + chunk.tooLongAt;
    stopped_ = true;
    return;
  }
  offset_ += chunk.lines;
  scan_.lines = offset_;
}

void ChunkMerger::lineTooLongAfter() {
  if (stopped_) return;
  const std::int64_t line = offset_ + 1;
  problem(LineTooLongProblem(line), line);
  scan_.lines = line;
  stopped_ = true;
}

FileScan ChunkMerger::finish(std::uint64_t digest) {
  // A stopped scan skips both the digest and the check of the last section.
  if (stopped_) return scan_;
  // The last section ends with the file.
  if (trailerLine_ != 0 && trailerCount_ >= 0 && trailerCount_ != trailerLine_ - sectionStart_ + 1)
    problem(SectionCountProblem(sectionStart_, trailerLine_, trailerCount_, sectionStart_ == 1),
            sectionStart_ == 1 ? 0 : trailerLine_);
  scan_.digest = digest;
  // A file without a quote date that can start the period is refused as a whole (Arq_Inv),
  // whatever its lines hold.
  if (!scan_.periodFound()) {
    scan_.problem.clear();
    scan_.problemLine = 0;
  }
  return scan_;
}

}  // namespace imq::quotes::detail
