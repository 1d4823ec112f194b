#include <gtest/gtest.h>

#include "apps/import/consoleview.h"

namespace imq::import {
namespace {

// The engine's message pump is where the flag becomes a stop: the view runs its hook there.
TEST(ConsoleView, EveryPumpRunsTheHookAndThePathReachesTheFileSystemAsGiven) {
  ProgressLine progress(nullptr);
  int pumps = 0;
  ConsoleView view(
      "/dados/cota\xC3\xA7\xC3\xB5"
      "es.zip",
      progress, [&] { ++pumps; });
  view.processMessages();
  view.processMessages();
  EXPECT_EQ(pumps, 2);
  EXPECT_EQ(view.fileSystemPath(),
            "/dados/cota\xC3\xA7\xC3\xB5"
            "es.zip");
  EXPECT_EQ(view.pathText(),
            "/dados/cota\xE7\xF5"
            "es.zip");  // the module's 1252
}

}  // namespace
}  // namespace imq::import
