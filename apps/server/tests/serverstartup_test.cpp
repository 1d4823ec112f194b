// How imq-server starts: its default store, and the arguments and stores it refuses.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>

#include "apps/server/testing/serverprocess.h"
#include "apps/server/tests/startfailure.h"

namespace imq::testing {
namespace {

TEST(ServerStartup, WithoutDbItKeepsASqliteFileInTheUsersDataFolder) {
  QTemporaryDir scratch;  // removed with all in it, also when the server does not start
  ASSERT_TRUE(scratch.isValid());
  const std::filesystem::path home = scratch.path().toStdString();
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  {
    ServerProcess server({});
    EXPECT_EQ(server.stop(SIGTERM), 0);
  }
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(std::filesystem::exists(home / "data" / "imq-server" / "quotes.sqlite"));
}

TEST(ServerStartup, RefusesABadOptionSayingWhy) {
  EXPECT_NE(startFailure({"--listen", "nowhere"}).find("--listen takes ADDRESS:PORT"),
            std::string::npos);
  EXPECT_NE(startFailure({"--max-frame", "1"}).find("--max-frame takes a number of bytes"),
            std::string::npos);
  // Below what a batch may take: refused, not raised to it.
  const std::string text = startFailure({"--max-frame", "1048575"});
  EXPECT_NE(text.find("--max-frame takes a number of bytes from 1048576"), std::string::npos)
      << text;
}

TEST(ServerStartup, StoreThatCannotBeOpenedStopsItBeforeItListens) {
  std::string text = startFailure({"--db", "/proc/no-such-folder/quotes.sqlite"});
  EXPECT_NE(text.find("cannot open the store /proc/no-such-folder/quotes.sqlite"),
            std::string::npos)
      << text;
}

TEST(ServerStartup, AddressInUseIsReported) {
  TestStore store = makeTestStore(TestStore::Kind::SQLite);
  TestStore other = makeTestStore(TestStore::Kind::SQLite);
  ServerProcess first(store.arguments());
  auto args = other.arguments();
  args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(first.port())});
  std::string text = startFailure(args);
  EXPECT_NE(text.find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
            std::string::npos)
      << text;
  first.stop(SIGTERM);
  dropTestStore(store);
  dropTestStore(other);
}

// A SQLite file's imports are kept one at a time by the one server that serves it.
TEST(ServerStartup, ASecondServerOnOneSqliteFileIsRefusedNamingTheFirst) {
  TestStore store = makeTestStore(TestStore::Kind::SQLite);
  {
    ServerProcess first(store.arguments());
    const std::string text = startFailure(store.arguments());
    EXPECT_NE(text.find("is served by another imq-server already (process " +
                        std::to_string(first.pid()) + ")"),
              std::string::npos)
        << text;
    // Dead or stopped, the first leaves the file to the next.
    first.kill();
    ServerProcess next(store.arguments());
  }
  ServerProcess after(store.arguments());
  after.stop(SIGTERM);
  dropTestStore(store);
}

}  // namespace
}  // namespace imq::testing
