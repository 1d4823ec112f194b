// imq-import as a user runs it: the built program against a real imq-server on SQLite and on
// PostgreSQL (IMQ_PG_URL), and what the store holds afterwards, compared with an independent
// computation of the file.
#include <gtest/gtest.h>
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "apps/import/tests/importtoolprocess.h"
#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "apps/server/testing/threadlimit.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/rdmcontract.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"
#include "tests/e2e/reference.h"
#include "tests/e2e/testing/storecheck.h"

namespace fs = std::filesystem;
using imq::e2e::ReferenceKey;
using imq::e2e::ReferenceRow;
using imq::testing::TestStore;
using imq::testing::ZipMethod;

namespace {

using imq::testing::ToolRun;

// A generated quotes file, made once for the build and kept beside the binaries (the tests run
// one process each). start: its first trading day, YYYY-MM-DD (empty: the generator's).
std::string GeneratedFile(int days, int perDay, int seed, const std::string& start = {}) {
  const fs::path dir = fs::path(IMQ_BIN_DIR).parent_path() / "testdata";
  fs::create_directories(dir);
  const fs::path file = dir / ("gen-" + std::to_string(days) + "x" + std::to_string(perDay) + "-" +
                               std::to_string(seed) + (start.empty() ? "" : "-" + start) + ".txt");
  if (!fs::exists(file)) {
    const fs::path part = file.string() + "." + std::to_string(::getpid());
    const std::string cmd =
        std::string("python3 '") + IMQ_GENERATOR + "' --days " + std::to_string(days) +
        " --per-day " + std::to_string(perDay) + " --seed " + std::to_string(seed) +
        (start.empty() ? "" : " --start " + start) + " -o '" + part.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the generator failed: " + cmd);
    fs::rename(part, file);
  }
  return file.string();
}

// The file's first lines, each with its line end.
std::string FirstLines(const std::string& path, std::int64_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string all, line;
  for (std::int64_t i = 0; i < count && std::getline(in, line); ++i) all += line + "\n";
  return all;
}

class ImportTool : public ::testing::TestWithParam<TestStore::Kind> {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(GetParam());
    if (store.spec.empty()) GTEST_SKIP() << "IMQ_PG_URL not set";
    server = std::make_unique<imq::testing::ServerProcess>(store.arguments());
    address = "127.0.0.1:" + std::to_string(server->port());
  }
  void TearDown() override {
    if (store.spec.empty()) return;
    server.reset();
    imq::testing::dropTestStore(store);
  }

  // imq-import with a home of its own, so no settings file of the machine's user counts, and in
  // the module's own language whatever the machine's locale is; through the program and
  // arguments of prefix when given (another user, a limit).
  std::unique_ptr<QProcess> start(const std::vector<std::string>& args,
                                  const std::vector<std::string>& prefix = {}) {
    return imq::testing::StartImportTool(dir.path(), args, prefix);
  }
  static ToolRun finish(QProcess& p) { return imq::testing::FinishImportTool(p); }
  ToolRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--server", address});
    auto p = start(args);
    return finish(*p);
  }

  imq::e2e::StoredRows storedRows() { return imq::e2e::storedRows(store); }
  void expectStoreHolds(const std::map<ReferenceKey, ReferenceRow>& expected) {
    imq::e2e::expectStoreHolds(store, expected);
  }
  void expectStoreHolds(const std::string& path) {
    expectStoreHolds(imq::e2e::referenceImport(path));
  }

  // Starts an import of a file of many batches (dated after anything stored before) and stops
  // it with signal once the store holds its first batch; returns what the program said.
  ToolRun stoppedImport(const std::string& path, int signal) {
    // A count, not the rows themselves: reading every row between two looks let a quick run end
    // before the signal was sent.
    auto session = imq::store::openQuoteStore(store.spec, store.table);
    const long long before = session->rowCount();
    auto p = start({"--server", address, path});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (session->rowCount() == before && p->state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(static_cast<pid_t>(p->processId()), signal);
    return finish(*p);
  }

  TestStore store;
  std::unique_ptr<imq::testing::ServerProcess> server;
  std::string address;
  imq::testing::TempDir dir;
};

