#pragma once
// The rows of the import screen's message table, "key|text" in code page 1252.

#include <string>
#include <vector>

namespace imq::screen {

std::vector<std::string> importMessages();

}  // namespace imq::screen
