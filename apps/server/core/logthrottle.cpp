/*
 * Passes lines about peers on to the sink while the window's limits last and turns the rest into
 * counts per host, which one later line reports. Each call of log(), flush() and flushNow() goes
 * through roll() under the mutex, and roll() both restarts an expired window and writes the
 * pending counts. Counts therefore stay pending until one of these calls comes after the window's
 * end, or flushNow() forces them out.
 */
#include "apps/server/core/logthrottle.h"

#include <algorithm>
#include <vector>

#include "apps/server/core/serverlog.h"

namespace imq::server {

namespace {

// The peers the count names by address; the rest are counted together.
constexpr std::size_t kNamedPeers = 8;

// Tenths are cut, not rounded: 1290 ms gives 12 tenths, so "1.2 s".
std::string secondsText(LogThrottle::Clock::duration d) {
  const long tenths =
      static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

}  // namespace

LogThrottle::LogThrottle()
    : LogThrottle(Limits{}, [](const std::string& line) { logLine(line); }) {}

// now_ is declared before windowStart_, so it is already set when windowStart_ calls it.
LogThrottle::LogThrottle(Limits limits, Sink sink, std::function<Clock::time_point()> now)
    : limits_(limits),
      sink_(std::move(sink)),
      now_(std::move(now)),
      windowStart_(now_()),
      leftOutSince_(windowStart_) {}

void LogThrottle::log(const std::string& host, const std::string& text) {
  std::string line;
  {
    std::lock_guard lock(mutex_);
    // Must run before the reference below is taken, as it may clear perPeer_.
    roll(now_(), false);
    int& peer = perPeer_[host];
    if (peer >= limits_.perPeer || written_ >= limits_.total) {
      if (leftOut_.empty()) leftOutSince_ = now_();
      ++leftOut_[host];
      return;
    }
    ++peer;
    ++written_;
    line = text;
  }
  // Outside the mutex, so that a slow sink does not hold up other threads that only count.
  sink_(line);
}

void LogThrottle::flush() {
  std::lock_guard lock(mutex_);
  roll(now_(), false);
}

void LogThrottle::flushNow() {
  std::lock_guard lock(mutex_);
  roll(now_(), true);
}

void LogThrottle::roll(Clock::time_point now, bool force) {
  if (!force && now - windowStart_ < limits_.window) return;
  // A forced call inside a window skips this, so the limits already used up stay used up.
  if (now - windowStart_ >= limits_.window) {
    windowStart_ = now;
    written_ = 0;
    perPeer_.clear();
  }
  if (leftOut_.empty()) return;
  std::vector<std::pair<long, std::string>> peers;
  long total = 0;
  for (const auto& [host, count] : leftOut_) {
    peers.emplace_back(count, host);
    total += count;
  }
  std::sort(peers.begin(), peers.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::string text = "left " + std::to_string(total) + (total == 1 ? " line" : " lines") +
                     " out of the log in the last " + secondsText(now - leftOutSince_) + ":";
  long others = 0;
  for (std::size_t i = 0; i < peers.size(); ++i) {
    if (i < kNamedPeers)
      text += (i ? ", " : " ") + std::to_string(peers[i].first) + " about " + peers[i].second;
    else
      others += peers[i].first;
  }
  // Every count is at least 1, so this holds exactly when more than kNamedPeers peers were left
  // out.
  if (others > 0)
    text += ", and " + std::to_string(others) + " about " +
            std::to_string(peers.size() - kNamedPeers) + " other peers";
  leftOut_.clear();
  // Under the mutex, so that counts are written in order; the sink takes its own lock.
  sink_(text);
}

}  // namespace imq::server
