// imq-import --catch-up as a nightly job runs it: the built program against a real imq-server
// and a local HTTP server standing in for the exchange (archive_server.py on loopback), with a
// home of its own (settings file, cache folder). No outside network.
#include <gtest/gtest.h>

#include <signal.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "apps/import/tests/archiveserver.h"
#include "apps/import/tests/importtoolprocess.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/testing/serverprocess.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/rdmcontract.h"
#include "quotes/tests/quotestestsupport.h"
#include "quotes/tests/ziptestsupport.h"
#include "serverlink/remoterdm.h"
#include "tests/e2e/reference.h"
#include "tests/e2e/testing/storecheck.h"

namespace fs = std::filesystem;
using imq::OleVariant;
using imq::testing::TestStore;

namespace {

using imq::testing::ToolRun;

// A day's generated quotes file (dated yyyy-mm-dd), made once for the build.
std::string DayFile(const std::string& isoDay, int seed) {
  const fs::path dir = fs::path(IMQ_BIN_DIR).parent_path() / "testdata";
  fs::create_directories(dir);
  const fs::path file = dir / ("day-" + isoDay + "-" + std::to_string(seed) + ".txt");
  if (!fs::exists(file)) {
    const fs::path part = file.string() + "." + std::to_string(::getpid());
    const std::string cmd = std::string("python3 '") + IMQ_GENERATOR +
                            "' --days 1 --per-day 400 --seed " + std::to_string(seed) +
                            " --start " + isoDay + " -o '" + part.string() + "'";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the generator failed: " + cmd);
    fs::rename(part, file);
  }
  return file.string();
}

// The week of 04/01/2021 (Monday) to 08/01/2021: the exchange's name and the day's text file.
struct Day {
  std::string ddmmyyyy, iso;
  int seed;
  std::string archive() const { return "COTAHIST_D" + ddmmyyyy + ".ZIP"; }
  std::string text() const { return DayFile(iso, seed); }
};
const Day kDay1{"04012021", "2021-01-04", 11}, kDay2{"05012021", "2021-01-05", 12},
    kDay3{"06012021", "2021-01-06", 13}, kDay4{"07012021", "2021-01-07", 14},
    kDay5{"08012021", "2021-01-08", 15};

class CatchUp : public ::testing::Test {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(TestStore::Kind::SQLite);
    server = std::make_unique<imq::testing::ServerProcess>(store.arguments());
    address = "127.0.0.1:" + std::to_string(server->port());
    settings =
        home.write("client.ini", "[bolsa]\nendereco=" + exchange.url("COTAHIST_DDDMMAAAA.ZIP") +
                                     "\ntimeout=2\ntentativas=2\nintervalo=0.05\n");
  }
  void TearDown() override {
    server.reset();
    imq::testing::dropTestStore(store);
  }

