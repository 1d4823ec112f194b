#pragma once
// Where a line of a quotes file ends, for every reader that cuts lines: a line ends at a
// carriage return followed by a line feed (the exchange's form), at a line feed alone, or at a
// carriage return alone.

#include <cstddef>
#include <cstring>
#include <string_view>

namespace imq::quotes {

// The first CR or LF in [p, e), or e. Two memchr passes beat one byte loop by far.
inline const char* FindLineEnd(const char* p, const char* e) noexcept {
  const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(e - p));
  const char* stop = lf ? static_cast<const char*>(lf) : e;
  const void* cr = std::memchr(p, '\r', static_cast<std::size_t>(stop - p));
  return cr ? static_cast<const char*>(cr) : stop;
}

// Just past the line end at stop (a CR or LF before e): a CR LF pair counts as one.
inline const char* PastLineEnd(const char* stop, const char* e) noexcept {
  return *stop == '\r' && stop + 1 < e && stop[1] == '\n' ? stop + 2 : stop + 1;
}

// Calls f(line) for each line of [p, e) in order, without its line end. The bytes must not end
// inside a CR LF pair; the last line counts even without a line end. f returns false to stop.
template <typename F>
void ForEachLine(const char* p, const char* e, F&& f) {
  while (p < e) {
    const char* stop = FindLineEnd(p, e);
    if (!f(std::string_view(p, static_cast<std::size_t>(stop - p)))) return;
    if (stop == e) return;
    p = PastLineEnd(stop, e);
  }
}

}  // namespace imq::quotes
