#pragma once
// The log's lines about peers, at a bounded rate: in each second the first few lines about one
// peer (its address, whatever the port) and the first few in all are written; the others are
// counted, and one line then says how many were left out about which peers. So a peer that
// sends refused requests back to back, or opens connection after connection, cannot fill the
// disk with the log, and the log still names every peer that did.
//
// Measured before it: one attached peer sending refused requests wrote about 5,000 lines a
// second (1.3 MB/s). With the limits below a flood from any number of peers writes at most 31
// lines a second.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace imq::server {

class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  struct Limits {
    int perPeer = 10;  // lines about one peer in a window
    int total = 30;    // lines about all peers in a window
    Clock::duration window = std::chrono::seconds(1);
  };
  using Sink = std::function<void(const std::string& line)>;

  // Lines go to the server's log.
  LogThrottle();
  // Lines go to sink; now tells the time (for tests).
  LogThrottle(Limits limits, Sink sink, std::function<Clock::time_point()> now = Clock::now);

  // Logs text (which names the peer itself) about the peer at host, unless this window's lines
  // are spent.
  void log(const std::string& host, const std::string& text);
  // Writes the line counting what was left out, once the window it was left out in has passed.
  // A timer calls it, about once a window.
  void flush();
  // The same, at once (the server is stopping).
  void flushNow();

 private:
  void roll(Clock::time_point now, bool force);  // under mutex_

  const Limits limits_;
  const Sink sink_;
  const std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  Clock::time_point windowStart_;
  int written_ = 0;                      // lines written in this window
  std::map<std::string, int> perPeer_;   // lines written in this window, by peer
  std::map<std::string, long> leftOut_;  // lines left out since the last count, by peer
  Clock::time_point leftOutSince_;
};

}  // namespace imq::server
