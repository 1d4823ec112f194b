#pragma once
// The batches in which a run's changes reach the server: a batch boundary falls after every
// kBatchLines-th line of the file, whatever the line's type (a header line in first place is
// line 1), and the change log goes to the server once per batch and once at the end.

#include <cstdint>

namespace imq::engine {

inline constexpr std::int32_t kBatchLines = 1000;

}  // namespace imq::engine