// The 300000 lines of this one take long enough to import that a signal lands mid-run.
std::string LongFile() {
  return GeneratedFile(10, 30000, 3);
}

std::int64_t LinesRead(const std::string& summary) {
  const std::string label = "linhas lidas:";
  const auto at = summary.find(label);
  return at == std::string::npos ? -1 : std::stoll(summary.substr(at + label.size()));
}

TEST_P(ImportTool, TheSampleFileIsImportedAsTheScreenImportsIt) {
  const ToolRun r = run({IMQ_SAMPLE_FILE});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(IMQ_SAMPLE_FILE), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Importa\xC3\xA7\xC3\xA3o conclu\xC3\xAD"
                       "da."),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("12/02/2003 a 12/02/2003"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("registros importados:  479\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("registros agrupados:   72\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("dura\xC3\xA7\xC3\xA3o:"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "a progress line without a terminal";
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

// On a terminal (here the pseudo-terminal of util-linux's script) the progress line is drawn in
// place and cleared before the summary.
// Under a process limit (ulimit -u) that lets one thread start beside the main one, as a user
// of its own: the check pass uses the thread it could start, and the import goes through; with
// none beside the main one, so does a ZIP's.
TEST_P(ImportTool, WithOneThreadBesideTheMainOneTheChecksAndTheImportGoThrough) {
  const imq::testing::ThreadLimit limit;
  if (!limit.unavailable().empty()) GTEST_SKIP() << limit.unavailable();
  // Several chunks for the check pass's threads.
  const std::string path = GeneratedFile(6, 2000, 11);
  limit.give(dir.path().string());
  std::vector<std::string> prefix = limit.asUser();
  prefix.insert(prefix.end(), {"/usr/bin/prlimit", "--nproc=2", "--"});
  const ToolRun check = finish(*start({"--check", path}, prefix));
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("linhas de cota\xC3\xA7\xC3\xA3o:"), std::string::npos) << check.out;
  const ToolRun import = finish(*start({"--server", address, path}, prefix));
  ASSERT_EQ(import.exitCode, 0) << import.err;
  expectStoreHolds(path);
  // With no thread beside the main one, a ZIP too: its member is inflated on the main thread.
  const std::string zip = imq::testing::WriteZip(
      dir, "COTAHIST_A2021.ZIP", {{"COTAHIST_A2021.TXT", imq::testing::ReadBytes(path)}});
  limit.give(zip);
  prefix[prefix.size() - 2] = "--nproc=1";
  const ToolRun alone = finish(*start({"--server", address, zip}, prefix));
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  expectStoreHolds(path);
}

TEST_P(ImportTool, OnATerminalAProgressLineComesBeforeTheSummary) {
  if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "no script(1)";
  const std::string command =
      std::string(IMQ_BIN_DIR "/imq-import --server ") + address + " " + GeneratedFile(3, 1500, 7);
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
    env.remove(QString::fromLatin1(name));
  env.insert("LANG", "C.UTF-8");
  p->setProcessEnvironment(env);
  p->start(QStringLiteral("script"), {"-qec", QString::fromStdString(command), "/dev/null"});
  const ToolRun r = finish(*p);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const auto progress = r.out.find("\r");
  const auto summary = r.out.find("registros importados:");
  ASSERT_NE(progress, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" linhas ("), std::string::npos) << r.out;
  EXPECT_LT(progress, summary) << r.out;
}

TEST_P(ImportTool, AFileOfSeveralBatchesLeavesTheSameStoreAsTextAndAsZip) {
  const std::string text = GeneratedFile(3, 1500, 7);
  const ToolRun asText = run({text});
  ASSERT_EQ(asText.exitCode, 0) << asText.err;
  expectStoreHolds(text);

  const std::string zip = imq::testing::WriteZip(
      dir, "COTAHIST_A2021.ZIP", {{"COTAHIST_A2021.TXT", imq::testing::ReadBytes(text)}});
  const ToolRun asZip = run({zip});
  ASSERT_EQ(asZip.exitCode, 0) << asZip.err;
  EXPECT_NE(asZip.out.find(zip), std::string::npos) << asZip.out;
  expectStoreHolds(text);
}

TEST_P(ImportTool, FilesAreImportedInTheOrderGiven) {
  const std::string generated = GeneratedFile(3, 1500, 7);  // dated 2021, after the sample
  ASSERT_EQ(run({IMQ_SAMPLE_FILE, generated}).exitCode, 0);
  auto both = imq::e2e::referenceImport(IMQ_SAMPLE_FILE);
  both.merge(imq::e2e::referenceImport(generated));
  expectStoreHolds(both);

  // The other way round, the sample's clearing from 12/02/2003 on would take the 2021 rows
  // away: the sample is refused, and the store keeps both.
  const ToolRun r = run({generated, IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 5) << r.err;
  EXPECT_NE(r.err.find("depois do fim deste arquivo (12/02/2003)"), std::string::npos) << r.err;
  expectStoreHolds(both);
}

// The day's file on a store that ends the day before asks nothing; a file before what the
// store holds is refused with the store untouched, unless --replace-later is given.
TEST_P(ImportTool, LaterQuotesStayUnlessReplaceLaterIsGiven) {
  const std::string monday = GeneratedFile(1, 300, 5, "2021-01-04");
  const std::string tuesday = GeneratedFile(1, 300, 6, "2021-01-05");
  ASSERT_EQ(run({monday}).exitCode, 0);
  const ToolRun daily = run({tuesday});
  ASSERT_EQ(daily.exitCode, 0) << daily.err;
  EXPECT_EQ(daily.err, "");
  auto both = imq::e2e::referenceImport(monday);
  both.merge(imq::e2e::referenceImport(tuesday));
  expectStoreHolds(both);

  for (const auto& [language, says] :
       {std::pair{"pt_BR",
                  "O servidor guarda cota\xC3\xA7\xC3\xB5"
                  "es at\xC3\xA9 05/01/2021, depois do fim deste arquivo (04/01/2021)"},
        std::pair{"en",
                  "The server holds quotes up to 05/01/2021, after the end of this file "
                  "(04/01/2021)"}}) {
    SCOPED_TRACE(language);
    const ToolRun refused = run({"--lang", language, monday, tuesday});
    EXPECT_EQ(refused.exitCode, 5) << refused.err;
    EXPECT_NE(refused.err.find(says), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--replace-later"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(": " + tuesday + "\n"), std::string::npos) << "not imported";
    EXPECT_EQ(refused.out, "");
    expectStoreHolds(both);
  }

  const ToolRun replaced = run({"--replace-later", monday});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  expectStoreHolds(monday);
}

struct RefusedCase {
  const char* name;
  // The file to import (written into dir), and the texts its error names besides the path.
  std::function<std::string(const imq::testing::TempDir&)> make;
  std::vector<std::string> texts;
};

std::string SampleWithBadPrice(const imq::testing::TempDir& d) {
  std::string all = imq::testing::ReadBytes(IMQ_SAMPLE_FILE);
  std::size_t at = 0;
  for (int line = 1; line < 4; ++line) at = all.find('\n', at) + 1;  // file line 4
  all.replace(at + 95, 13, "00000001X2500");
  return d.write("bad-price.txt", all);
}

std::string DamagedZip(const imq::testing::TempDir& d) {
  const std::string zip = imq::testing::WriteZip(
      d, "COTAHIST_D12022003.ZIP",
      {{"COTAHIST_D12022003.TXT", imq::testing::ReadBytes(IMQ_SAMPLE_FILE)}}, ZipMethod::Stored);
  imq::testing::FlipAByteOfTheFirstMember(zip, 40000);  // late in the member: found at its end
  return zip;
}

std::string ZipOfTwoFiles(const imq::testing::TempDir& d) {
  return imq::testing::WriteZip(d, "two.zip", {{"A.TXT", "00a\r\n"}, {"B.TXT", "00b\r\n"}});
}

std::string WithoutTrailer(const imq::testing::TempDir& d) {
  const std::string all = imq::testing::ReadBytes(IMQ_SAMPLE_FILE);
  return d.write("no-trailer.txt", all.substr(0, all.rfind("99COTAHIST")));
}

// What the checks refuse never reaches the clearing: the rows of an earlier import of the same
// period stay.
TEST_P(ImportTool, RefusedFilesExitWithOneAndNeverClear) {
  ASSERT_EQ(run({IMQ_SAMPLE_FILE}).exitCode, 0);
  const std::vector<RefusedCase> cases = {
      {"BadLine", SampleWithBadPrice, {"4", "00000001X2500"}},
      {"DamagedArchive", DamagedZip, {"danificado", "CRC"}},
      {"ArchiveOfTwoFiles", ZipOfTwoFiles, {"2 arquivos"}},
      {"NoTrailer", WithoutTrailer, {"trailer", "--accept-no-trailer"}},
      {"MissingFile",
       [](const imq::testing::TempDir& d) { return (d.path() / "missing.txt").string(); },
       {"Caminho do arquivo inv\xC3\xA1lido"}},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.make(dir);
    const ToolRun r = run({path});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    for (const std::string& text : c.texts) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    EXPECT_EQ(storedRows().size(), 479u);
  }
}

TEST_P(ImportTool, QuietItSaysNothingButItsErrors) {
  const ToolRun imported = run({"--quiet", IMQ_SAMPLE_FILE});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(imported.out, "");
  EXPECT_EQ(imported.err, "");
  expectStoreHolds(IMQ_SAMPLE_FILE);
  const std::string missing = (dir.path() / "missing.txt").string();
  const ToolRun refused = run({"-q", missing});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find(missing), std::string::npos) << refused.err;
}

TEST_P(ImportTool, AFileWithoutTrailerIsImportedWhenAccepted) {
  const ToolRun r = run({"--accept-no-trailer", WithoutTrailer(dir)});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

TEST_P(ImportTool, ARefusedFileStopsTheFilesAfterIt) {
  const std::string missing = (dir.path() / "missing.txt").string();
  const ToolRun r = run({missing, IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(std::string("n\xC3\xA3o importados: ") + IMQ_SAMPLE_FILE), std::string::npos)
      << r.err;
  EXPECT_TRUE(storedRows().empty());
}

TEST_P(ImportTool, TheServerComesFromTheUsersSettingsFile) {
  fs::create_directories(dir.path() / ".config" / "imq");
  dir.write(".config/imq/imq-host.ini",
            "[servidor]\nhost=127.0.0.1\nporta=" + std::to_string(server->port()) + "\n");
  auto p = start({IMQ_SAMPLE_FILE});
  const ToolRun r = finish(*p);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(storedRows().size(), 479u);
}

// A server that asks for an access token gets the one the settings file names.
TEST_P(ImportTool, TheAccessTokenComesFromTheSettingsFile) {
  const std::string token = dir.write("token", "s3cr3t-token\n");
  fs::permissions(token, fs::perms::owner_read | fs::perms::owner_write);
  auto args = store.arguments();
  args.insert(args.end(), {"--token-file", token});
  server.reset();  // one server at a time serves a SQLite store
  server = std::make_unique<imq::testing::ServerProcess>(args);
  address = "127.0.0.1:" + std::to_string(server->port());

  const ToolRun refused = run({IMQ_SAMPLE_FILE});
  EXPECT_EQ(refused.exitCode, 3) << refused.err;
  const std::string settings = dir.write("client.ini", "[servidor]\ntokenFile=" + token + "\n");
  const ToolRun accepted = run({"--settings", settings, IMQ_SAMPLE_FILE});
  ASSERT_EQ(accepted.exitCode, 0) << accepted.err;
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

// Another client's import of OUTRO.TXT that has cleared (from 2030 on, deleting nothing) and
// holds the store until end() or the connection closes.
class OtherImport {
 public:
  explicit OtherImport(int port) {
    connection_.SetHost("127.0.0.1");
    connection_.SetPort(port);
    connection_.SetServerName(imq::protocol::kServerObjectName);
    connection_.SetConnected(true);
    call("SetHistorico", {"started", "OUTRO.TXT", ""});
    call("SetDelDtSup", {"01", "2030", "01"});
  }
  void end() { call("SetHistorico", {"completed", "OUTRO.TXT", ""}); }

 private:
  void call(const char* method, std::vector<imq::OleVariant> args) {
    imq::CheckResultServ(connection_.AppServer().Call(method, args), true, 0);
  }
  imq::net::TNetConnection connection_;
};

// A clearing refused because another import holds the store says so in the run's language,
// naming that import, and the store is untouched.
TEST_P(ImportTool, AStoreBusyWithAnotherImportIsRefusedInTheRunsLanguage) {
  OtherImport other(server->port());
  const auto before = storedRows();
  for (const auto& [language, says] :
       {std::pair{"pt_BR",
                  "Outra importa\xC3\xA7\xC3\xA3o est\xC3\xA1 em andamento neste servidor desde "},
        std::pair{"en", "Another import is running on this server since "}}) {
    SCOPED_TRACE(language);
    const ToolRun r = run({"--lang", language, IMQ_SAMPLE_FILE});
    EXPECT_EQ(r.exitCode, 4) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("OUTRO.TXT"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--wait"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("SetDelDtSup"), std::string::npos) << r.err;
  }
  EXPECT_EQ(storedRows(), before);
}

// With --wait the import queues behind the other one: it runs once that one ends, and gives up
// with the store untouched when the time runs out first.
TEST_P(ImportTool, WaitQueuesBehindAnotherImport) {
  OtherImport other(server->port());
  const auto before = storedRows();
  const auto started = std::chrono::steady_clock::now();
  const ToolRun gaveUp = run({"--wait", "1", IMQ_SAMPLE_FILE});
  EXPECT_EQ(gaveUp.exitCode, 4) << gaveUp.err;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_NE(gaveUp.err.find("Esperando a importa\xC3\xA7\xC3\xA3o de OUTRO.TXT"), std::string::npos)
      << gaveUp.err;
  EXPECT_NE(gaveUp.err.find("A espera de 1 s acabou."), std::string::npos) << gaveUp.err;
  EXPECT_EQ(storedRows(), before);

  auto waiting = start({"--server", address, "--wait", "120", IMQ_SAMPLE_FILE});
  waiting->setReadChannel(QProcess::StandardError);
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (said.find("Esperando") == std::string::npos && waiting->state() == QProcess::Running &&
         std::chrono::steady_clock::now() < deadline)
    if (waiting->waitForReadyRead(100)) said += waiting->readAllStandardError().toStdString();
  ASSERT_NE(said.find("Esperando"), std::string::npos) << said;
  EXPECT_EQ(storedRows(), before);
  other.end();
  const ToolRun r = finish(*waiting);
  ASSERT_EQ(r.exitCode, 0) << said << r.err;
  expectStoreHolds(IMQ_SAMPLE_FILE);
}

TEST_P(ImportTool, AServerThatIsGoneExitsWithThree) {
  server->kill();
  const ToolRun r = run({IMQ_SAMPLE_FILE});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.err.find(address), std::string::npos) << r.err;
}

TEST_P(ImportTool, SigintMidRunSendsTheLinesInHandAndExitsWith130) {
  const std::string path = LongFile();
  const ToolRun r = stoppedImport(path, SIGINT);
  ASSERT_EQ(r.exitCode, 130) << r.out << r.err;
  EXPECT_NE(r.out.find("Importa\xC3\xA7\xC3\xA3o finalizada pelo usu\xC3\xA1rio."),
            std::string::npos)
      << r.out;
  const std::int64_t read = LinesRead(r.out);
  ASSERT_GT(read, 1000) << r.out;  // past the first batch
  ASSERT_LT(read, 300000) << r.out;
  // Every line read is stored, as an import of just those lines would store them.
  expectStoreHolds(dir.write("first-lines.txt", FirstLines(path, read)));
}

// True once the process catches signal (its handler is installed).
bool Catches(qint64 pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// A signal while the file is still being checked ends the command before the clearing.
TEST_P(ImportTool, ASignalDuringTheChecksLeavesTheStoreUntouched) {
  const std::string stored = GeneratedFile(3, 1500, 7);  // from 04/01/2021, as the long file
  ASSERT_EQ(run({stored}).exitCode, 0);
  auto p = start({"--server", address, LongFile()});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Catches(p->processId(), SIGINT) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  ::kill(static_cast<pid_t>(p->processId()), SIGINT);  // its check pass has only begun
  const ToolRun r = finish(*p);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find("nada foi alterado"), std::string::npos) << r.err;
  expectStoreHolds(stored);
}

TEST_P(ImportTool, TheHistoryListsACompletedAndAStoppedImportNewestFirst) {
  ASSERT_EQ(run({IMQ_SAMPLE_FILE}).exitCode, 0);
  ASSERT_EQ(stoppedImport(LongFile(), SIGTERM).exitCode, 130);
  const ToolRun r = run({"--history"});
  if (r.exitCode == 3 && r.err.find("GetHistorico") != std::string::npos)
    GTEST_SKIP() << "this imq-server keeps no import history: " << r.err;
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto stopped = r.out.find(fs::path(LongFile()).filename().string());
  const auto completed = r.out.find(fs::path(IMQ_SAMPLE_FILE).filename().string());
  ASSERT_NE(stopped, std::string::npos) << r.out;
  ASSERT_NE(completed, std::string::npos) << r.out;
  EXPECT_LT(stopped, completed) << r.out;  // newest first
  EXPECT_NE(r.out.find("interrompida pelo usu\xC3\xA1rio"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a partir de 12/02/2003"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("479 inseridos"), std::string::npos) << r.out;
  // A stop after the clearing leaves the period with part of the file; the completed one is whole.
  EXPECT_EQ(r.out.find("! "), 0u) << r.out;
  EXPECT_EQ(r.out.find("! ", 1), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("per\xC3\xADodo incompleto desde 04/01/2021"), std::string::npos) << r.out;

  // The same for a script: a JSON document, newest first.
  const ToolRun json = run({"--history", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(json.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << json.out;
  EXPECT_EQ(document.object().value("version").toInt(), 1);
  EXPECT_EQ(document.object().value("exitStatus").toInt(), 0);
  const QJsonArray imports = document.object().value("imports").toArray();
  ASSERT_EQ(imports.size(), 2) << json.out;
  EXPECT_EQ(imports[0].toObject().value("outcome").toString(), QStringLiteral("stopped"));
  EXPECT_EQ(imports[0].toObject().value("clearedFrom").toString(), QStringLiteral("2021-01-04"));
  EXPECT_EQ(imports[0].toObject().value("incompleteFrom").toString(), QStringLiteral("2021-01-04"));
  const QJsonObject sample = imports[1].toObject();
  EXPECT_EQ(sample.value("outcome").toString(), QStringLiteral("completed"));
  EXPECT_EQ(sample.value("fileName").toString(),
            QString::fromStdString(fs::path(IMQ_SAMPLE_FILE).filename().string()));
  EXPECT_EQ(sample.value("clearedFrom").toString(), QStringLiteral("2003-02-12"));
  EXPECT_EQ(sample.value("inserted").toInteger(), 479);
  EXPECT_TRUE(sample.value("incompleteFrom").isNull());
  EXPECT_TRUE(sample.value("started").toString().endsWith(QLatin1Char('Z')));
}

INSTANTIATE_TEST_SUITE_P(Stores, ImportTool,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
