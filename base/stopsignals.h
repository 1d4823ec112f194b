#pragma once
// SIGINT and SIGTERM (and SIGHUP when asked) as a request to stop, for the programs that run until
// told to. The handler only raises a flag, writes the notice and, when a call is wanted, a byte to
// a pipe that a QSocketNotifier watches: the call then runs on the event loop of the thread that
// installed the handlers, once per signal. With endOnSecond, a second signal ends the process at
// once by the signal's default action (the user means it).
//
// One instance at a time; destroying it puts back the handlers that were there before.

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace imq {

class StopSignals {
 public:
  struct Options {
    std::string notice;  // written to stderr when the first signal comes (UTF-8); may be empty
    bool endOnSecond = false;
    std::function<void(int signal)> onStop;  // null: requested() alone tells
    // SIGHUP too (a server, whose terminal or session went away, stops as when told to).
    bool hangup = false;
  };

  explicit StopSignals(Options options);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // A signal came since the handlers were installed.
  static bool requested();

 private:
  std::function<void(int)> onStop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace imq
