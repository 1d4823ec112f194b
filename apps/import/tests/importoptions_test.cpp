/*
 * Checks how the arguments of imq-import become a ToolOptions, and where the server's address
 * comes from. Accepted command lines are compared field by field; refused ones must throw EUsage,
 * and only a telling fragment of the message is looked for, so the wording around it may change.
 * The settings tests write an ini file into a temporary directory and name it with --settings. Its
 * language entry is judged while parsing, whereas the address is obtained afterwards by handing
 * the parsed options to resolveServer.
 */
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "apps/import/importoptions.h"

namespace imq::import {
namespace {

using Mode = ToolOptions::Mode;

// The parser expects the program name first, as in argv. The list is taken by value, so adding the
// name leaves the caller's own untouched.
ToolOptions parse(QStringList args) {
  args.prepend(QStringLiteral("imq-import"));
  return parseToolOptions(args);
}

// Options may stand between the files, which keep their order on the command line: b.zip stays
// before a.txt.
TEST(ImportOptions, FilesInTheOrderGivenWithTheServerAndTheTrailerOption) {
  const ToolOptions o = parse({"--server", "db.local:6000", "b.zip", "--accept-no-trailer", "a.txt",
                               QStringLiteral("cota\u00E7\u00F5es.txt")});
  EXPECT_EQ(o.mode, Mode::Import);
  EXPECT_EQ(o.server, (ServerAddress{"db.local", 6000}));
  EXPECT_TRUE(o.acceptNoTrailer);
  // The file system gets the names as the locale spells them (UTF-8 here).
  EXPECT_EQ(o.files, (std::vector<std::string>{"b.zip", "a.txt",
                                               "cota\xC3\xA7\xC3\xB5"
                                               "es.txt"}));
}

TEST(ImportOptions, Modes) {
  EXPECT_EQ(parse({"--check", "a.txt"}).mode, Mode::Check);
  EXPECT_EQ(parse({"--history"}).mode, Mode::History);
  EXPECT_EQ(parse({"--history", "--limit", "5"}).historyLimit, 5);
  EXPECT_EQ(parse({"--history"}).historyLimit, 20);
  EXPECT_EQ(parse({"--help"}).mode, Mode::Help);
  EXPECT_NE(parse({"-h"}).helpText.indexOf(QStringLiteral("--accept-no-trailer")), -1);
  EXPECT_EQ(parse({"--version"}).mode, Mode::Version);
  // Nothing here creates this file, and the parse must still succeed and keep the path as given;
  // the tests of a missing settings file go through resolveServer.
  EXPECT_EQ(parse({"--settings", "/x.ini", "a.txt"}).settingsFile, QStringLiteral("/x.ini"));
  EXPECT_TRUE(parse({"--check", "--json", "a.txt"}).json);
  EXPECT_TRUE(parse({"--history", "--json"}).json);
  EXPECT_TRUE(parse({"--quiet", "a.txt"}).quiet);
  EXPECT_TRUE(parse({"-q", "a.txt"}).quiet);
  EXPECT_EQ(parse({"a.txt"}).leaseWait, std::chrono::seconds(0));
  EXPECT_EQ(parse({"--wait", "600", "a.txt"}).leaseWait, std::chrono::seconds(600));
  EXPECT_FALSE(parse({"a.txt"}).replaceLater);
  EXPECT_TRUE(parse({"--replace-later", "a.txt"}).replaceLater);
}

struct UsageCase {
  const char* name;
  QStringList args;
  const char* text;  // part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in UsageCase's namespace.
// Without it a failing case would be shown as raw bytes instead of its name.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class WrongUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(WrongUsage, IsRefusedWithAReason) {
  try {
    parse(GetParam().args);
    FAIL() << "accepted";
  } catch (const EUsage& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().text), std::string::npos) << e.what();
  }
}

