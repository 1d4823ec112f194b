// The import screen in imq-host's window while its imq-server is restarted between two
// imports: the second import goes through as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>

#include "apps/server/testing/serverprocess.h"
#include "host/core/settings.h"
#include "tests/e2e/testing/hostscreen.h"
#include "tests/e2e/testing/storecheck.h"

using imq::testing::ServerProcess;
using imq::testing::TestStore;

namespace {

// Holds the store and port apart from the server process, so the process can be replaced while the
// open screen and its settings stay as they were.
class HostServerRestart : public ::testing::Test, protected imq::e2e::HostScreen {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(TestStore::Kind::SQLite);
    server = std::make_unique<ServerProcess>(store.arguments());
    port = server->port();
    imq::SetWebServer("127.0.0.1", port);
    ASSERT_TRUE(openScreen());
  }
  void TearDown() override {
    closeScreen();
    server.reset();
    imq::testing::dropTestStore(store);
  }
  // The old process is stopped first, because the new one is started on the same port before the
  // assignment releases the old object. The host was given that port once, in SetUp, and is not
  // told about the restart.
  void restart(int signal) {
    server->stop(signal);
    server = imq::e2e::serverOnPort(store, port);
  }
  // Hides the base's import, hence the qualified call.
  void import() { HostScreen::import(IMQ_SAMPLE_FILE); }
  QString status() { return text("lblStatus"); }

  TestStore store;
  std::unique_ptr<ServerProcess> server;
  int port = 0;
};

TEST_F(HostServerRestart, TheNextImportAfterARestartGoesThrough) {
  import();
  // Fatal, since a restart proves nothing unless the first import worked.
  ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  // A process can handle SIGTERM and shut down in order; SIGKILL ends it with no chance to clean
  // up.
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    restart(signal);
    import();
    EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
    EXPECT_EQ(status(), QStringLiteral("Importação concluida."));
  }
}

}  // namespace
