#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "apps/host/hostoptions.h"
#include "host/core/errors.h"

using namespace imq::host;

namespace {

QStringList args(std::initializer_list<const char*> list) {
  QStringList out{QStringLiteral("imq-host")};
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

TEST(HostOptions, EveryOption) {
  HostOptions o = parseHostOptions(
      args({"--plugin-dir", "/p", "--server", "10.0.0.5:6000", "--open", "imq52800", "--screenshot",
            "/tmp/s.png", "--settings", "/tmp/h.ini"}));
  EXPECT_EQ(o.pluginDir, QStringLiteral("/p"));
  ASSERT_TRUE(o.server.has_value());
  EXPECT_EQ(o.server->host, "10.0.0.5");
  EXPECT_EQ(o.server->port, 6000);
  EXPECT_EQ(o.open, QStringList{QStringLiteral("IMQ52800")});
  EXPECT_EQ(o.screenshot, QStringLiteral("/tmp/s.png"));
  EXPECT_EQ(o.settingsFile, QStringLiteral("/tmp/h.ini"));
  EXPECT_FALSE(parseHostOptions(args({})).server.has_value());
}

struct BadArguments {
  std::vector<const char*> argv;
  const char* says;
};

class RefusedOptions : public ::testing::TestWithParam<BadArguments> {};

TEST_P(RefusedOptions, SayWhatIsWrong) {
  QStringList list{QStringLiteral("imq-host")};
  for (const char* a : GetParam().argv) list << QString::fromUtf8(a);
  try {
    parseHostOptions(list);
    FAIL() << "accepted";
  } catch (const imq::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("usage:"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOptions,
    ::testing::Values(BadArguments{{"--frobnicate"}, "unknown option --frobnicate"},
                      BadArguments{{"--server"}, "--server needs a value"},
                      BadArguments{{"--server", "localhost"}, "is not HOST:PORT"},
                      BadArguments{{"--server", "localhost:0"}, "no port from 1 to 65535"},
                      BadArguments{{"--server", "localhost:70000"}, "no port from 1 to 65535"},
                      BadArguments{{"--server", "localhost:x1"}, "no port from 1 to 65535"},
                      BadArguments{{"--server", ":52800"}, "has no host"},
                      BadArguments{{"--server", "[::1"}, "is not [HOST]:PORT"}));

TEST(HostOptions, BracketedIpv6Address) {
  ServerAddress a = parseServerAddress(QStringLiteral("[::1]:52800"));
  EXPECT_EQ(a.host, "::1");
  EXPECT_EQ(a.port, 52800);
}

TEST(HostOptions, TheSettingsFileHoldsTheServerAddress) {
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("imq-host.ini"));
  {
    QSettings empty(file, QSettings::IniFormat);
    ServerAddress a = serverFromSettings(empty);
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 52800);
  }
  {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("servidor/host"), QStringLiteral("srv.local"));
    s.setValue(QStringLiteral("servidor/porta"), 6001);
  }
  QSettings s(file, QSettings::IniFormat);
  ServerAddress a = serverFromSettings(s);
  EXPECT_EQ(a.host, "srv.local");
  EXPECT_EQ(a.port, 6001);
  s.setValue(QStringLiteral("servidor/porta"), QStringLiteral("none"));
  EXPECT_THROW(serverFromSettings(s), imq::Exception);
}

TEST(HostOptions, ThePluginFolderComesFromTheOptionTheEnvironmentBesideOrTheBuild) {
  QTemporaryDir dir;
  QString exeDir = dir.filePath(QStringLiteral("bin"));
  QDir().mkpath(exeDir);
  unsetenv("IMQ_PLUGIN_DIR");
  HostOptions none;
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")), QStringLiteral("/built"));
  QDir().mkpath(dir.filePath(QStringLiteral("lib/imq-plugins")));
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")),
            QDir(dir.filePath(QStringLiteral("lib/imq-plugins"))).absolutePath());
  setenv("IMQ_PLUGIN_DIR", "/from/env", 1);
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")), QStringLiteral("/from/env"));
  HostOptions given;
  given.pluginDir = QStringLiteral("/given");
  EXPECT_EQ(pluginFolder(given, exeDir, QStringLiteral("/built")), QStringLiteral("/given"));
  unsetenv("IMQ_PLUGIN_DIR");
}

TEST(HostOptions, AnInstalledTreeFindsThePluginFolderBesideTheExecutable) {
  // A package unpacked anywhere, or an install to any prefix: <prefix>/bin beside the plugins.
  QTemporaryDir dir;
  QString exeDir = dir.filePath(QStringLiteral("usr/bin"));
  QString installed = dir.filePath(QStringLiteral("usr/" IMQ_INSTALLED_PLUGIN_DIR));
  QDir().mkpath(exeDir);
  QDir().mkpath(installed);
  unsetenv("IMQ_PLUGIN_DIR");
  EXPECT_EQ(pluginFolder(HostOptions{}, exeDir, QStringLiteral("/built")),
            QDir(installed).absolutePath());
}

}  // namespace
