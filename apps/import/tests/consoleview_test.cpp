#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// Before the run starts, the one status is the wait for another import: told once, however
// often its countdown changes; the run's own statuses are not.
TEST(ConsoleView, TheWaitBeforeTheRunIsNotedOnce) {
  ProgressLine line(nullptr);
  std::vector<std::string> notes;
  ConsoleView view(line, [&](const std::string& note) { notes.push_back(note); });
  view.status("");
  view.status("Esperando ...; at\xE9 60 s.");
  view.status("");
  view.status("Esperando ...; at\xE9 58 s.");
  view.running(true);
  view.status("Importando");
  view.running(false);
  view.status("");
  EXPECT_EQ(notes, (std::vector<std::string>{"Esperando ...; at\xE9 60 s."}));
}

}  // namespace
}  // namespace imq::import
