// One language per run: each failure a user meets on the command line, run as the programs
// run, once in Portuguese and once in English. Every line is in the run's language (ours, the
// module's and Qt's own texts alike), is valid UTF-8 with no text of one encoding read as the
// other, and a failure is one line. Every refusal the server can send, a coded one or a
// JSON-RPC error, is said in the client's words, from the registry of codes the client knows.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/refusals.h"
#include "protocol/testing/scriptedserver.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"

namespace fs = std::filesystem;

namespace {

enum class Language { Portuguese, English };

// What one run leaves behind. The exit code is -1 unless the program ended normally, a value that
// matches none of the cases (they expect 0 to 3), and both streams are kept as raw bytes, so the
// encoding checks see exactly what was written.
struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// The program in a home of its own (no user's settings file counts), with the language chosen
// by --lang, or by the system's (LANG) when the case is about what --lang says; with noDisplay,
// as on a machine without any (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
ProgramRun RunProgram(const std::string& program, std::vector<std::string> args, Language language,
                      bool bySystem, const fs::path& home, bool noDisplay = false) {
  // Starts from the test's own environment, so that whatever the programs need to load and run
  // stays, and then replaces only what bears on language, settings and display.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These three outrank LANG when a locale is chosen; one inherited from a developer's shell would
  // decide the language in place of the value set below.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert("HOME", QString::fromStdString(home.string()));
  // An inherited XDG_CONFIG_HOME would win over HOME and bring in the settings of whoever runs the
  // tests, so both point into the given folder.
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
  // Qt's offscreen platform needs no display, so the graphical program can also start on a build
  // machine.
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Has to come after the insert above, since it takes QT_QPA_PLATFORM out again.
  if (noDisplay)
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      env.remove(QString::fromLatin1(name));
  const bool english = language == Language::English;
  // C.UTF-8 names no language, and the cases expect Portuguese under it. Without bySystem both
  // runs get it, so an English run owes its language to --lang alone.
  if (bySystem) {
    env.insert("LANG", english ? "en_US.UTF-8" : "C.UTF-8");
  } else {
    env.insert("LANG", "C.UTF-8");
    // Goes in front because a case may end in an option that lacks its value: {"--server"} becomes
    // --lang en --server, where the value is still missing. Appended, --lang could be taken for
    // that value. The list is this function's copy, so the caller's stays without the two words.
    args.insert(args.begin(), {"--lang", english ? "en" : "pt_BR"});
  }
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess p;
  p.setProcessEnvironment(env);
  // No shell is involved, so accents and spaces reach the program as given. The child's standard
  // input is a pipe, QProcess's default, and the /dev/stdin case counts on that.
  p.start(QString::fromStdString(std::string(IMQ_BIN_DIR) + "/" + program), list);
  // A program that does not start, or still runs after 60 seconds, fails the test here under its
  // name. Being an EXPECT, it lets the function go on and return what there is.
  EXPECT_TRUE(p.waitForFinished(60000)) << program;
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// Walks the text one character at a time: the lead byte gives the length, and the bytes after it
// must be continuation bytes. 1252 text with accents fails: in "não foi" the ã is the single byte
// E3, which announces three bytes, and the "o" that follows (6F) is no continuation. An empty text
// is valid.
bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    // Plain char may be signed; a byte from 0x80 up would then be negative, pass as below 0x80 and
    // never match the shifted patterns.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte: 110 gives 2, 1110 gives 3, 11110 gives 4. For ã (C3 A3), C3
    // >> 5 is 6, so 2. A continuation byte in the lead position gets 0.
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    // The length test also keeps the loop below inside the string when the text ends in the middle
    // of a character.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// UTF-8 shown as if it were 1252 ("aÃ§Ã£o"), the replacement character, a C1 control.
bool Garbled(const std::string& s) {
  // All of these are well-formed UTF-8, so ValidUtf8 lets them through. The first pair is the
  // letter Ã, which is what the C3 that begins ç or ã turns into when read as 1252. A message with
  // a real capital Ã, such as "NÃO", would match too, so the texts run here must do without it.
  return s.find("\xC3\x83") != std::string::npos || s.find("\xEF\xBF\xBD") != std::string::npos ||
         s.find("\xC2\x80") != std::string::npos || s.find("\xC2\x8D") != std::string::npos;
}

// Words only the other language's texts use.
const std::vector<std::string> kPortugueseOnly = {"\xC3\xA7\xC3\xA3o", "n\xC3\xA3o", "arquivo",
                                                  "servidor de",       "Uso:",       "Op\xC3\xA7"};
// Matching is by case and by substring, hence the spaces around " the " and " file ", which keep
// them from being found inside longer words. A word added to either list must not occur in any
// text that the other language's runs print.
const std::vector<std::string> kEnglishOnly = {" the ",    "cannot",  "Usage:", "Unknown",
                                               "Options:", "Missing", " file ", "Connection"};

// One command line and what it must give in both languages. The table below fills it by position,
// so a new field goes at the end, with a default, or every row has to change.
struct Case {
  // Becomes the last part of the test's name, so it must be unique and made of characters that
  // GoogleTest takes in a name.
  const char* name;
  const char* program;  // imq-import or imq-host
  // Words that begin with @ are placeholders, which OneLanguage::expand turns into real paths once
  // the case has a folder.
  std::vector<std::string> args;
  bool bySystem;  // the language comes from LANG, not --lang
  // The same for both languages: only the words may change with the language, not the outcome.
  int exitCode;
  const char* portuguese;  // part of what the Portuguese run says
  const char* english;     // and the English one
  // Lines on stderr: a failure is one, a usage error adds the line that says where to look, a
  // warning its own.
  std::size_t errLines = 1;
  bool noDisplay = false;
};

// GoogleTest finds this by the type's namespace and uses it to name the parameter in its output;
// without it, it would print the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// Gives each case a folder of its own, which holds the files its arguments name and is also the
// HOME of its two runs.
class OneLanguage : public ::testing::TestWithParam<Case> {
 protected:
  // The paths a case names, and what they stand for in its arguments.
  std::string expand(const std::string& arg) {
    // The settings are sound except for a token file that was never written, so the failure is
    // that of reading it.
    if (arg == "@settings-missing-token") return settings("[servidor]\ntokenFile=no-such-token\n");
    if (arg == "@settings-open-token") {
      // The mode is set outright to 0644, so the result does not hang on the umask of whoever runs
      // the test. The run is then expected to warn and go on to port 1, where no server is
      // expected: two lines on stderr and exit code 3.
      const std::string token = dir.write("open-token", "t0ken-of-the-server\n");
      fs::permissions(token, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
      return settings("[servidor]\nporta=1\ntokenFile=open-token\n");
    }
    if (arg == "@settings-bad-tls") return settings("[servidor]\ntls=talvez\n");
    if (arg == "@settings-bad-idioma") return settings("[geral]\nidioma=klingon\n");
    if (arg == "@zip-of-two-files") {
      // The folder has to exist before the zip is written in it. Its accents go in through the
      // command line and come back in the error text, which puts both conversions to the test.
      fs::create_directories(dir.path() / "pasta_a\xC3\xA7\xC3\xA3o");
      return imq::testing::WriteZip(dir, "pasta_a\xC3\xA7\xC3\xA3o/dois.zip",
                                    {{"A.TXT", "00a\r\n"}, {"B.TXT", "00b\r\n"}});
    }
    // A key that is not read only brings a warning, so the case adds --server with port 1 to give
    // the run a definite end: the warning, then the refused connection.
    if (arg == "@settings-typo") return settings("[servidor]\nhots=10.0.0.5\n");
    if (arg == "@folder") {
      fs::create_directories(dir.path() / "pasta");
      return (dir.path() / "pasta").string();
    }
    if (arg == "@zip-cut-short") {
      // The archive is written whole from the sample and then cut. Its beginning is thus that of a
      // real zip, while the directory that the format keeps at the end is gone.
      const std::string zip = imq::testing::WriteZip(
          dir, "cortado.zip", {{"COTAHIST.TXT", imq::testing::ReadBytes(IMQ_SAMPLE_FILE)}});
      imq::testing::Truncate(zip, 2000);
      return zip;
    }
    if (arg == "@sample") return IMQ_SAMPLE_FILE;
    // Everything else goes through as it is. That includes an @ word with no branch above, so a
    // misspelled placeholder reaches the program literally.
    return arg;
  }
  // Returns the path to put after --settings. The name is fixed, so a second call replaces the
  // first file and a case can use only one @settings word.
  std::string settings(const std::string& text) { return dir.write("settings.ini", text); }

  imq::testing::TempDir dir;
};

// Runs the case once in each language and puts the same checks to both outputs: exit code,
// expected phrase, encoding, no word of the other language and, for a failure, the number of
// lines.
TEST_P(OneLanguage, EachRunSpeaksOneLanguageUngarbled) {
  const Case& c = GetParam();
  for (Language language : {Language::Portuguese, Language::English}) {
    const bool english = language == Language::English;
    SCOPED_TRACE(english ? "English" : "Portuguese");
    std::vector<std::string> args;
    // Expanded again for each language, so the files are written anew before the second run.
    for (const std::string& a : c.args) args.push_back(expand(a));
    const ProgramRun r = RunProgram(c.program, args, language, c.bySystem, dir.path(), c.noDisplay);
    // The phrase may be on either stream, and the encoding and language rules hold for both.
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << all;
    EXPECT_NE(all.find(english ? c.english : c.portuguese), std::string::npos) << all;
    EXPECT_TRUE(ValidUtf8(all)) << all;
    EXPECT_FALSE(Garbled(all)) << all;
    // What the run says of its own, without the paths it was given.
    std::string said = all;
    // A path may hold words of the other language: pasta_ação has the "ção" that an English run
    // must not show. Each argument is erased until none is left, which ends because every pass
    // shortens the text. Arguments of up to three characters stay, as erasing "-" or "5" would
    // break up the message itself, and an empty one would be found forever.
    for (const std::string& a : args)
      for (std::size_t at; a.size() > 3 && (at = said.find(a)) != std::string::npos;)
        said.erase(at, a.size());
    // The lists are crossed on purpose: an English run is searched for Portuguese words and a
    // Portuguese one for English words.
    for (const std::string& word : english ? kPortugueseOnly : kEnglishOnly)
      EXPECT_EQ(said.find(word), std::string::npos) << "\"" << word << "\" in:\n" << all;
    // Runs that succeed, such as --help and --check, are free to print as many lines as they need.
    if (c.exitCode != 0) {
      std::size_t lines = 0;
      // Counts line ends, so the last message must close its line to be counted.
      for (char ch : r.err) lines += ch == '\n';
      EXPECT_EQ(lines, c.errLines) << r.err;
    }
  }
}

// The exit codes fall into four groups: 0 for help and a good check, 1 for a file that cannot be
// used, 2 for a bad command line, settings or display, 3 for a server that was not reached. Cases
// that get the language itself wrong set bySystem, as a --lang put in front would interfere. Where
// a literal is split after \xA1 ("gr\xC3\xA1" "fica"), the split is needed: f is a hexadecimal
// digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Failures, OneLanguage,
    ::testing::Values(Case{"UnknownOption",
                           "imq-import",
                           {"--bogus", "a.txt"},
                           false,
                           2,
                           "Op\xC3\xA7\xC3\xA3o desconhecida 'bogus'",
                           "Unknown option 'bogus'",
                           2},
                      Case{"MissingValue",
                           "imq-import",
                           {"--server"},
                           false,
                           2,
                           "Faltando valor ap\xC3\xB3s '--server'",
                           "Missing value after '--server'",
                           2},
                      Case{"UnknownLanguage",
                           "imq-import",
                           {"--lang", "xx", "a.txt"},
                           true,
                           2,
                           "\"xx\" n\xC3\xA3o \xC3\xA9 um idioma conhecido",
                           "\"xx\" is not a known language",
                           2},
                      Case{"UnknownLanguageInTheSettings",
                           "imq-import",
                           {"--settings", "@settings-bad-idioma", "a.txt"},
                           true,
                           2,
                           "idioma=\"klingon\", que n\xC3\xA3o",
                           "idioma=\"klingon\", which is not",
                           2},
                      Case{"HelpPlaceholders",
                           "imq-import",
                           {"--help"},
                           false,
                           0,
                           "--server <HOST:PORTA>",
                           "--server <HOST:PORT>"},
                      Case{"CheckPeriod",
                           "imq-import",
                           {"--check", "@sample"},
                           false,
                           0,
                           "12/02/2003 a 12/02/2003",
                           "12/02/2003 to 12/02/2003"},
                      Case{"ServerNotRunning",
                           "imq-import",
                           {"--server", "127.0.0.1:1", "@sample"},
                           false,
                           3,
                           "a conex\xC3\xA3o foi recusada",
                           "the connection was refused"},
                      Case{"ServerNotRunningForTheHistory",
                           "imq-import",
                           {"--server", "127.0.0.1:1", "--history"},
                           false,
                           3,
                           "a conex\xC3\xA3o foi recusada",
                           "the connection was refused"},
                      Case{"TokenFileUnreadable",
                           "imq-import",
                           {"--settings", "@settings-missing-token", "--history"},
                           false,
                           2,
                           "n\xC3\xA3o foi poss\xC3\xADvel ler o arquivo do token de acesso",
                           "cannot read the access token file"},
                      Case{"TokenFileOthersMayRead",
                           "imq-import",
                           {"--settings", "@settings-open-token", "--history"},
                           false,
                           3,
                           "pode ser lido por outros usu\xC3\xA1rios",
                           "can be read by other users",
                           2},
                      Case{"TlsEntry",
                           "imq-import",
                           {"--settings", "@settings-bad-tls", "--history"},
                           false,
                           2,
                           "use true ou false",
                           "it takes true or false"},
                      Case{"AccentedPathInAnError",
                           "imq-import",
                           {"--check", "@zip-of-two-files"},
                           false,
                           1,
                           "cont\xC3\xA9m 2 arquivos",
                           "holds 2 files"},
                      Case{"HostUnknownOption",
                           "imq-host",
                           {"--bogus"},
                           false,
                           2,
                           "op\xC3\xA7\xC3\xA3o desconhecida --bogus",
                           "unknown option --bogus",
                           2},
                      Case{"HostUnknownLanguage",
                           "imq-host",
                           {"--lang", "xx"},
                           true,
                           2,
                           "\"xx\" n\xC3\xA3o \xC3\xA9 um idioma conhecido",
                           "\"xx\" is not a known language",
                           2},
                      Case{"HostMissingSettingsFile",
                           "imq-host",
                           {"--settings", "/nonexistent/imq-host.ini"},
                           false,
                           2,
                           "n\xC3\xA3o existe",
                           "does not exist"},
                      Case{"HostTokenFileUnreadable",
                           "imq-host",
                           {"--settings", "@settings-missing-token"},
                           false,
                           2,
                           "n\xC3\xA3o foi poss\xC3\xADvel ler o arquivo do token de acesso",
                           "cannot read the access token file"},
                      Case{"HostHelp",
                           "imq-host",
                           {"--help"},
                           false,
                           0,
                           "--server <HOST:PORTA>",
                           "--server <HOST:PORT>"},
                      Case{"HostWithoutADisplay",
                           "imq-host",
                           {},
                           false,
                           2,
                           "n\xC3\xA3o h\xC3\xA1 tela gr\xC3\xA1"
                           "fica: DISPLAY e WAYLAND_DISPLAY est\xC3\xA3o vazios. Rode imq-host "
                           "numa sess\xC3\xA3o gr\xC3\xA1"
                           "fica, sob xvfb-run",
                           "no display: DISPLAY and WAYLAND_DISPLAY are empty. Run imq-host in a "
                           "graphical session, under xvfb-run",
                           1,
                           true},
                      Case{"MissingFile",
                           "imq-import",
                           {"--check", "/nonexistent/cotacoes.txt"},
                           false,
                           1,
                           "Caminho do arquivo inv\xC3\xA1lido: arquivo ou pasta inexistente",
                           "Invalid file path: no such file or folder"},
                      Case{"AFolder",
                           "imq-import",
                           {"--check", "@folder"},
                           false,
                           1,
                           "\xC3\xA9 uma pasta, n\xC3\xA3o um arquivo",
                           "it is a folder, not a file"},
                      Case{"ADevice",
                           "imq-import",
                           {"--check", "/dev/null"},
                           false,
                           1,
                           "n\xC3\xA3o \xC3\xA9 um arquivo comum, mas um dispositivo",
                           "it is not a regular file but a device"},
                      Case{"StandardInputByItsDevice",
                           "imq-import",
                           {"--check", "/dev/stdin"},
                           false,
                           1,
                           "n\xC3\xA3o \xC3\xA9 um arquivo comum, mas um pipe",
                           "it is not a regular file but a pipe"},
                      Case{"StandardInputByADash",
                           "imq-import",
                           {"--check", "-"},
                           false,
                           2,
                           "imq-import n\xC3\xA3o l\xC3\xAA a entrada padr\xC3\xA3o",
                           "imq-import does not read standard input",
                           2},
                      Case{"ZipCutShort",
                           "imq-import",
                           {"--check", "@zip-cut-short"},
                           false,
                           1,
                           "est\xC3\xA1 incompleto: ele termina antes do fim dos seus dados",
                           "is incomplete: it ends before the end of its data"},
                      Case{"UnknownSettingsKeyIsAWarning",
                           "imq-import",
                           {"--settings", "@settings-typo", "--server", "127.0.0.1:1", "--history"},
                           false,
                           3,
                           "tem entradas que n\xC3\xA3o s\xC3\xA3o lidas: [servidor] hots",
                           "has entries that are not read: [servidor] hots",
                           2},
                      Case{"LimitWithACheck",
                           "imq-import",
                           {"--check", "--limit", "5", "@sample"},
                           false,
                           2,
                           "--limit \xC3\xA9 s\xC3\xB3 para --history",
                           "--limit is for --history only",
                           2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- every refusal the server can send -------------------------------------------------------

// What the server's own text of every refusal below says: it must never reach the user.
constexpr const char* kServerText = "the server's own words, for its log";

struct Refusal {
  // Shown by SCOPED_TRACE, to tell which refusal failed within the single test that goes through
  // them all.
  std::string name;
  // The stand-in server's answer to the client's request (its JSON), or empty for the
  // attach's success.
  std::function<imq::testing::ScriptedServer::Reply(const std::string&)> answer;
};

std::vector<Refusal> EveryRefusal() {
  using imq::testing::ScriptedServer;
  std::vector<Refusal> out;
  // The coded refusals, with values of the kinds their texts take, as the answer to the call.
  for (const imq::refusal::RefusalInfo& info : imq::refusal::KnownRefusals()) {
    // Positions count from 1, as kindValue and timeValue do. With three values, the kind second
    // and the time third, this gives ,"v1","insert","2026-12-18T13:20:05Z". A code without values
    // leaves it empty, and the refusal is then the code alone.
    std::string values;
    for (std::size_t v = 1; v <= info.values; ++v) {
      const std::string value = v == info.kindValue   ? "insert"
                                : v == info.timeValue ? "2026-12-18T13:20:05Z"
                                                      : "v" + std::to_string(v);
      values += ",\"" + value + "\"";
    }
    // The shape of a refused call: false, the server's text, then the code with its values, as in
    // [false,"...",["code","v1"]].
    const std::string result = "[false,\"" + std::string(kServerText) + "\",[\"" +
                               std::string(info.code) + "\"" + values + "]]";
    out.push_back({std::string(info.code),
                   ScriptedServer::attachingThen([result](const std::string& request) {
                     // The handler runs long after this loop has moved on, so it holds its own
                     // copy of the result.
                     return ScriptedServer::result(request, result);
                   })});
  }
  // A code this client does not know, and one whose values do not fit.
  for (const std::string refusal : {"[\"moon-full\",\"1\"]", "[\"import-running\"]"})
    out.push_back({"unrenderable " + refusal,
                   ScriptedServer::attachingThen([refusal](const std::string& request) {
                     // Here the client has no text of its own that fits the code, and the test
                     // still forbids showing the server's, so it has to say something general.
                     return ScriptedServer::result(
                         request, "[false,\"" + std::string(kServerText) + "\"," + refusal + "]");
                   })});
  // The JSON-RPC errors: those of attaching to the attach, the others to the call.
  for (const int code : imq::refusal::KnownRpcErrors()) {
    // ID marks the place of the request's id, which is not known until the request arrives.
    const std::string error =
        "{\"jsonrpc\":\"2.0\",\"id\":ID,\"error\":{\"code\":" + std::to_string(code) +
        ",\"message\":\"" + kServerText + "\"}}";
    // A JSON-RPC answer must repeat the id of its request, or the client cannot match the two.
    auto withId = [error](const std::string& request) {
      // Takes what stands between "id": (five characters) and the next comma. In
      // {"id":7,"method"... the key is at 1, the value starts at 6 and the comma is at 7, so the
      // length is 7 - 1 - 5 = 1. It counts on another member following the id.
      const std::size_t at = request.find("\"id\":");
      const std::string id = request.substr(at + 5, request.find(',', at) - at - 5);
      std::string frame = error;
      frame.replace(frame.find("ID"), 2, id);
      return ScriptedServer::send(frame);
    };
    // Codes from -32004 to -32001, both included, answer the first request, so attaching itself
    // fails. Any other code comes after a successful attach, in answer to the call.
    const bool ofAttaching = code <= -32001 && code >= -32004;
    out.push_back({"rpc " + std::to_string(code), ofAttaching
                                                      ? ScriptedServer::Handler(withId)
                                                      : ScriptedServer::attachingThen(withId)});
  }
  return out;
}

// Plays each refusal to a real imq-import, once per language, and checks that the user gets one
// line from the client with nothing of the server's text in it.
TEST(EveryRefusal, IsSaidInTheClientsOwnWordsInEitherLanguage) {
  imq::testing::TempDir home;
  for (const Refusal& refusal : EveryRefusal()) {
    SCOPED_TRACE(refusal.name);
    for (Language language : {Language::Portuguese, Language::English}) {
      const bool english = language == Language::English;
      SCOPED_TRACE(english ? "English" : "Portuguese");
      // A new server for each run, so that none carries over what an earlier client did. It must
      // exist before the run, which needs its port, and it lives until the checks are done.
      imq::testing::ScriptedServer server(refusal.answer);
      // --history makes the program call the server without needing a quotes file.
      const ProgramRun r = RunProgram(
          "imq-import", {"--server", "127.0.0.1:" + std::to_string(server.port()), "--history"},
          language, false, home.path());
      // The code itself may vary from one refusal to another. A crash (-1) would pass here, but a
      // silent one fails the prefix check below.
      EXPECT_NE(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err.find(kServerText), std::string::npos) << r.err;
      // rfind with position 0 looks only at the start of the text, so this asks for the program's
      // name as prefix.
      EXPECT_EQ(r.err.rfind("imq-import: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_TRUE(ValidUtf8(r.err)) << r.err;
      EXPECT_FALSE(Garbled(r.err)) << r.err;
      // Nothing is erased first, unlike in the cases above: the arguments here hold no word of
      // either list.
      for (const std::string& word : english ? kPortugueseOnly : kEnglishOnly)
        EXPECT_EQ(r.err.find(word), std::string::npos) << "\"" << word << "\" in: " << r.err;
    }
  }
}

}  // namespace
