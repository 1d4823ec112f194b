#pragma once
// The problems the check pass reports about single lines, each as the text a user reads (code
// page 1252), naming the file line, the piece and its text. Pure functions of the line and
// its number, so that a line can be checked on any thread and its text formed later, once its
// number in the file is known.

#include <cstdint>
#include <string>
#include <string_view>

namespace imq::quotes {

// The problem of one quote line, or an empty text. Converts as the aggregation does.
std::string QuoteLineProblem(std::string_view line, std::int64_t lineNumber);

// The problem of a trailer line, or an empty text; count receives its line count, or -1 when
// it carries none.
std::string TrailerProblem(std::string_view line, std::int64_t lineNumber, std::int64_t& count);

// Line lineNumber follows the trailer of line trailerLine and is not empty nor a header.
std::string LinesAfterTrailerProblem(std::int64_t lineNumber, std::int64_t trailerLine);

// A section whose trailer (of line trailerLine) counts other than its lines; a file of one
// section (it begins at line 1 and the file ends after it) says so as a whole.
std::string SectionCountProblem(std::int64_t sectionStart, std::int64_t trailerLine,
                                std::int64_t count, bool wholeFile);

// Line lineNumber is longer than QuotesFile::kMaxLineLength.
std::string LineTooLongProblem(std::int64_t lineNumber);

}  // namespace imq::quotes
