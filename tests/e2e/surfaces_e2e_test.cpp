// What a user or a script meets of the three programs besides an import: one help style, the
// JSON documents' shape, bash completion of names with blanks and accents, and the server
// stopped by SIGHUP as by SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/server/testing/serverprocess.h"
#include "quotes/tests/quotestestsupport.h"

namespace fs = std::filesystem;

namespace {

// A run that a signal ended has exitCode -1, which matches none of the statuses the tests expect
// (0, 1 and 3).
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// A program as a user runs it, by its path, in a home of its own.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const fs::path& home) {
  // The child gets the test's own environment with only these two variables replaced.
  // XDG_CONFIG_HOME is set along with HOME because a value inherited from the session would take
  // precedence over the .config folder in the new home.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(program), list);
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a
  // result cannot do. A run over the minute is therefore reported and the caller goes on.
  EXPECT_TRUE(p.waitForFinished(60000)) << program;
  // QProcess buffers both channels while it waits, so reading them only now cannot leave a child
  // blocked on a full pipe.
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

std::string Bin(const std::string& program) {
  return std::string(IMQ_BIN_DIR) + "/" + program;
}

// Splits at each newline and drops it: "a\n\nb\n" gives "a", "" and "b", and an empty text gives
// no lines. The last element is thus the last line printed, whether or not a newline ended it.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // A tail without its newline still counts as a line.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// ---- one help style ------------------------------------------------------------------------

struct HelpCase {
  const char* program;
  // The help option has to be the last argument, and the list must not be empty: PrintTo and the
  // test names below both read args.back().
  std::vector<std::string> args;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HelpCase; without it a failing parameter is printed as raw bytes.
void PrintTo(const HelpCase& c, std::ostream* os) {
  *os << c.program << " " << c.args.back();
}

class HelpStyle : public ::testing::TestWithParam<HelpCase> {};

// Qt's parser's help: the usage line names the program, not the path it was started by; -h
// and --help; no --help-all; the exit statuses, and the manual page at the end.
TEST_P(HelpStyle, IsQtsParsersWithTheExitStatusesAndTheManualPage) {
  const HelpCase& c = GetParam();
  imq::testing::TempDir home;
  const ProgramRun r = RunProgram(Bin(c.program), c.args, home.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Fatal, since the lines are indexed below and size() - 2 would wrap round on an empty output.
  ASSERT_GE(lines.size(), 4u) << r.out;
  // The program's bare name is expected although it was started by its full path; only imq-import
  // takes operands, so its line is "Usage: imq-import [options] FILE...".
  EXPECT_EQ(lines[0], "Usage: " + std::string(c.program) + " [options]" +
                          (std::string(c.program) == "imq-import" ? " FILE..." : ""))
      << r.out;
  EXPECT_NE(r.out.find("  -h, --help "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  --version "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("--help-all"), std::string::npos) << r.out;
  // rfind with position 0 can match only at the start, so this asks whether the last line but one
  // begins with the text.
  EXPECT_EQ(lines[lines.size() - 2].rfind("Exit status: 0 ", 0), 0u) << r.out;
  EXPECT_EQ(lines.back(), "See " + std::string(c.program) + "(1).") << r.out;
}

// The host and the importer are given --lang en because the lines compared above are English,
// whatever the locale of the machine.
INSTANTIATE_TEST_SUITE_P(Programs, HelpStyle,
                         ::testing::Values(HelpCase{"imq-import", {"--lang", "en", "--help"}},
                                           HelpCase{"imq-import", {"--lang", "en", "-h"}},
                                           HelpCase{"imq-host", {"--lang", "en", "--help"}},
                                           HelpCase{"imq-host", {"--lang", "en", "-h"}},
                                           HelpCase{"imq-server", {"--help"}},
                                           HelpCase{"imq-server", {"-h"}}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here and wants
                           // each name once: imq-import with -h becomes imq_import_h, with --help
                           // imq_import_help.
                           std::string name = std::string(info.param.program) +
                                              (info.param.args.back() == "-h" ? "_h" : "_help");
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// ---- the JSON documents --------------------------------------------------------------------

struct JsonCase {
  const char* name;
  std::vector<std::string> args;  // after imq-import --json; "@sample" the sample file
  // Compared twice, with the status of the process and with the document's own "exitStatus".
  int exitStatus;
  const char* list;                // the member that lists the files ("files"), or null
  std::vector<const char*> codes;  // the error codes, in order of the document
};

void PrintTo(const JsonCase& c, std::ostream* os) {
  *os << c.name;
}

class JsonShape : public ::testing::TestWithParam<JsonCase> {};

// Every document: "version" 1, "exitStatus" the run's; every error {"code": kebab-case,
// "message": text}; "file" the path as given.
TEST_P(JsonShape, HasItsVersionItsStatusCodedErrorsAndThePathsAsGiven) {
  const JsonCase& c = GetParam();
  imq::testing::TempDir home;
  std::vector<std::string> args{"--json"};
  std::vector<std::string> files;
  // Collects the paths the document must list, in the order given. The Check case passes --json,
  // --check, the sample and /nonexistent/q.txt, of which only the last two go into files; a
  // missing path in a new case must start with /nonexistent to be counted.
  for (const std::string& a : c.args) {
    args.push_back(a == "@sample" ? IMQ_SAMPLE_FILE : a);
    if (a == "@sample" || a.rfind("/nonexistent", 0) == 0) files.push_back(args.back());
  }
  const ProgramRun r = RunProgram(Bin("imq-import"), args, home.path());
  EXPECT_EQ(r.exitCode, c.exitStatus) << r.err;
  // The whole standard output is parsed, so a stray line printed beside the document fails the
  // test.
  QJsonParseError parse{};
  const QJsonObject document =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &parse).object();
  ASSERT_EQ(parse.error, QJsonParseError::NoError) << r.out;
  EXPECT_EQ(document.value("version").toInt(), 1) << r.out;
  // The default of -1 keeps a missing member from passing as status 0.
  EXPECT_EQ(document.value("exitStatus").toInt(-1), c.exitStatus) << r.out;

  // Gathers the document's own error first and then those of the files, which is the order c.codes
  // has to follow.
  std::vector<QJsonObject> errors;
  if (document.contains("error")) errors.push_back(document.value("error").toObject());
  if (c.list) {
    const QJsonArray list = document.value(c.list).toArray();
    // Fatal, because files[i] is read for each entry of the list.
    ASSERT_EQ(static_cast<std::size_t>(list.size()), files.size()) << r.out;
    for (qsizetype i = 0; i < list.size(); ++i) {
      const QJsonObject entry = list[i].toObject();
      EXPECT_EQ(entry.value("file").toString().toStdString(), files[i]) << r.out;
      if (entry.contains("error")) errors.push_back(entry.value("error").toObject());
    }
  }
  ASSERT_EQ(errors.size(), c.codes.size()) << r.out;
  // Accepts "file-missing" but neither "File-missing" nor "file_missing". As the codes are also
  // compared with the case's own, this holds new cases to the same spelling.
  const QRegularExpression kebab(QStringLiteral("^[a-z]+(-[a-z0-9]+)*$"));
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i].value("code").toString().toStdString(), c.codes[i]) << r.out;
    EXPECT_TRUE(kebab.match(errors[i].value("code").toString()).hasMatch()) << r.out;
    const QString message = errors[i].value("message").toString();
    EXPECT_FALSE(message.isEmpty()) << r.out;
    EXPECT_FALSE(message.contains(QLatin1Char('\n'))) << r.out;
    // The same text as standard error's line.
    EXPECT_NE(r.err.find(message.toStdString()), std::string::npos) << r.err;
  }
}

// The cases rely on nothing listening on port 1 of the loopback address. A missing file alone
// gives status 1 and file-missing; with the sample beside it the unreachable server decides, so
// the status is 3 and the missing file adds no error of its own.
INSTANTIATE_TEST_SUITE_P(
    Documents, JsonShape,
    ::testing::Values(
        JsonCase{
            "Check", {"--check", "@sample", "/nonexistent/q.txt"}, 1, "files", {"file-missing"}},
        JsonCase{"ImportWithoutAServer",
                 {"--server", "127.0.0.1:1", "@sample", "/nonexistent/q.txt"},
                 3,
                 "files",
                 {"server-unreachable"}},
        JsonCase{"ImportOfAMissingFile",
                 {"--server", "127.0.0.1:1", "/nonexistent/q.txt"},
                 1,
                 "files",
                 {"file-missing"}},
        JsonCase{"HistoryWithoutAServer",
                 {"--server", "127.0.0.1:1", "--history"},
                 3,
                 nullptr,
                 {"server-unreachable"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- bash completion -----------------------------------------------------------------------

struct CompletionCase {
  const char* name;
  const char* program;
  // The program's name comes first, as in bash's COMP_WORDS, so "cot" in the first case has index
  // 1.
  std::vector<std::string> words;  // the command line, the last word the one completed
  std::vector<std::string> offered;
};

void PrintTo(const CompletionCase& c, std::ostream* os) {
  *os << c.name;
}

class Completion : public ::testing::TestWithParam<CompletionCase> {};

// A name with blanks and accents is one candidate, as it is spelt (readline quotes it).
TEST_P(Completion, OffersEachNameWholeWithItsBlanksAndAccents) {
  const CompletionCase& c = GetParam();
  imq::testing::TempDir dir;
  // cotas.pdf also begins with "cot" but must not be offered, while cotas.ZIP must be, in spite of
  // its capitals. The literals are split after \xB5 because the "e" that follows is a hexadecimal
  // digit and would be read as part of the escape.
  for (const char* name : {"cota\xC3\xA7\xC3\xB5"
                           "es a\xC3\xA7\xC3\xA3o.txt",
                           "cotas.ZIP", "cotas.pdf",
                           "minhas configura\xC3\xA7\xC3\xB5"
                           "es.ini"})
    dir.write(name, "");
  fs::create_directories(dir.path() /
                         "pasta de cota\xC3\xA7\xC3\xB5"
                         "es");
  std::string words;
  // Single quotes keep a word with blanks whole; a word that itself holds a single quote would
  // break the script.
  for (const std::string& w : c.words) words += " '" + w + "'";
  // Replaces the hyphen at index 3, so imq-import gives _imq_import; this fits only names with a
  // three-letter prefix.
  const std::string function = "_" + std::string(c.program).replace(3, 1, "_");
  // Does by hand what readline does: sets the words and the index of the last one, calls the
  // function, and prints a candidate per line. The && chain turns a failure of any step into a
  // non-zero exit. An empty COMPREPLY still prints one empty line, so a case that expects no offer
  // would have to list "".
  const std::string script = "cd '" + dir.path().string() + "' && source '" IMQ_COMPLETION_DIR "/" +
                             c.program + "' && COMP_WORDS=(" + words +
                             ") && COMP_CWORD=" + std::to_string(c.words.size() - 1) + " && " +
                             function + " && printf '%s\\n' \"${COMPREPLY[@]}\"";
  QProcess bash;
  bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromStdString(script)});
  ASSERT_TRUE(bash.waitForFinished(20000));
  EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
  std::vector<std::string> offered = Lines(bash.readAllStandardOutput().toStdString());
  // Both sides are sorted, so the order of the candidates is not tested.
  std::sort(offered.begin(), offered.end());
  std::vector<std::string> expected = c.offered;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offered, expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Completion,
                         ::testing::Values(CompletionCase{"ImportFiles",
                                                          "imq-import",
                                                          {"imq-import", "cot"},
                                                          {"cota\xC3\xA7\xC3\xB5"
                                                           "es a\xC3\xA7\xC3\xA3o.txt",
                                                           "cotas.ZIP"}},
                                           CompletionCase{"ImportFolders",
                                                          "imq-import",
                                                          {"imq-import", "--check", "pas"},
                                                          {"pasta de cota\xC3\xA7\xC3\xB5"
                                                           "es"}},
                                           CompletionCase{"HostSettings",
                                                          "imq-host",
                                                          {"imq-host", "--settings", "min"},
                                                          {"minhas configura\xC3\xA7\xC3\xB5"
                                                           "es.ini"}},
                                           CompletionCase{"ServerConfig",
                                                          "imq-server",
                                                          {"imq-server", "--config", "minhas"},
                                                          {"minhas configura\xC3\xA7\xC3\xB5"
                                                           "es.ini"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SIGHUP --------------------------------------------------------------------------------

// A hang-up (the terminal closed, a session ended) stops the server as SIGTERM does, and its
// log says so in a line with the time's offset and a severity word.
TEST(ServerSignals, SighupStopsItCleanlyAndTheLogSaysSo) {
  imq::testing::TestStore store =
      imq::testing::makeTestStore(imq::testing::TestStore::Kind::SQLite);
  {
    // The inner block destroys the server before its store is dropped.
    imq::testing::ServerProcess server(store.arguments());
    const int status = server.stop(SIGHUP);
    // SIGHUP kills a process that does not handle it, and WIFEXITED is then false. WEXITSTATUS has
    // a meaning only when it is true.
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Read after the process has ended, so that its last line is there.
    const std::string log = server.log();
    EXPECT_NE(log.find(" info imq-server: stopping (SIGHUP)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" info imq-server: stopped\n"), std::string::npos) << log;
    const QRegularExpression line(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d) (info|warning|error) "
        "imq-server: "));
    // Each line needs the full prefix, so a message that ran over two lines would fail at its
    // second.
    for (const std::string& l : Lines(log))
      EXPECT_TRUE(line.match(QString::fromStdString(l)).hasMatch()) << l;
  }
  imq::testing::dropTestStore(store);
}

}  // namespace
