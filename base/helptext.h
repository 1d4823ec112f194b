#pragma once
// The one help style of the programs: the text of Qt's command line parser (usage line,
// description, options, arguments), its usage line naming the program as its users call it
// rather than by the path it was started by, then paragraphs of notes (the settings, the exit
// statuses, where the manual page is) after an empty line, each on a line of its own.

#include <string>
#include <vector>

#include "base/errors.h"

namespace imq {

// parserHelp: QCommandLineParser::helpText() (UTF-8); startedAs: the first argument the program
// was given (what the parser put in its usage line); program: the name to show instead.
IMQ_EXPORT std::string ProgramHelpText(const std::string& parserHelp, const std::string& startedAs,
                                       const std::string& program,
                                       const std::vector<std::string>& notes);

}  // namespace imq
