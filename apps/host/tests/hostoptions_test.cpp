/*
 * Checks how the host's options are parsed, refused and completed from a settings file, the
 * environment and the folders around the executable. Settings files and plugin folders are built
 * in temporary directories, removed when each test ends. No translation is installed, so messages
 * are compared with the Portuguese source texts. Tests that touch IMQ_PLUGIN_DIR clear it first,
 * since the environment is shared by the whole process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "apps/host/hostoptions.h"
#include "base/errors.h"

using namespace imq::host;

namespace {

// Puts a program name first, because the parser skips the first argument; without it the first
// option under test would be ignored.
QStringList args(std::initializer_list<const char*> list) {
  QStringList out{QStringLiteral("imq-host")};
  for (const char* a : list) out << QString::fromUtf8(a);
  return out;
}

TEST(HostOptions, EveryOption) {
  HostOptions o = parseHostOptions(
      args({"--plugin-dir", "/p", "--server", "10.0.0.5:6000", "--open", "imq52800", "--screenshot",
            "/tmp/s.png", "--settings", "/tmp/h.ini", "--lang", "en", "--help", "--version"}));
  EXPECT_EQ(o.pluginDir, QStringLiteral("/p"));
  ASSERT_TRUE(o.server.has_value());
  EXPECT_EQ(o.server->host, "10.0.0.5");
  EXPECT_EQ(o.server->port, 6000);
  // The code was given in lower case, so this also checks the conversion.
  EXPECT_EQ(o.open, QStringList{QStringLiteral("IMQ52800")});
  EXPECT_EQ(o.screenshot, QStringLiteral("/tmp/s.png"));
  EXPECT_EQ(o.settingsFile, QStringLiteral("/tmp/h.ini"));
  EXPECT_EQ(o.language, QStringLiteral("en"));
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
  // With no arguments the server must be unset, not a default address, or the settings file would
  // never be consulted.
  HostOptions none = parseHostOptions(args({}));
  EXPECT_FALSE(none.server.has_value());
  EXPECT_FALSE(none.help);
  EXPECT_FALSE(none.version);
  EXPECT_TRUE(none.language.isEmpty());
}

// says is a part of the expected message, in UTF-8, so a case need not repeat the whole text.
struct BadArguments {
  std::vector<const char*> argv;
  const char* says;
};

class RefusedOptions : public ::testing::TestWithParam<BadArguments> {};

// Checks the reason as well as the refusal, since a case could otherwise pass by failing for
// something else.
TEST_P(RefusedOptions, SayWhatIsWrong) {
  QStringList list{QStringLiteral("imq-host")};
  for (const char* a : GetParam().argv) list << QString::fromUtf8(a);
  try {
    parseHostOptions(list);
    FAIL() << "accepted";
  } catch (const imq::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().says), std::string::npos) << e.what();
  }
}

// The port cases differ in cause: 0 and 70000 are numbers out of range, while "x1" is not a
// number. A lone "--server" is worded by Qt, so only the quoted option name is looked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOptions,
    ::testing::Values(
        BadArguments{{"--frobnicate"}, "op\xC3\xA7\xC3\xA3o desconhecida --frobnicate"},
        BadArguments{{"--server"}, "'--server'"},
        BadArguments{{"-x"}, "op\xC3\xA7\xC3\xA3o desconhecida -x"},
        BadArguments{{"stray"}, "argumento inesperado \"stray\""},
        BadArguments{{"--server", "localhost"}, "n\xC3\xA3o \xC3\xA9 HOST:PORTA"},
        BadArguments{{"--server", "localhost:0"}, "porta de 1 a 65535"},
        BadArguments{{"--server", "localhost:70000"}, "porta de 1 a 65535"},
        BadArguments{{"--server", "localhost:x1"}, "porta de 1 a 65535"},
        BadArguments{{"--server", ":52800"}, "n\xC3\xA3o tem host"},
        BadArguments{{"--server", "[::1"}, "n\xC3\xA3o \xC3\xA9 [HOST]:PORTA"},
        BadArguments{{"--lang", "xx"}, "\"xx\" n\xC3\xA3o \xC3\xA9 um idioma conhecido"}));

TEST(HostOptions, BracketedIpv6Address) {
  // The brackets must be gone from the host, and the colons inside them must not be taken for the
  // one before the port.
  ServerAddress a = parseServerAddress(QStringLiteral("[::1]:52800"));
  EXPECT_EQ(a.host, "::1");
  EXPECT_EQ(a.port, 52800);
}

TEST(HostOptions, TheSettingsFileHoldsTheServerAddress) {
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("imq-host.ini"));
  {
    // The file does not exist yet, so this reads the defaults.
    QSettings empty(file, QSettings::IniFormat);
    ServerAddress a = serverFromSettings(empty);
    EXPECT_EQ(a.host, "127.0.0.1");
    EXPECT_EQ(a.port, 52800);
  }
  {
    // The inner scope matters: destroying the QSettings writes the file before the next one opens
    // it.
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("servidor/host"), QStringLiteral("srv.local"));
    s.setValue(QStringLiteral("servidor/porta"), 6001);
  }
  QSettings s(file, QSettings::IniFormat);
  ServerAddress a = serverFromSettings(s);
  EXPECT_EQ(a.host, "srv.local");
  EXPECT_EQ(a.port, 6001);
  // A port that is present but unreadable must throw, not fall back to 52800.
  s.setValue(QStringLiteral("servidor/porta"), QStringLiteral("none"));
  EXPECT_THROW(serverFromSettings(s), imq::Exception);
}

TEST(HostOptions, TheSettingsFileSaysHowToReachTheServer) {
  QTemporaryDir dir;
  QString file = dir.filePath(QStringLiteral("imq-host.ini"));
  {
    QSettings empty(file, QSettings::IniFormat);
    imq::ServerAccess a = accessFromSettings(empty);
    EXPECT_EQ(a.token, "");
    EXPECT_FALSE(a.tls);
    EXPECT_EQ(a.caFile, "");
  }
  QFile token(dir.filePath(QStringLiteral("token")));
  ASSERT_TRUE(token.open(QIODevice::WriteOnly));
  // The blanks and the line end around the token are deliberate: the value read back must come
  // without them.
  token.write(" t0ken-of-the-server \n");
  token.close();
  // Access for the owner alone is what lets the later check expect no warnings; adding ReadOther
  // afterwards must bring exactly one.
  token.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  {
    QSettings s(file, QSettings::IniFormat);
    s.setValue(QStringLiteral("servidor/tokenFile"), QStringLiteral("token"));  // beside it
    s.setValue(QStringLiteral("servidor/tls"), QStringLiteral("true"));
    s.setValue(QStringLiteral("servidor/caFile"), QStringLiteral("/etc/imq/ca.pem"));
  }
  QSettings s(file, QSettings::IniFormat);
  imq::ServerAccess a = accessFromSettings(s);
  EXPECT_EQ(a.token, "t0ken-of-the-server");
  EXPECT_TRUE(a.tls);
  EXPECT_EQ(a.caFile, "/etc/imq/ca.pem");
  imq::ServerSettings all = imq::ReadServerSettings(s);
  EXPECT_EQ(all.host, "127.0.0.1");
  EXPECT_EQ(all.access.token, "t0ken-of-the-server");
  EXPECT_TRUE(all.warnings.empty());

  token.setPermissions(token.permissions() | QFileDevice::ReadOther);
  all = imq::ReadServerSettings(s);
  ASSERT_EQ(all.warnings.size(), 1u);
  // The warning is in code page 1252, where \xE1 is one accented letter; the option messages above
  // use two-byte UTF-8 sequences instead.
  EXPECT_NE(all.warnings[0].find("pode ser lido por outros usu\xE1rios"), std::string::npos)
      << all.warnings[0];

  // Each round spoils one entry and expects the message to quote the bad value.
  for (auto [key, value] :
       {std::pair{"servidor/tls", "talvez"}, std::pair{"servidor/tokenFile", "no-such-token"}}) {
    SCOPED_TRACE(key);
    QSettings bad(file, QSettings::IniFormat);
    bad.setValue(QString::fromLatin1(key), QString::fromLatin1(value));
    try {
      accessFromSettings(bad);
      ADD_FAILURE() << "accepted";
    } catch (const imq::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(value), std::string::npos) << e.what();
    }
    // Puts both entries right again, so that the next round fails for its own entry and not for
    // the one spoiled before.
    bad.setValue(QStringLiteral("servidor/tls"), QStringLiteral("true"));
    bad.setValue(QStringLiteral("servidor/tokenFile"), QStringLiteral("token"));
  }
}

TEST(HostOptions, AMissingSettingsFileIsRefusedAndTheDefaultOneNeedNotExist) {
  QTemporaryDir dir;
  HostOptions given;
  given.settingsFile = dir.filePath(QStringLiteral("missing.ini"));
  try {
    openSettings(given);
    FAIL() << "opened";
  } catch (const imq::Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing.ini n\xC3\xA3o existe"), std::string::npos)
        << e.what();
  }
  // This names the real per-user file, so only the end of its path is checked, not whether it
  // exists or what it holds.
  std::unique_ptr<QSettings> defaults = openSettings(HostOptions());
  EXPECT_TRUE(defaults->fileName().endsWith(QStringLiteral("/imq/imq-host.ini")))
      << defaults->fileName().toStdString();
}

// A null idioma writes no key and "" writes an empty one; both must choose the empty language,
// which stands for the system's.
struct LanguageCase {
  const char* option;
  const char* idioma;  // null: no such key
  const char* chosen;
};

class Language : public ::testing::TestWithParam<LanguageCase> {};

// The option beats the file ("en" over "pt_BR"), and blanks around the file's value are dropped,
// so " pt_BR " gives "pt_BR".
TEST_P(Language, TheOptionThenTheSettingsThenTheSystem) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath(QStringLiteral("imq-host.ini")), QSettings::IniFormat);
  if (GetParam().idioma)
    settings.setValue(QStringLiteral("geral/idioma"), QString::fromUtf8(GetParam().idioma));
  HostOptions options;
  options.language = QString::fromUtf8(GetParam().option);
  EXPECT_EQ(chooseLanguage(options, settings), QString::fromUtf8(GetParam().chosen));
}

INSTANTIATE_TEST_SUITE_P(Cases, Language,
                         ::testing::Values(LanguageCase{"en", "pt_BR", "en"},
                                           LanguageCase{"", "en", "en"},
                                           LanguageCase{"", " pt_BR ", "pt_BR"},
                                           LanguageCase{"", nullptr, ""},
                                           LanguageCase{"", "", ""}));

// Sources are added from weakest to strongest while the earlier ones stay in place, so each check
// proves that the new one wins: the built-in folder, the one beside the executable, the
// environment, then the option.
TEST(HostOptions, ThePluginFolderComesFromTheOptionTheEnvironmentBesideOrTheBuild) {
  QTemporaryDir dir;
  QString exeDir = dir.filePath(QStringLiteral("bin"));
  QDir().mkpath(exeDir);
  // A value inherited from the shell running the tests would win over the folders checked next.
  unsetenv("IMQ_PLUGIN_DIR");
  HostOptions none;
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")), QStringLiteral("/built"));
  QDir().mkpath(dir.filePath(QStringLiteral("lib/imq-plugins")));
  // The strings are compared exactly, so the folder must come back absolute and without a "bin/.."
  // in it.
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")),
            QDir(dir.filePath(QStringLiteral("lib/imq-plugins"))).absolutePath());
  setenv("IMQ_PLUGIN_DIR", "/from/env", 1);
  EXPECT_EQ(pluginFolder(none, exeDir, QStringLiteral("/built")), QStringLiteral("/from/env"));
  HostOptions given;
  given.pluginDir = QStringLiteral("/given");
  EXPECT_EQ(pluginFolder(given, exeDir, QStringLiteral("/built")), QStringLiteral("/given"));
  // Left set, the variable would reach later tests in the same process.
  unsetenv("IMQ_PLUGIN_DIR");
}

TEST(HostOptions, AnInstalledTreeFindsThePluginFolderBesideTheExecutable) {
  // A package unpacked anywhere, or an install to any prefix: <prefix>/bin beside the plugins.
  QTemporaryDir dir;
  QString exeDir = dir.filePath(QStringLiteral("usr/bin"));
  // The macro is a string literal joined to "usr/" at compile time, which places the plugins under
  // the same prefix as usr/bin.
  QString installed = dir.filePath(QStringLiteral("usr/" IMQ_INSTALLED_PLUGIN_DIR));
  QDir().mkpath(exeDir);
  QDir().mkpath(installed);
  unsetenv("IMQ_PLUGIN_DIR");
  // The built-in folder is passed too, to show that an existing installed folder is preferred to
  // it.
  EXPECT_EQ(pluginFolder(HostOptions{}, exeDir, QStringLiteral("/built")),
            QDir(installed).absolutePath());
}

}  // namespace