  // imq-import with a home of its own, in the programs' own language.
  std::unique_ptr<QProcess> start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--server", address, "--settings", settings});
    return imq::testing::StartImportTool(home.path(), args);
  }
  static ToolRun finish(QProcess& p) { return imq::testing::FinishImportTool(p); }
  ToolRun run(std::vector<std::string> args) { return finish(*start(std::move(args))); }
  ToolRun catchUp(const Day& until, std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"--catch-up", "--until", until.ddmmyyyy});
    return run(more);
  }

  // The day's archive as the exchange serves it: a ZIP of the one text file.
  void serve(const Day& day) {
    imq::testing::WriteZip(
        served, day.archive(),
        {{"COTAHIST_D" + day.ddmmyyyy + ".TXT", imq::testing::ReadBytes(day.text())}});
  }
  fs::path cache() const { return home.path() / ".cache" / "imq" / "cotahist"; }
  bool cached(const Day& day) const { return fs::exists(cache() / day.archive()); }
  // The cache folder's names (no temporary file may be left there).
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    if (fs::exists(cache()))
      for (const auto& e : fs::directory_iterator(cache()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::map<imq::e2e::ReferenceKey, imq::e2e::ReferenceRow> reference(
      std::initializer_list<Day> days) {
    std::map<imq::e2e::ReferenceKey, imq::e2e::ReferenceRow> all;
    for (const Day& d : days) all.merge(imq::e2e::referenceImport(d.text()));
    return all;
  }

  std::unique_ptr<imq::net::TNetConnection> connection() {
    auto net = std::make_unique<imq::net::TNetConnection>();
    net->SetHost("127.0.0.1");
    net->SetPort(server->port());
    net->SetServerName(imq::protocol::kServerObjectName);
    net->SetConnected(true);
    return net;
  }
  // The history as imq-import --history --json gives it, newest first.
  QJsonArray history() {
    const ToolRun r = run({"--history", "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
        .object()
        .value("imports")
        .toArray();
  }
  // An import of fileName as a client makes it, cut off after its clearing from `from` and one
  // batch of rows: its connection closes, and the server ends it as cut off, its period
  // incomplete from `from`.
  void cutOffImport(const std::string& fileName, const Day& from,
                    const std::map<imq::e2e::ReferenceKey, imq::e2e::ReferenceRow>& rows) {
    {
      auto net = connection();
      imq::serverlink::RemoteRdmImpBovespa client(*net);
      imq::CheckResultServ(client.SetHistorico("started", fileName, ""), true, 0);
      OleVariant month(from.ddmmyyyy.substr(2, 2)), year(from.ddmmyyyy.substr(4)),
          day(from.ddmmyyyy.substr(0, 2));
      imq::CheckResultServ(
          client.SetDelDtSup(month, year, day, {"2021", "12", "31", false, std::nullopt}), true, 0);
      std::vector<imq::dataset::PacketRow> batch;
      for (const auto& [key, r] : rows)
        batch.push_back({imq::cp1252ToUtf8(r.ticker), imq::cp1252ToUtf8(r.name), r.year, r.month,
                         r.day, r.bim, r.sem, r.tri, r.mean(), r.last});
      imq::CheckResultServ(
          client.SetDadosEtl(OleVariant::packet(imq::testing::insertPacketOf(batch))), true, 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (history().at(0).toObject().value("outcome") == QStringLiteral("running") &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(history().at(0).toObject().value("outcome").toString(), QStringLiteral("cutoff"));
  }

  TestStore store;
  std::unique_ptr<imq::testing::ServerProcess> server;
  std::string address;
  imq::testing::TempDir home, served;
  imq::testing::ArchiveServer exchange{IMQ_ARCHIVE_SERVER, served.path().string()};
  std::string settings;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A week with a holiday and a day whose archive is not yet published (a page instead): the
// catch-up stops at the page, and the next one, once the archive is there, brings the rest.
TEST_F(CatchUp, StopsAtAPageInsteadOfTheArchiveAndTheNextRunBringsTheRest) {
  ASSERT_EQ(run({kDay1.text()}).exitCode, 0);
  serve(kDay2);  // day 3: nothing (404)
  served.write(kDay4.archive(), "<!DOCTYPE html><html><body>Em breve</body></html>");
  served.write("rules.json", "{\"" + kDay4.archive() + "\": {\"type\": \"text/html\"}}");
  serve(kDay5);

  const ToolRun first = catchUp(kDay5);
  EXPECT_EQ(first.exitCode, 1) << first.out << first.err;
  EXPECT_TRUE(Has(first.out,
                  "o servidor guarda cota\xC3\xA7\xC3\xB5"
                  "es at\xC3\xA9 04/01/2021"))
      << first.out;
  EXPECT_TRUE(Has(first.out, "05/01/2021: baixado de")) << first.out;
  EXPECT_TRUE(Has(first.out,
                  "Importa\xC3\xA7\xC3\xA3o conclu\xC3\xAD"
                  "da."))
      << first.out;
  EXPECT_TRUE(Has(first.out, "06/01/2021: n\xC3\xA3o \xC3\xA9 dia de preg\xC3\xA3o")) << first.out;
  EXPECT_TRUE(Has(first.err, "07/01/2021: " + exchange.url(kDay4.archive()) +
                                 ": recusado: a resposta n\xC3\xA3o \xC3\xA9 um arquivo ZIP "
                                 "(text/html"))
      << first.err;
  EXPECT_TRUE(Has(first.err, "n\xC3\xA3o importados: 08/01/2021\n")) << first.err;
  EXPECT_EQ(exchange.requestsOf(kDay3.archive()), 1);
  EXPECT_EQ(exchange.requestsOf(kDay5.archive()), 0);  // nothing after the refused day
  EXPECT_EQ(cacheFiles(), std::vector<std::string>{kDay2.archive()});
  imq::e2e::expectStoreHolds(store, reference({kDay1, kDay2}));

  serve(kDay4);
  served.write("rules.json", "{}");
  const ToolRun second = catchUp(kDay5);
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(exchange.requestsOf(kDay2.archive()), 1);
  EXPECT_EQ(cacheFiles(),
            (std::vector<std::string>{kDay2.archive(), kDay4.archive(), kDay5.archive()}));
  imq::e2e::expectStoreHolds(store, reference({kDay1, kDay2, kDay4, kDay5}));
  const imq::e2e::StoredRows caughtUp = imq::e2e::storedRows(store);

  const ToolRun nothing = catchUp(kDay5);
  ASSERT_EQ(nothing.exitCode, 0) << nothing.err;
  EXPECT_TRUE(Has(nothing.out, "nada a buscar")) << nothing.out;

  // The store is what importing the four files in order leaves.
  ASSERT_EQ(
      run({"--replace-later", kDay1.text(), kDay2.text(), kDay4.text(), kDay5.text()}).exitCode, 0);
  EXPECT_EQ(imq::e2e::storedRows(store), caughtUp);

  // Back to day 1 alone, a catch-up takes the days it has from the cache: only the holiday is
  // asked for again.
  ASSERT_EQ(run({"--replace-later", kDay1.text()}).exitCode, 0);
  const ToolRun again = catchUp(kDay5);
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_TRUE(Has(again.out, "05/01/2021: j\xC3\xA1 baixado antes")) << again.out;
  EXPECT_EQ(exchange.requestsOf(kDay2.archive()), 1);
  EXPECT_EQ(exchange.requestsOf(kDay4.archive()), 2);  // the page, then the archive
  EXPECT_EQ(exchange.requestsOf(kDay5.archive()), 1);
  EXPECT_EQ(exchange.requestsOf(kDay3.archive()), 3);
  EXPECT_EQ(imq::e2e::storedRows(store), caughtUp);
}

// --dry-run asks nothing of the exchange and changes nothing; --json says each day's outcome.
TEST_F(CatchUp, DryRunListsTheDaysAndJsonSaysWhatBecameOfEach) {
  ASSERT_EQ(run({kDay1.text()}).exitCode, 0);
  serve(kDay2);
  served.write(kDay4.archive(), "<html>Em breve</html>");
  serve(kDay5);

  const ToolRun plan = catchUp(kDay5, {"--dry-run"});
  ASSERT_EQ(plan.exitCode, 0) << plan.err;
  for (const Day& d : {kDay2, kDay3, kDay4, kDay5})
    EXPECT_TRUE(Has(plan.out,
                    d.ddmmyyyy.substr(0, 2) + "/01/2021: a buscar de " + exchange.url(d.archive())))
        << plan.out;
  EXPECT_TRUE(exchange.requests().empty());
  EXPECT_TRUE(cacheFiles().empty());
  imq::e2e::expectStoreHolds(store, reference({kDay1}));

  const ToolRun r = catchUp(kDay5, {"--json"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  QJsonParseError error{};
  const QJsonObject document =
      QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
  ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out;
  EXPECT_EQ(document.value("version").toInt(), 1);
  EXPECT_EQ(document.value("exitStatus").toInt(), 1);
  const QJsonObject c = document.value("catchUp").toObject();
  EXPECT_EQ(c.value("storedUntil").toString(), QStringLiteral("2021-01-04"));
  EXPECT_EQ(c.value("from").toString(), QStringLiteral("2021-01-05"));
  EXPECT_EQ(c.value("until").toString(), QStringLiteral("2021-01-08"));
  EXPECT_EQ(c.value("notImported").toArray(), QJsonArray{QStringLiteral("2021-01-08")});
  const QJsonArray days = c.value("days").toArray();
  ASSERT_EQ(days.size(), 3) << r.out;
  const QJsonObject imported = days[0].toObject();
  EXPECT_EQ(imported.value("date").toString(), QStringLiteral("2021-01-05"));
  EXPECT_EQ(imported.value("outcome").toString(), QStringLiteral("imported"));
  EXPECT_EQ(imported.value("fetch").toString(), QStringLiteral("fetched"));
  EXPECT_EQ(imported.value("file").toString().toStdString(), (cache() / kDay2.archive()).string());
  EXPECT_EQ(imported.value("import").toObject().value("inserted").toInt(),
            static_cast<int>(reference({kDay2}).size()));
  EXPECT_EQ(days[1].toObject().value("outcome").toString(), QStringLiteral("not-a-trading-day"));
  const QJsonObject refused = days[2].toObject();
  EXPECT_EQ(refused.value("outcome").toString(), QStringLiteral("refused"));
  EXPECT_TRUE(refused.value("file").isNull());
  EXPECT_EQ(refused.value("error").toObject().value("code").toString(),
            QStringLiteral("not-an-archive"));
  EXPECT_TRUE(Has(r.err, "recusado")) << "the error is said on stderr too";
  imq::e2e::expectStoreHolds(store, reference({kDay1, kDay2}));
}

struct FaultCase {
  const char* name;
  std::string rule;  // for day 2's archive
  int exitCode;
  std::string says;  // on stderr
};

// The faults of the way: a body cut off, a server too slow to answer, a 503 before the archive.
TEST_F(CatchUp, ACutBodyAndASilentServerAreRefusedAndA503IsTriedAgain) {
  ASSERT_EQ(run({kDay1.text()}).exitCode, 0);
  serve(kDay2);
  const std::vector<FaultCase> cases = {
      {"CutOff", R"({"cut": 1500})", 1, "a transfer\xC3\xAAncia parou no meio (1500 de "},
      {"Silent", R"({"delay": 10})", 1, "ficou 2 s sem responder"},
      {"ServiceUnavailableOnce", R"({"status": [503]})", 0, "503"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    served.write("rules.json", "{\"" + kDay2.archive() + "\": " + c.rule + "}");
    const ToolRun r = catchUp(kDay2);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_TRUE(Has(r.err, c.says)) << r.err;
    if (c.exitCode == 0) {
      EXPECT_TRUE(Has(r.err, "nova tentativa em 0,05 s (2 de 2)")) << r.err;
      EXPECT_EQ(cacheFiles(), std::vector<std::string>{kDay2.archive()});
      imq::e2e::expectStoreHolds(store, reference({kDay1, kDay2}));
    } else {
      EXPECT_TRUE(Has(r.err, "depois de 2 tentativas")) << r.err;
      EXPECT_TRUE(cacheFiles().empty());
      imq::e2e::expectStoreHolds(store, reference({kDay1}));
    }
  }
}

// SIGTERM while a day's archive is on its way ends the catch-up with nothing kept or imported.
TEST_F(CatchUp, AStopDuringAFetchKeepsNothing) {
  ASSERT_EQ(run({kDay1.text()}).exitCode, 0);
  serve(kDay2);
  served.write("rules.json", "{\"" + kDay2.archive() + "\": {\"delay\": 30}}");
  auto p = start({"--catch-up", "--until", kDay2.ddmmyyyy});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (exchange.requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
  const ToolRun r = finish(*p);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_TRUE(Has(r.err, "n\xC3\xA3o importados: 05/01/2021\n")) << r.err;
  EXPECT_TRUE(cacheFiles().empty());
  imq::e2e::expectStoreHolds(store, reference({kDay1}));
}

// The rows of a day's first lines: what a cut-off import of it left.
std::map<imq::e2e::ReferenceKey, imq::e2e::ReferenceRow> FirstRows(const Day& day) {
  return imq::e2e::referenceImport(day.text(), 200);
}

// The last night's import of day 2 was cut off after its clearing and one batch: the store ends
// on day 2, with part of it. The catch-up imports day 2 again, then day 3.
TEST_F(CatchUp, TheStoresLatestDayLeftIncompleteIsImportedAgainFirst) {
  ASSERT_EQ(run({kDay1.text()}).exitCode, 0);
  cutOffImport(kDay2.archive(), kDay2, FirstRows(kDay2));
  auto partial = reference({kDay1});
  partial.merge(FirstRows(kDay2));
  imq::e2e::expectStoreHolds(store, partial);
  serve(kDay3);

  const std::string told =
      "Atualiza\xC3\xA7\xC3\xA3o: o dia 05/01/2021 ficou incompleto (importa\xC3\xA7\xC3\xA3o "
      "de COTAHIST_D05012021.ZIP, interrompida (a conex\xC3\xA3o caiu)); ele \xC3\xA9 importado "
      "de novo.\n";
  const ToolRun plan = catchUp(kDay3, {"--dry-run"});
  ASSERT_EQ(plan.exitCode, 0) << plan.err;
  EXPECT_TRUE(Has(plan.out, "dias \xC3\xBAteis de 05/01/2021 a 06/01/2021 (2 dias)")) << plan.out;
  EXPECT_TRUE(Has(plan.out, told)) << plan.out;
  EXPECT_TRUE(Has(plan.out, "05/01/2021: a buscar de " + exchange.url(kDay2.archive())))
      << plan.out;
  EXPECT_TRUE(exchange.requests().empty());

  // Day 2 answered 404 is no holiday (the store holds part of it): the catch-up stops there.
  const ToolRun missing = catchUp(kDay3);
  EXPECT_EQ(missing.exitCode, 1) << missing.out << missing.err;
  EXPECT_TRUE(Has(missing.err, "05/01/2021: " + exchange.url(kDay2.archive()) +
                                   ": recusado: o endere\xC3\xA7o respondeu 404"))
      << missing.err;
  EXPECT_TRUE(Has(missing.err, "n\xC3\xA3o importados: 06/01/2021\n")) << missing.err;
  EXPECT_EQ(exchange.requestsOf(kDay3.archive()), 0);
  imq::e2e::expectStoreHolds(store, partial);

  serve(kDay2);
  const ToolRun r = catchUp(kDay3, {"--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const QJsonObject c = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
                            .object()
                            .value("catchUp")
                            .toObject();
  EXPECT_EQ(c.value("storedUntil").toString(), QStringLiteral("2021-01-05"));
  EXPECT_EQ(c.value("from").toString(), QStringLiteral("2021-01-05"));
  EXPECT_TRUE(c.value("incompletePeriod").isNull()) << r.out;
  const QJsonArray days = c.value("days").toArray();
  ASSERT_EQ(days.size(), 2) << r.out;
  EXPECT_EQ(days[0].toObject().value("date").toString(), QStringLiteral("2021-01-05"));
  EXPECT_TRUE(days[0].toObject().value("repair").toBool()) << r.out;
  EXPECT_EQ(days[0].toObject().value("outcome").toString(), QStringLiteral("imported"));
  EXPECT_FALSE(days[1].toObject().contains("repair")) << r.out;
  EXPECT_EQ(days[1].toObject().value("outcome").toString(), QStringLiteral("imported"));
  imq::e2e::expectStoreHolds(store, reference({kDay1, kDay2, kDay3}));
  for (const QJsonValue& row : history())
    EXPECT_TRUE(row.toObject().value("incompleteFrom").isNull()) << r.out;
  const imq::e2e::StoredRows caughtUp = imq::e2e::storedRows(store);

  // Whole again: the next catch-up has nothing to repair. The store is what importing the three
  // days in order leaves.
  const ToolRun next = catchUp(kDay3);
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_TRUE(Has(next.out, "nada a buscar")) << next.out;
  ASSERT_EQ(run({"--replace-later", kDay1.text(), kDay2.text(), kDay3.text()}).exitCode, 0);
  EXPECT_EQ(imq::e2e::storedRows(store), caughtUp);
}

// A yearly file cut off midway: its period is incomplete from before the store's latest day.
// Importing one of its days again would delete the later ones, so the catch-up goes on from the
// day after the latest and says, once, that importing that file again makes the period whole.
TEST_F(CatchUp, AnIncompletePeriodFromBeforeTheLatestDayIsToldAndNotRepaired) {
  auto partial = reference({kDay1});
  partial.merge(FirstRows(kDay2));
  cutOffImport("COTAHIST_A2021.ZIP", kDay1, partial);
  serve(kDay2);
  serve(kDay3);

  const ToolRun r = catchUp(kDay3, {"--json"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string told =
      "imq-import: a base tem um per\xC3\xADodo incompleto desde 04/01/2021 "
      "(importa\xC3\xA7\xC3\xA3o de COTAHIST_A2021.ZIP, interrompida (a conex\xC3\xA3o caiu)), "
      "que a atualiza\xC3\xA7\xC3\xA3o n\xC3\xA3o completa: importe esse arquivo novamente "
      "para complet\xC3\xA1-lo.\n";
  EXPECT_EQ(r.err, told);
  const QJsonObject c = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
                            .object()
                            .value("catchUp")
                            .toObject();
  EXPECT_EQ(c.value("incompletePeriod").toObject(),
            (QJsonObject{
                {"from", "2021-01-04"}, {"fileName", "COTAHIST_A2021.ZIP"}, {"outcome", "cutoff"}}))
      << r.out;
  const QJsonArray days = c.value("days").toArray();
  ASSERT_EQ(days.size(), 1) << r.out;
  EXPECT_EQ(days[0].toObject().value("date").toString(), QStringLiteral("2021-01-06"));
  EXPECT_EQ(days[0].toObject().value("outcome").toString(), QStringLiteral("imported"));
  EXPECT_EQ(exchange.requestsOf(kDay2.archive()), 0);
  partial.merge(reference({kDay3}));
  imq::e2e::expectStoreHolds(store, partial);

  // Every run says it, once, in its language, and still succeeds.
  const ToolRun text = catchUp(kDay3, {"--quiet", "--lang", "en"});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.err,
            "imq-import: the store has a period incomplete from 04/01/2021 (import of "
            "COTAHIST_A2021.ZIP, cut off (the connection dropped)), which the catch-up does not "
            "complete: import that file again to make it whole.\n");
}

}  // namespace
