// imq-import without a server: its options, and --check (the checks and the aggregation of a
// file, printed).
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "base/version.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"

namespace {

struct ToolRun {
  int exitCode = -1;
  std::string out, err;
};

// The program runs under LANG=C with no user settings file, so its texts are the Portuguese
// sources unless the case says otherwise; environment entries ("NAME=value") are added on top.
ToolRun RunTool(const QStringList& args, const QStringList& environment = {}) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These three take precedence over LANG; left in place, the machine's own locale would decide
  // the language and the LANG set below would have no effect.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent/imq-test-config"));
  // Only the first '=' separates name from value, so a value may hold more of them.
  // "LANG=en_US.UTF-8" gives LANG and en_US.UTF-8, and because this runs last it replaces the
  // LANG=C above.
  for (const QString& entry : environment)
    env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(IMQ_BIN_DIR "/imq-import"), args);
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(p.waitForFinished(60000));
  // A crash becomes -1, which no case expects, so a signal number is not mistaken for an exit
  // status.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(ImportToolOptions, HelpVersionAndWrongUsage) {
  const ToolRun help = RunTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--server", "--settings", "--lang", "--accept-no-trailer", "--check",
                             "--history", "--version"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option << "\n" << help.out;

  const ToolRun version = RunTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Compared whole, so any extra text on stdout fails the case.
  EXPECT_EQ(version.out, std::string("imq-import ") + IMQ_VERSION + "\n");

  const ToolRun unknown = RunTool({"--bogus", "a.txt"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("bogus"), std::string::npos) << unknown.err;
  EXPECT_NE(unknown.err.find("--help"), std::string::npos) << unknown.err;

  // No file at all, a server given without a port, and a settings file that does not exist are all
  // usage errors. a.txt need not exist: the status wanted is 2, not the 1 of a file that fails.
  EXPECT_EQ(RunTool({}).exitCode, 2);
  EXPECT_EQ(RunTool({"--server", "nohost", "a.txt"}).exitCode, 2);
  EXPECT_EQ(RunTool({"--settings", "/nonexistent/imq-host.ini", "a.txt"}).exitCode, 2);
}

TEST(ImportToolOptions, ASettingsFileWhoseCaFileCannotBeReadIsAUsageError) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString settings = dir.filePath(QStringLiteral("imq-host.ini"));
  QSettings ini(settings, QSettings::IniFormat);
  ini.setValue(QStringLiteral("servidor/tls"), QStringLiteral("true"));
  // none.pem is never created; the directory is new and empty, so the path is sure to be missing.
  ini.setValue(QStringLiteral("servidor/caFile"), dir.filePath(QStringLiteral("none.pem")));
  // QSettings writes lazily; without this the child process could start before the keys are on
  // disk.
  ini.sync();
  // Nothing listens on port 1: the CA file is looked at before any connection is tried.
  const ToolRun r =
      RunTool({"--settings", settings, "--server", "127.0.0.1:1", IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find("caFile"), std::string::npos) << r.err;
}

