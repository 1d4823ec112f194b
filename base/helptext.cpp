/*
 * Rewrites the parser's help text: the program's name in the usage line, an empty line, then the
 * notes.
 */
#include "base/helptext.h"

namespace imq {

std::string ProgramHelpText(const std::string& parserHelp, const std::string& startedAs,
                            const std::string& program, const std::vector<std::string>& notes) {
  std::string text = parserHelp;
  const std::size_t firstLineEnd = text.find('\n');
  if (!startedAs.empty() && startedAs != program) {
    const std::size_t at = text.find(startedAs);
    // Only a match that starts in the first line is replaced, so the same word in the description
    // stays.
    if (at != std::string::npos && at < firstLineEnd) text.replace(at, startedAs.size(), program);
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  text += "\n\n";
  for (const std::string& note : notes) text += note + "\n";
  return text;
}

}  // namespace imq
