// One language per run: each failure a user meets on the command line, run as the programs
// run, once in Portuguese and once in English. Every line is in the run's language (ours, the
// module's and Qt's own texts alike), is valid UTF-8 with no text of one encoding read as the
// other, and a failure is one line.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>
#include <string>
#include <vector>

#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"

namespace fs = std::filesystem;

namespace {

enum class Language { Portuguese, English };

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// The program in a home of its own (no user's settings file counts), with the language chosen
// by --lang, or by the system's (LANG) when the case is about what --lang says.
ProgramRun RunProgram(const std::string& program, std::vector<std::string> args, Language language,
                      bool bySystem, const fs::path& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert("HOME", QString::fromStdString(home.string()));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString((home / ".config").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  const bool english = language == Language::English;
  if (bySystem) {
    env.insert("LANG", english ? "en_US.UTF-8" : "C.UTF-8");
  } else {
    env.insert("LANG", "C.UTF-8");
    args.insert(args.begin(), {"--lang", english ? "en" : "pt_BR"});
  }
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(std::string(IMQ_BIN_DIR) + "/" + program), list);
  EXPECT_TRUE(p.waitForFinished(60000)) << program;
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80         ? 1
                          : (c >> 5) == 6  ? 2
                          : (c >> 4) == 14 ? 3
                          : (c >> 3) == 30 ? 4
                                           : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// UTF-8 shown as if it were 1252 ("aÃ§Ã£o"), the replacement character, a C1 control.
bool Garbled(const std::string& s) {
  return s.find("\xC3\x83") != std::string::npos || s.find("\xEF\xBF\xBD") != std::string::npos ||
         s.find("\xC2\x80") != std::string::npos || s.find("\xC2\x8D") != std::string::npos;
}

// Words only the other language's texts use.
const std::vector<std::string> kPortugueseOnly = {"\xC3\xA7\xC3\xA3o", "n\xC3\xA3o", "arquivo",
                                                  "servidor de",       "Uso:",       "Op\xC3\xA7"};
const std::vector<std::string> kEnglishOnly = {" the ",    "cannot",  "Usage:", "Unknown",
                                               "Options:", "Missing", " file ", "Connection"};

struct Case {
  const char* name;
  const char* program;  // imq-import or imq-host
  std::vector<std::string> args;
  bool bySystem;  // the language comes from LANG, not --lang
  int exitCode;
  const char* portuguese;  // part of what the Portuguese run says
  const char* english;     // and the English one
  // Lines on stderr: a failure is one, a usage error adds the line that says where to look, a
  // warning its own.
  std::size_t errLines = 1;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class OneLanguage : public ::testing::TestWithParam<Case> {
 protected:
  // The paths a case names, and what they stand for in its arguments.
  std::string expand(const std::string& arg) {
    if (arg == "@settings-missing-token") return settings("[servidor]\ntokenFile=no-such-token\n");
    if (arg == "@settings-open-token") {
      const std::string token = dir.write("open-token", "t0ken-of-the-server\n");
      fs::permissions(token, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
      return settings("[servidor]\nporta=1\ntokenFile=open-token\n");
    }
    if (arg == "@settings-bad-tls") return settings("[servidor]\ntls=talvez\n");
    if (arg == "@settings-bad-idioma") return settings("[geral]\nidioma=klingon\n");
    if (arg == "@zip-of-two-files") {
      fs::create_directories(dir.path() / "pasta_a\xC3\xA7\xC3\xA3o");
      return imq::testing::WriteZip(dir, "pasta_a\xC3\xA7\xC3\xA3o/dois.zip",
                                    {{"A.TXT", "00a\r\n"}, {"B.TXT", "00b\r\n"}});
    }
    if (arg == "@sample") return IMQ_SAMPLE_FILE;
    return arg;
  }
  std::string settings(const std::string& text) { return dir.write("settings.ini", text); }

  imq::testing::TempDir dir;
};

TEST_P(OneLanguage, EachRunSpeaksOneLanguageUngarbled) {
  const Case& c = GetParam();
  for (Language language : {Language::Portuguese, Language::English}) {
    const bool english = language == Language::English;
    SCOPED_TRACE(english ? "English" : "Portuguese");
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(expand(a));
    const ProgramRun r = RunProgram(c.program, args, language, c.bySystem, dir.path());
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.exitCode, c.exitCode) << all;
    EXPECT_NE(all.find(english ? c.english : c.portuguese), std::string::npos) << all;
    EXPECT_TRUE(ValidUtf8(all)) << all;
    EXPECT_FALSE(Garbled(all)) << all;
    // What the run says of its own, without the paths it was given.
    std::string said = all;
    for (const std::string& a : args)
      for (std::size_t at; a.size() > 3 && (at = said.find(a)) != std::string::npos;)
        said.erase(at, a.size());
    for (const std::string& word : english ? kPortugueseOnly : kEnglishOnly)
      EXPECT_EQ(said.find(word), std::string::npos) << "\"" << word << "\" in:\n" << all;
    if (c.exitCode != 0) {
      std::size_t lines = 0;
      for (char ch : r.err) lines += ch == '\n';
      EXPECT_EQ(lines, c.errLines) << r.err;
    }
  }
}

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
                           "--server <HOST:PORT>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