// The numbers tie together: 479 paper-days plus 72 grouped records make the 551 quote lines, and
// the header and trailer bring the file to 553 lines.
TEST(ImportToolCheck, PrintsTheSampleCounts) {
  const ToolRun r = RunTool({"--check", IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(std::string(IMQ_SAMPLE_FILE) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  linhas:                553\n"), std::string::npos) << r.out;
  // The accented letters are spelled as UTF-8 bytes. A hex escape runs on through any hex digit,
  // so it may be followed directly by 'o' here, but a letter from a to f would need the literal
  // split.
  EXPECT_NE(r.out.find("  linhas de cota\xC3\xA7\xC3\xA3o:     551\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  per\xC3\xADodo:               12/02/2003 a 12/02/2003\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  chaves papel-dia:      479\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  registros agrupados:   72\n"), std::string::npos) << r.out;
}

TEST(ImportToolCheck, AZipOfTheFileGivesTheSameCounts) {
  imq::testing::TempDir dir;
  const std::string zip = imq::testing::WriteZip(
      dir, "sample.zip", {{"COTAHIST_D12022003.TXT", imq::testing::ReadBytes(IMQ_SAMPLE_FILE)}});
  const ToolRun text = RunTool({"--check", IMQ_SAMPLE_FILE});
  const ToolRun archive = RunTool({"--check", QString::fromStdString(zip)});
  ASSERT_EQ(archive.exitCode, 0) << archive.err;
  // Drops the first line, the file's path, which differs between the two runs. The output must
  // hold a line end, or substr throws.
  auto counts = [](const std::string& out) { return out.substr(out.find('\n')); };
  EXPECT_EQ(counts(archive.out), counts(text.out));
}

// Every file is checked, so one run reports them all; the status is that of the first failure.
TEST(ImportToolCheck, EveryFileIsCheckedAndEachFailureNamed) {
  imq::testing::TempDir dir;
  std::string bad = imq::testing::ReadBytes(IMQ_SAMPLE_FILE);
  std::size_t at = 0;
  for (int line = 1; line < 4; ++line) at = bad.find('\n', at) + 1;
  // Thirteen characters replace thirteen, so the line keeps its length and only this field is
  // wrong.
  bad.replace(at + 95, 13, "00000001X2500");  // the average price of file line 4
  const std::string badPath = dir.write("bad.txt", bad);
  // The good file comes last: its counts on stdout show that the two failures before it did not
  // end the run.
  const ToolRun r =
      RunTool({"--check", "/nonexistent/q.txt", QString::fromStdString(badPath), IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("/nonexistent/q.txt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(badPath), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("00000001X2500"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("chaves papel-dia:      479"), std::string::npos) << r.out;
}

TEST(ImportToolCheck, AsJsonEachFileHasItsCountsOrItsError) {
  const ToolRun r = RunTool({"--check", "--json", IMQ_SAMPLE_FILE, "/nonexistent/q.txt"});
  EXPECT_EQ(r.exitCode, 1);
  QJsonParseError error{};
  // Stdout must be one JSON document and nothing else. A failed parse gives an empty object here,
  // and the assertion on error then stops the case.
  const QJsonObject document =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  EXPECT_EQ(document.value("version").toInt(), 1);
  EXPECT_EQ(document.value("exitStatus").toInt(), 1);
  const QJsonArray files = document.value("files").toArray();
  // Fatal because both entries are read by index below, in the order of the command line.
  ASSERT_EQ(files.size(), 2) << r.out;
  const QJsonObject sample = files[0].toObject();
  EXPECT_EQ(sample.value("file").toString(), QStringLiteral(IMQ_SAMPLE_FILE));
  EXPECT_TRUE(sample.value("ok").toBool());
  EXPECT_EQ(sample.value("lines").toInt(), 553);
  EXPECT_EQ(sample.value("quoteLines").toInt(), 551);
  EXPECT_EQ(sample.value("tickerDays").toInt(), 479);
  EXPECT_EQ(sample.value("grouped").toInt(), 72);
  // JSON dates are year-month-day, unlike the 12/02/2003 of the printed text.
  EXPECT_EQ(sample.value("period").toObject().value("from").toString(),
            QStringLiteral("2003-02-12"));
  EXPECT_EQ(sample.value("period").toObject().value("to").toString(), QStringLiteral("2003-02-12"));
  const QJsonObject missing = files[1].toObject();
  EXPECT_FALSE(missing.value("ok").toBool());
  EXPECT_EQ(missing.value("exitStatus").toInt(), 1);
  EXPECT_EQ(missing.value("file").toString(), QStringLiteral("/nonexistent/q.txt"));
  // The code is compared exactly, while the message only has to be present.
  EXPECT_EQ(missing.value("error").toObject().value("code").toString(),
            QStringLiteral("file-missing"));
  EXPECT_FALSE(missing.value("error").toObject().value("message").toString().isEmpty());
  // The error is on stderr too, as without --json.
  EXPECT_NE(r.err.find("/nonexistent/q.txt"), std::string::npos) << r.err;
}

// The texts follow --lang, else the settings file's [geral] idioma, else the system's language:
// the checks' line error (the module's translation), the tool's own texts and Qt's parser's.
TEST(ImportToolLanguage, FollowsTheOptionThenTheSettingsThenTheSystem) {
  imq::testing::TempDir dir;
  std::string bad = imq::testing::ReadBytes(IMQ_SAMPLE_FILE);
  std::size_t at = 0;
  for (int line = 1; line < 4; ++line) at = bad.find('\n', at) + 1;
  // The date starts at offset 2 with a four-digit year, so the month is at offsets 6 and 7:
  // 20030212 becomes 2003X212.
  bad.replace(at + 6, 2, "X2");  // the month of file line 4
  const QString badPath = QString::fromStdString(dir.write("bad.txt", bad));
  const QString english = QString::fromStdString(dir.write("en.ini", "[geral]\nidioma=en\n"));
  const QString portuguese = QString::fromStdString(dir.write("pt.ini", "[geral]\nidioma=pt_BR\n"));
  // The same error in both languages, so the one found on stderr tells which language the run
  // chose.
  const std::string lineEn = "Line 4: month 'X2' is not a number";
  const std::string linePt = "Linha 4: m\xC3\xAAs 'X2' n\xC3\xA3o \xC3\xA9 um n\xC3\xBAmero";

  struct Case {
    const char* name;
    QStringList options;
    QStringList environment;
    std::string expected;
  };
  // Where two sources are given they disagree, so the expected text shows which one wins. en_US
  // must select the English texts and plain pt the Portuguese ones.
  const Case cases[] = {
      {"--lang en", {"--lang", "en"}, {}, lineEn},
      {"--lang=en_US", {"--lang=en_US"}, {}, lineEn},
      {"LANG=C", {}, {}, linePt},
      {"--lang pt_BR over LANG=en_US.UTF-8", {"--lang", "pt_BR"}, {"LANG=en_US.UTF-8"}, linePt},
      {"the system's", {}, {"LANG=en_US.UTF-8"}, lineEn},
      {"the settings file's", {"--settings", english}, {}, lineEn},
      {"--lang over the settings file's", {"--settings", english, "--lang", "pt"}, {}, linePt},
      {"the settings file's over the system's",
       {"--settings", portuguese},
       {"LANG=en_US.UTF-8"},
       linePt},
  };
  for (const Case& c : cases) {
    // The language must change the text only: the status stays 1 in every case.
    const ToolRun r = RunTool(c.options + QStringList{"--check", badPath}, c.environment);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.name << "\n" << r.err;
  }

  // --help ends the run early, yet --lang must already have taken effect on the option list it
  // prints.
  const ToolRun help = RunTool({"--lang", "en", "--help"});
  EXPECT_NE(help.out.find("--lang <LANGUAGE>"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Shows this help."), std::string::npos) << help.out;
  // --check with no file is a usage error, and both its reason and its hint must be translated
  // too.
  const ToolRun usage = RunTool({"--lang", "en", "--check"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_NE(usage.err.find("no file to import"), std::string::npos) << usage.err;
  EXPECT_NE(usage.err.find("Use imq-import --help to see the options."), std::string::npos)
      << usage.err;
}

}  // namespace