// Numbers are tried past their bounds: 1001 for a limit of at most 1000, port 70000 where 65535 is
// the highest. Many cases pair a valid option with a mode that has no use for it, such as --limit
// outside --history, which is refused rather than ignored. The lambda makes each name part of the
// test's name, so names must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Options, WrongUsage,
    ::testing::Values(UsageCase{"NoFile", {}, "nenhum arquivo"},
                      UsageCase{"CheckWithoutFile", {"--check"}, "nenhum arquivo"},
                      UsageCase{"UnknownOption", {"--bogus", "a.txt"}, "bogus"},
                      UsageCase{"ServerWithoutValue", {"a.txt", "--server"}, "server"},
                      UsageCase{"ServerWithoutPort", {"--server", "host", "a.txt"}, "\"host\""},
                      UsageCase{"PortOutOfRange", {"--server", "host:70000", "a.txt"}, "65535"},
                      UsageCase{"ServerWithoutHost", {"--server", ":52800", "a.txt"}, "host"},
                      UsageCase{"HistoryWithFiles", {"--history", "a.txt"}, "--history"},
                      UsageCase{"CheckAndHistory", {"--check", "--history", "a.txt"}, "--check"},
                      UsageCase{"LimitNotANumber", {"--history", "--limit", "x"}, "\"x\""},
                      UsageCase{"LimitTooLarge", {"--history", "--limit", "1001"}, "1000"},
                      UsageCase{"UnknownLanguage", {"--lang", "xx", "a.txt"}, "\"xx\""},
                      UsageCase{"LimitForACheck", {"--check", "--limit", "5", "a.txt"}, "--limit"},
                      UsageCase{"LimitForAnImport", {"--limit", "5", "a.txt"}, "--limit"},
                      UsageCase{"StandardInput", {"a.txt", "-"}, "\"-\""},
                      UsageCase{"ServerForACheck",
                                {"--check", "--server", "h:1", "a.txt"},
                                "--server"},
                      UsageCase{"AcceptNoTrailerForTheHistory",
                                {"--history", "--accept-no-trailer"},
                                "--accept-no-trailer"},
                      UsageCase{"QuietForACheck", {"--check", "--quiet", "a.txt"}, "--quiet"},
                      UsageCase{"WaitNotANumber", {"--wait", "1h", "a.txt"}, "\"1h\""},
                      UsageCase{"WaitNegative", {"--wait", "-5", "a.txt"}, "\"-5\""},
                      UsageCase{"WaitForTheHistory", {"--history", "--wait", "5"}, "--wait"},
                      UsageCase{"ReplaceLaterForACheck",
                                {"--check", "--replace-later", "a.txt"},
                                "--replace-later"}),
    [](const auto& info) { return std::string(info.param.name); });

// Brackets keep an IPv6 address's own colons apart from the one before the port, and are removed
// from the result: [::1]:1 gives host ::1 and port 1. A closing bracket without a colon after it
// is refused, and so is port 0.
TEST(ImportOptions, ServerAddresses) {
  EXPECT_EQ(parseServerAddress("127.0.0.1:52800"), (ServerAddress{"127.0.0.1", 52800}));
  EXPECT_EQ(parseServerAddress("[::1]:1"), (ServerAddress{"::1", 1}));
  EXPECT_THROW(parseServerAddress("[::1]52800"), EUsage);
  EXPECT_THROW(parseServerAddress("h:0"), EUsage);
}

class SettingsFile : public ::testing::Test {
 protected:
  // The text is flushed and the file closed when f goes out of scope on return, so a caller can
  // read it at once. Each test gets its own fixture and directory, hence the fixed file name does
  // not clash.
  QString write(const QByteArray& text) {
    const QString path = dir.filePath(QStringLiteral("imq-host.ini"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return path;
  }
  QTemporaryDir dir;
};

TEST_F(SettingsFile, TheServerComesFromItUnlessTheOptionNamesOne) {
  ToolOptions o = parse({"--settings", write("[servidor]\nhost=10.0.0.5\nporta=6001\n"), "a.txt"});
  EXPECT_EQ(resolveServer(o), (ServerAddress{"10.0.0.5", 6001}));
  o.server = ServerAddress{"other", 7};
  EXPECT_EQ(resolveServer(o), (ServerAddress{"other", 7}));
}

TEST_F(SettingsFile, WithoutServerEntriesTheDefaultAddress) {
  const ToolOptions o = parse({"--settings", write("[geral]\nidioma=pt_BR\n"), "a.txt"});
  EXPECT_EQ(resolveServer(o), (ServerAddress{"127.0.0.1", 52800}));
}

TEST_F(SettingsFile, ALanguageNobodyCanReadIsRefusedNamingTheFile) {
  const QString file = write("[geral]\nidioma=klingon\n");
  try {
    // The parse itself must throw here, as the language is settled there; no call to resolveServer
    // is needed.
    parse({"--settings", file, "a.txt"});
    FAIL() << "accepted";
  } catch (const EUsage& e) {
    EXPECT_NE(std::string(e.what()).find(file.toStdString()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("klingon"), std::string::npos) << e.what();
  }
  EXPECT_EQ(parse({"--settings", file, "--lang", "pt_BR", "a.txt"}).language,
            QStringLiteral("pt_BR"));  // the option wins, so the file's entry is not read
}

TEST_F(SettingsFile, BadEntriesAndAMissingFileAreRefusedNamingTheFile) {
  const QString bad = write("[servidor]\nhost=h\nporta=abc\n");
  try {
    // The port is not a number, and the message must quote both the file and the entry so that the
    // user knows what to correct.
    resolveServer(parse({"--settings", bad, "a.txt"}));
    FAIL() << "accepted";
  } catch (const EUsage& e) {
    EXPECT_NE(std::string(e.what()).find(bad.toStdString()), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos) << e.what();
  }
  const QString missing = dir.filePath(QStringLiteral("missing.ini"));
  try {
    resolveServer(parse({"--settings", missing, "a.txt"}));
    FAIL() << "accepted";
  } catch (const EUsage& e) {
    EXPECT_NE(std::string(e.what()).find(missing.toStdString()), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace imq::import
