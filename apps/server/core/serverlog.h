#pragma once
// The server's log: one line per event on stderr, whole lines even from many threads. Lines
// name connections by their peer address; packet contents are never logged.

#include <string>

namespace imq::server {

void logLine(const std::string& text);

}  // namespace imq::server
