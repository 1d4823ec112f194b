#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "apps/import/consoleview.h"
#include "base/stopsignals.h"

namespace imq::import {
namespace {

// The console draws the progress line at the run's pumps and answers the run's stop question
// from the stop signals.
TEST(ConsoleView, PumpsDrawTheProgressAndAStopSignalIsTheStopQuestionsYes) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = ::open_memstream(&buffer, &size);
  {
    ProgressLine line(out, std::chrono::milliseconds(0));
    ConsoleView view(line);
    StopSignals signals({});
    view.running(true);
    view.progress(0, 10);
    view.progress(4, 10);
    view.pump();
    EXPECT_FALSE(view.stopRequested());
    ::raise(SIGTERM);  // the process goes on
    EXPECT_TRUE(view.stopRequested());
  }
  std::fclose(out);
  const std::string drawn(buffer, size);
  std::free(buffer);
  EXPECT_NE(drawn.find("4/10 linhas"), std::string::npos) << drawn;
}

}  // namespace
}  // namespace imq::import
