// The fetcher of the exchange's daily archives against a local HTTP server (archive_server.py on
// a free loopback port): what it keeps, what it passes over, what it refuses and what it tries
// again; and the [bolsa] entries of the settings file.
#include "apps/import/archivefetch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QSettings>
#include <filesystem>

#include "apps/import/importoptions.h"
#include "apps/import/tests/archiveserver.h"
#include "quotes/tests/quotestestsupport.h"

namespace imq::import {
namespace {

namespace fs = std::filesystem;
using Kind = FetchOutcome::Kind;
using namespace std::chrono_literals;

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "archivefetch_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Starts with PK\3\4, as an archive does; the fetcher's own test looks no further (the check is
// the caller's).
const std::string kArchive = std::string("PK\x03\x04", 4) + std::string(5000, 'z');

std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

class ArchiveFetch : public ::testing::Test {
 protected:
  void SetUp() override { App(); }

  FetchOutcome fetch(const std::string& name, FetchSettings settings = Quick(),
                     const ArchiveFetcher::Check& check = {}) {
    ArchiveFetcher fetcher(settings, [] { return false; });
    return fetcher.fetch(QUrl(QString::fromStdString(server.url(name))), target(), check,
                         [this](const std::string& why, std::chrono::milliseconds, int, int) {
                           retries.push_back(why);
                         });
  }
  static FetchSettings Quick() {
    FetchSettings s;
    s.timeout = 3s;
    s.attempts = 2;
    s.pause = 10ms;
    return s;
  }
  QString target() const { return QString::fromStdString((cache.path() / "DAY.ZIP").string()); }
  void rules(const std::string& json) { served.write("rules.json", json); }

