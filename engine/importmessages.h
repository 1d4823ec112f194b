#pragma once
// The rows of the message table the import front ends share, "key|text" in code page 1252.

#include <string>
#include <vector>

namespace imq::engine {

std::vector<std::string> importMessages();

}  // namespace imq::engine
