// The log's lines about peers at a bounded rate: the first few a window, per peer and in all,
// then one line counting what was left out, naming the peers.

#include "apps/server/core/logthrottle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace imq::server {
namespace {

using namespace std::chrono_literals;

struct Written {
  std::vector<std::string> lines;
  LogThrottle::Clock::time_point now{};
};

TEST(LogThrottle, WritesTheFirstLinesOfAWindowAndThenCountsTheRestByPeer) {
  Written w;
  LogThrottle log(
      {.perPeer = 2, .total = 3, .window = 1s},
      [&](const std::string& line) { w.lines.push_back(line); }, [&] { return w.now; });
  for (int i = 0; i < 100; ++i) log.log("10.0.0.1", "one " + std::to_string(i));
  for (int i = 0; i < 5; ++i) log.log("10.0.0.2", "two " + std::to_string(i));
  log.log("10.0.0.3", "three");  // all lines of the window are spent
  EXPECT_EQ(w.lines, (std::vector<std::string>{"one 0", "one 1", "two 0"}));
  // Nothing is counted before the window has passed.
  log.flush();
  EXPECT_EQ(w.lines.size(), 3u);
  w.now += 1500ms;
  log.flush();
  ASSERT_EQ(w.lines.size(), 4u);
  EXPECT_EQ(w.lines[3],
            "left 103 lines out of the log in the last 1.5 s: 98 about 10.0.0.1, 4 about "
            "10.0.0.2, 1 about 10.0.0.3");
  // A new window: lines again, and no count while nothing was left out.
  log.log("10.0.0.3", "three again");
  w.now += 2s;
  log.flush();
  EXPECT_EQ(w.lines.back(), "three again");
}

TEST(LogThrottle, ACountNamesTheLargestPeersAndSumsTheOthers) {
  Written w;
  LogThrottle log(
      {.perPeer = 0, .total = 0, .window = 1s},
      [&](const std::string& line) { w.lines.push_back(line); }, [&] { return w.now; });
  for (int peer = 1; peer <= 10; ++peer)
    for (int i = 0; i < peer; ++i) log.log("10.0.0." + std::to_string(peer), "x");
  log.flushNow();
  ASSERT_EQ(w.lines.size(), 1u);
  EXPECT_EQ(w.lines[0],
            "left 55 lines out of the log in the last 0.0 s: 10 about 10.0.0.10, 9 about 10.0.0.9, "
            "8 about 10.0.0.8, 7 about 10.0.0.7, 6 about 10.0.0.6, 5 about 10.0.0.5, 4 about "
            "10.0.0.4, 3 about 10.0.0.3, and 3 about 2 other peers");
}

}  // namespace
}  // namespace imq::server
