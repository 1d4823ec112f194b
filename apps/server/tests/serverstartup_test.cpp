// How imq-server starts: its default store, and the arguments and stores it refuses.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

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

// The claim is on the file itself, not on the name it is given: a second server through
// another name of a served file is refused as well, naming the first, before it opens a session
// on the file (which would keep a journal of its own beside that name).
struct OtherName {
  const char* name;
  // Makes the other name of the file at path (in the folder dir of the test's own).
  std::function<std::string(const std::filesystem::path& path, const std::filesystem::path& dir)>
      make;
};

class ServerStartupOtherName : public ::testing::TestWithParam<OtherName> {};

TEST_P(ServerStartupOtherName, OfAServedSqliteFileIsRefusedNamingTheFirst) {
  TestStore store = makeTestStore(TestStore::Kind::SQLite);
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  {
    ServerProcess first(store.arguments());
    const std::string other = GetParam().make(store.spec, elsewhere.path().toStdString());
    const std::string text = startFailure({"--db", other, "--table", store.table});
    EXPECT_NE(text.find("is served by another imq-server already (process " +
                        std::to_string(first.pid()) + ")"),
              std::string::npos)
        << text;
    // Nothing was opened through the other name.
    EXPECT_FALSE(std::filesystem::exists(other + "-wal")) << other;
  }
  dropTestStore(store);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ServerStartupOtherName,
    ::testing::Values(
        OtherName{"HardLink",
                  [](const std::filesystem::path& path, const std::filesystem::path& dir) {
                    const auto link = dir / "linked.sqlite";
                    std::filesystem::create_hard_link(path, link);
                    return link.string();
                  }},
        OtherName{"SymbolicLink",
                  [](const std::filesystem::path& path, const std::filesystem::path& dir) {
                    const auto link = dir / "symlinked.sqlite";
                    std::filesystem::create_symlink(path, link);
                    return link.string();
                  }},
        OtherName{"RelativePath",
                  [](const std::filesystem::path& path, const std::filesystem::path&) {
                    return std::filesystem::relative(path).string();
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same through a bind mount of the file's folder (mounting needs root).
TEST(ServerStartup, ABindMountOfAServedSqliteFileIsRefusedNamingTheFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  TestStore store = makeTestStore(TestStore::Kind::SQLite);
  QTemporaryDir mountPoint;
  ASSERT_TRUE(mountPoint.isValid());
  const std::filesystem::path folder = std::filesystem::path(store.spec).parent_path();
  if (::mount(folder.c_str(), mountPoint.path().toLocal8Bit().constData(), nullptr, MS_BIND,
              nullptr) != 0) {
    const int error = errno;
    dropTestStore(store);
    GTEST_SKIP() << "cannot bind-mount here (" << std::strerror(error) << ")";
  }
  {
    ServerProcess first(store.arguments());
    const std::string other =
        (std::filesystem::path(mountPoint.path().toStdString()) / "quotes.sqlite").string();
    const std::string text = startFailure({"--db", other, "--table", store.table});
    EXPECT_NE(text.find("is served by another imq-server already (process " +
                        std::to_string(first.pid()) + ")"),
              std::string::npos)
        << text;
  }
  ::umount2(mountPoint.path().toLocal8Bit().constData(), MNT_DETACH);
  dropTestStore(store);
}

}  // namespace
}  // namespace imq::testing
