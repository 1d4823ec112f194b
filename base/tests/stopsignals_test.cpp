#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <vector>

#include "base/stopsignals.h"

namespace imq {
namespace {

struct Handlers {
  struct sigaction intr = {};
  struct sigaction term = {};
  Handlers() {
    ::sigaction(SIGINT, nullptr, &intr);
    ::sigaction(SIGTERM, nullptr, &term);
  }
};

// imq-import polls the flag from its message pump; the process goes on after the signal.
TEST(StopSignals, ASignalOnlyRaisesTheFlagUntilTheHandlersGo) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    const Handlers before;
    {
      StopSignals stop({.notice = {}, .endOnSecond = true, .onStop = {}});
      EXPECT_FALSE(StopSignals::requested());
      ::raise(signal);
      EXPECT_TRUE(StopSignals::requested());
    }
    const Handlers after;
    EXPECT_EQ(after.intr.sa_handler, before.intr.sa_handler);
    EXPECT_EQ(after.term.sa_handler, before.term.sa_handler);
  }
}

// imq-server stops from its event loop: every signal is one call there, none inside the handler.
TEST(StopSignals, EverySignalBecomesOneCallOnTheEventLoop) {
  int argc = 1;
  char name[] = "stopsignals_test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const Handlers before;
  {
    std::vector<int> calls;
    StopSignals stop({.notice = {}, .endOnSecond = false, .onStop = [&](int signal) {
                        calls.push_back(signal);
                      }});
    ::raise(SIGTERM);
    ::raise(SIGINT);  // without endOnSecond, a second signal is one more call
    EXPECT_TRUE(calls.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<int>{SIGTERM, SIGINT}));
  }
  const Handlers after;
  EXPECT_EQ(after.term.sa_handler, before.term.sa_handler);
}

}  // namespace
}  // namespace imq