  testing::TempDir served, cache;
  testing::ArchiveServer server{IMQ_ARCHIVE_SERVER, served.path().string()};
  std::vector<std::string> retries;
};

TEST_F(ArchiveFetch, AnArchiveIsKeptUnderTheTargetsName) {
  served.write("A.ZIP", kArchive);
  const FetchOutcome o = fetch("A.ZIP");
  ASSERT_EQ(o.kind, Kind::Fetched) << o.message;
  EXPECT_EQ(o.bytes, static_cast<std::int64_t>(kArchive.size()));
  EXPECT_EQ(o.attempts, 1);
  EXPECT_EQ(FilesIn(cache.path()), std::vector<std::string>{"DAY.ZIP"});  // no temporary left
  std::ifstream in(cache.path() / "DAY.ZIP", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kArchive);
  EXPECT_TRUE(retries.empty());
}

TEST_F(ArchiveFetch, ARedirectToHttpIsFollowed) {
  served.write("A.ZIP", kArchive);
  rules(R"({"MOVED.ZIP": {"redirect": "/A.ZIP"}})");
  const FetchOutcome o = fetch("MOVED.ZIP");
  ASSERT_EQ(o.kind, Kind::Fetched) << o.message;
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/MOVED.ZIP", "/A.ZIP"}));
}

TEST_F(ArchiveFetch, ADayWithoutArchiveIsNotFoundAskedOnce) {
  const FetchOutcome o = fetch("MISSING.ZIP");
  EXPECT_EQ(o.kind, Kind::NotFound);
  EXPECT_EQ(server.requestsOf("MISSING.ZIP"), 1);
  EXPECT_TRUE(FilesIn(cache.path()).empty());
}

// Whatever is refused leaves nothing in the folder, not even a temporary file.
// Whatever is refused leaves nothing in the folder, not even a temporary file.
struct RefusedCase {
  const char* name;  // also the archive's name on the server
  std::string rule;  // its rules
  std::string code;
  int requests;  // how often it was asked for (2: tried again)
  std::string says;
};

TEST_F(ArchiveFetch, WhatIsNotTheWholeArchiveIsRefusedAndNotKept) {
  const std::vector<RefusedCase> cases = {
      {"APageWithStatus200", R"({"type": "text/html"})", "not-an-archive", 1, "text/html"},
      {"ABodyCutOffMidTransfer", R"({"cut": 2000})", "cut-off", 2, "2000"},
      {"AServerSilentPastTheTimeout", R"({"delay": 4})", "timeout", 2, "1 s"},
      {"A5xxEveryTime", R"({"status": [500, 502, 503]})", "http-status", 2, "502"},
      {"AnotherStatusIsNotTriedAgain", R"({"status": [403]})", "http-status", 1, "403"},
      {"ARedirectToAnotherScheme", R"({"redirect": "file:///etc/passwd"})", "unsafe-redirect", 1,
       "file:///etc/passwd"},
  };
  std::string all;
  for (const RefusedCase& c : cases) {
    all += std::string(all.empty() ? "{" : ",") + "\"" + c.name + "\": " + c.rule;
    served.write(c.name,
                 c.code == "not-an-archive" ? "<!DOCTYPE html><html>soon</html>" : kArchive);
  }
  rules(all + "}");
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    FetchSettings settings = Quick();
    if (c.code == "timeout") settings.timeout = 1s;
    const FetchOutcome o = fetch(c.name, settings);
    EXPECT_EQ(o.kind, Kind::Refused);
    EXPECT_EQ(o.code, c.code) << o.message;
    EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
    EXPECT_EQ(server.requestsOf(c.name), c.requests);
    EXPECT_TRUE(FilesIn(cache.path()).empty());
  }
}

TEST_F(ArchiveFetch, A503ThenTheArchiveIsTriedAgainAfterAPause) {
  served.write("A.ZIP", kArchive);
  rules(R"({"A.ZIP": {"status": [503]}})");
  const FetchOutcome o = fetch("A.ZIP");
  ASSERT_EQ(o.kind, Kind::Fetched) << o.message;
  EXPECT_EQ(o.attempts, 2);
  ASSERT_EQ(retries.size(), 1u);
  EXPECT_NE(retries[0].find("503"), std::string::npos) << retries[0];
  EXPECT_EQ(FilesIn(cache.path()), std::vector<std::string>{"DAY.ZIP"});
}

TEST_F(ArchiveFetch, AnArchiveTheCheckRefusesIsNotKeptAndTheOneThereStays) {
  served.write("A.ZIP", kArchive);
  cache.write("DAY.ZIP", "the archive fetched before");
  QString checked;
  const FetchOutcome o = fetch("A.ZIP", Quick(), [&](const QString& path) {
    checked = path;
    return std::string("damaged");
  });
  EXPECT_EQ(o.kind, Kind::Refused);
  EXPECT_EQ(o.code, "archive-refused");
  EXPECT_EQ(o.message, "damaged");
  EXPECT_NE(checked, target());  // the check sees the temporary file
  EXPECT_EQ(server.requestsOf("A.ZIP"), 1);
  EXPECT_EQ(FilesIn(cache.path()), std::vector<std::string>{"DAY.ZIP"});
  std::ifstream in(cache.path() / "DAY.ZIP", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the archive fetched before");
}

// A loopback port that nobody listens on (most likely: it was free a moment ago).
int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

TEST_F(ArchiveFetch, NobodyListeningIsANetworkErrorTriedAgain) {
  ArchiveFetcher fetcher(Quick(), [] { return false; });
  const QUrl url(QStringLiteral("http://127.0.0.1:%1/A.ZIP").arg(ClosedPort()));
  const FetchOutcome o = fetcher.fetch(url, target(), {});
  EXPECT_EQ(o.kind, Kind::Refused);
  EXPECT_EQ(o.code, "network") << o.message;
  EXPECT_EQ(o.attempts, 2);
  EXPECT_TRUE(FilesIn(cache.path()).empty());
}

TEST_F(ArchiveFetch, AStopEndsAnAttemptThatWaits) {
  served.write("A.ZIP", kArchive);
  rules(R"({"A.ZIP": {"delay": 30}})");
  FetchSettings s = Quick();
  s.timeout = 60s;
  int looks = 0;
  ArchiveFetcher fetcher(s, [&] { return ++looks > 4; });
  const FetchOutcome o =
      fetcher.fetch(QUrl(QString::fromStdString(server.url("A.ZIP"))), target(), {});
  EXPECT_EQ(o.kind, Kind::Stopped);
  EXPECT_TRUE(FilesIn(cache.path()).empty());
}

// --- the address and the settings ---------------------------------------------------------

TEST(ArchiveAddress, TheDayTakesThePlaceOfDDMMAAAA) {
  const QDate day(2026, 12, 18);
  EXPECT_EQ(archiveFileName(day), QStringLiteral("COTAHIST_D18122026.ZIP"));
  EXPECT_EQ(
      archiveUrl(QString::fromLatin1(kDefaultArchiveAddress), day).toString(),
      QStringLiteral("https://bvmf.bmfbovespa.com.br/InstDados/SerHist/") + archiveFileName(day));
  EXPECT_EQ(archiveUrl(QStringLiteral("http://mirror:8080/DDMMAAAA/COTAHIST_DDDMMAAAA.ZIP"), day)
                .toString(),
            QStringLiteral("http://mirror:8080/18122026/COTAHIST_D18122026.ZIP"));
  EXPECT_EQ(shownUrl(QUrl(QStringLiteral("https://me:secret@mirror/a.zip"))),
            QStringLiteral("https://me@mirror/a.zip"));
}

struct SettingsCase {
  const char* name;
  std::string bolsa;  // the [bolsa] group's lines
  std::string says;   // in the refusal
};

TEST(ArchiveSettings, TheBolsaGroupIsReadAndItsMistakesRefused) {
  testing::TempDir dir;
  {
    const std::string file = dir.write("none.ini", "[servidor]\nhost=h\n");
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    const FetchSettings s = fetchSettingsFrom(settings);
    EXPECT_EQ(s.address, QString::fromLatin1(kDefaultArchiveAddress));
    EXPECT_EQ(s.timeout, 60s);
    EXPECT_EQ(s.attempts, 4);
    EXPECT_EQ(s.pause, 2s);
  }
  {
    const std::string file =
        dir.write("all.ini",
                  "[bolsa]\nendereco=http://127.0.0.1:8000/COTAHIST_DDDMMAAAA.ZIP\ntimeout=1.5\n"
                  "tentativas=2\nintervalo=0.05\n");
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    const FetchSettings s = fetchSettingsFrom(settings);
    EXPECT_EQ(s.address, QStringLiteral("http://127.0.0.1:8000/COTAHIST_DDDMMAAAA.ZIP"));
    EXPECT_EQ(s.timeout, 1500ms);
    EXPECT_EQ(s.attempts, 2);
    EXPECT_EQ(s.pause, 50ms);
  }
  const std::vector<SettingsCase> cases = {
      {"AnotherScheme", "endereco=file:///srv/COTAHIST_DDDMMAAAA.ZIP", "https://"},
      {"NoDay", "endereco=https://mirror/COTAHIST.ZIP", "DDMMAAAA"},
      {"NoHost", "endereco=http:///COTAHIST_DDDMMAAAA.ZIP", "host"},
      {"TimeoutZero", "timeout=0", "timeout=\"0\""},
      {"TimeoutText", "timeout=soon", "timeout"},
      {"NoAttempt", "tentativas=0", "1 a 20"},
      {"NegativePause", "intervalo=-1", "0 a 600"},
  };
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.write(std::string(c.name) + ".ini", "[bolsa]\n" + c.bolsa + "\n");
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    try {
      fetchSettingsFrom(settings);
      ADD_FAILURE() << "not refused";
    } catch (const EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace imq::import
