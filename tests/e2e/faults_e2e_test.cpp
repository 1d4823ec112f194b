// Faults in the middle of an import through the real module in imq-host's window: the server
// killed while the run sends its batches leaves whole batches in the store, the user is told
// that the period holds only part of the file, and importing the file again restores it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "apps/server/store/quotestore.h"
#include "apps/server/testing/serverprocess.h"
#include "dataset/packetcodec.h"
#include "base/codepage.h"
#include "host/core/settings.h"
#include "host/widgets/buttonflat.h"
#include "quotes/tests/quotestestsupport.h"
#include "tests/e2e/reference.h"
#include "tests/e2e/testing/hostscreen.h"
#include "tests/e2e/testing/storecheck.h"

namespace fs = std::filesystem;
using imq::e2e::ReferenceKey;
using imq::testing::ServerProcess;
using imq::testing::TestStore;

namespace {

// The run sends the change log after every 1000th line of the file.
constexpr std::size_t kBatchLines = 1000;
constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

std::size_t lineCount(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

bool sameNumber(double a, double b) {
  return std::abs(a - b) <= 1e-12 * std::max(1.0, std::abs(b));
}

class ImportFaults : public ::testing::TestWithParam<TestStore::Kind>,
                     protected imq::e2e::HostScreen {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(GetParam());
    if (store.spec.empty()) GTEST_SKIP() << "IMQ_PG_URL not set";
    server = std::make_unique<ServerProcess>(store.arguments());
    port = server->port();
    imq::SetWebServer("127.0.0.1", port);
    ASSERT_TRUE(openScreen());
    scratch = std::make_unique<imq::testing::TempDir>();
    tmp = scratch->path();
  }
  void TearDown() override {
    if (store.spec.empty()) return;
    closeScreen();
    server.reset();
    imq::testing::dropTestStore(store);
    scratch.reset();
  }

  // A generated file of several batches (about 5500 lines).
  std::string generated() {
    const std::string path = (tmp / "generated.txt").string();
    const std::string cmd =
        std::string("python3 ") + IMQ_GENERATOR + " --days 4 --per-day 1375 --seed 11 -o " + path;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
  }

  // The server comes back where the screen's settings point.
  void restartServer() { server = imq::e2e::serverOnPort(store, port); }

  // How the store, opened directly, differs from the computation of the file's first
  // maxLines lines; empty when it holds exactly those rows.
  std::string differences(const std::string& path, std::size_t maxLines = kWholeFile) {
    const auto expected = imq::e2e::referenceImport(path, maxLines);
    auto session = imq::store::openQuoteStore(store.spec, store.table);
    auto packet = imq::dataset::parseDataPacket(session->dataPacketFrom("0000", "00", "00"));
    if (packet.rows.size() != expected.size())
      return "the store holds " + std::to_string(packet.rows.size()) + " rows, not " +
             std::to_string(expected.size());
    for (const auto& row : packet.rows) {
      auto s = [&](int i) { return std::get<std::string>(row[i]); };
      std::string upper = s(0);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const std::string what = s(0) + " " + s(4) + "/" + s(3) + "/" + s(2);
      auto it = expected.find(ReferenceKey{s(2), s(3), s(4), upper});
      if (it == expected.end()) return what + " is not in the file's lines";
      const auto& ref = it->second;
      if (s(0) != imq::cp1252ToUtf8(ref.ticker) || s(1) != imq::cp1252ToUtf8(ref.name) ||
          s(5) != ref.bim || s(6) != ref.sem || s(7) != ref.tri)
        return what + ": the texts differ";
      if (!sameNumber(std::get<double>(row[8]), ref.mean()) ||
          !sameNumber(std::get<double>(row[9]), ref.last))
        return what + ": the prices differ";
    }
    return {};
  }

  TestStore store;
  std::unique_ptr<ServerProcess> server;
  int port = 0;
  // The test's own folder, removed with all in it when the test ends, failed or not.
  std::unique_ptr<imq::testing::TempDir> scratch;
  fs::path tmp;
};

// Lets messages through during an import: once the run has sent its second batch, does what
// the test asks, once, from the run's own message pump. The bar counts the quote lines stored:
// past 2000 of them the second batch (the file's first 2000 lines) has been sent, and the pump
// at every batch boundary comes before that batch is sent, after the bar was last written; so
// the action comes after the 2nd or the 3rd batch was sent. The run keeps one batch in flight,
// so by then the server has answered at least the batch before it.
class AfterSecondBatch {
 public:
  AfterSecondBatch(QProgressBar* bar, std::function<void()> action) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this, bar, action = std::move(action)] {
      if (done_ || bar->value() < 2000) return;
      done_ = true;
      action();
    });
    timer_.start();
  }
  bool done() const { return done_; }

 private:
  QTimer timer_;
  bool done_ = false;
};

// Bytes the process has read so far (sockets and files), or -1.
long long bytesRead(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  for (std::string key; in >> key;) {
    long long value = 0;
    in >> value;
    if (key == "rchar:") return value;
  }
  return -1;
}

// Kills the process with SIGKILL as soon as it has read a few kilobytes more than now: in
// the middle of taking in, applying or committing the next batch, which is far larger.
class KillOnNextRequest {
 public:
  explicit KillOnNextRequest(pid_t pid)
      : thread_([this, pid, from = bytesRead(pid)] {
          while (!stop_) {
            if (bytesRead(pid) - from >= 4096) {
              ::kill(pid, SIGKILL);
              return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
          }
        }) {}
  ~KillOnNextRequest() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_P(ImportFaults, AServerKilledMidImportLeavesWholeBatchesAndAReimportRestoresTheFile) {
  const std::string path = generated();
  const std::size_t lines = lineCount(path);
  ASSERT_GE(lines, 5 * kBatchLines);
  const ReferenceKey first = imq::e2e::referenceImport(path).begin()->first;
  const std::string firstDate =
      std::get<2>(first) + "/" + std::get<1>(first) + "/" + std::get<0>(first);

  struct Case {
    const char* name;
    bool whileABatchIsTakenIn;  // else between two calls
    std::size_t mostBatches;    // whole batches the store may hold after the kill
  };
  const Case cases[] = {{"between two batches", false, 3}, {"while a batch is taken in", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<KillOnNextRequest> killer;
    {
      AfterSecondBatch watcher(find<QProgressBar>("pgbProgresso"), [&] {
        if (c.whileABatchIsTakenIn)
          killer = std::make_unique<KillOnNextRequest>(server->pid());
        else
          server->kill();
      });
      import(path);
      ASSERT_TRUE(watcher.done()) << "the run ended before the second batch was seen";
    }
    killer.reset();
    server->kill();  // collects it, when the killer ended it

    ASSERT_EQ(dialog.errors.size(), 1u);
    const std::string& error = dialog.errors[0];
    EXPECT_NE(error.find("O servidor apagou as cota\xE7\xF5"
                         "es a partir de " +
                         firstDate),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("importe o arquivo novamente para completar o per\xEDodo"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
    EXPECT_TRUE(dialog.shown.empty()) << dialog.shown.front();  // never "done"
    EXPECT_NE(find<QLabel>("lblStatus")->text(), QStringLiteral("Importação concluida."));
    EXPECT_TRUE(find<imq::widgets::TButtonFlat>("sbtImportExport")->isEnabled());

    // The store holds what whole batches made of the file: its first k*1000 lines. With two
    // batches in flight none of them may have been committed when the bar shows the second.
    std::optional<std::size_t> batches;
    for (std::size_t k = 0; k * kBatchLines < lines && !batches; ++k)
      if (differences(path, k * kBatchLines).empty()) batches = k;
    ASSERT_TRUE(batches && *batches <= c.mostBatches)
        << (batches ? std::to_string(*batches) : "no whole") << " batches; against 1: "
        << differences(path, kBatchLines) << "; against 2: " << differences(path, 2 * kBatchLines)
        << "; against 3: " << differences(path, 3 * kBatchLines);
    // The lines the error says the server confirmed, the store holds.
    const std::size_t at = error.find("linhas 1 a ");
    const std::size_t confirmed = at == std::string::npos ? 0 : std::stoul(error.substr(at + 11));
    EXPECT_LE(confirmed, *batches * kBatchLines) << error;

    // Back up, the same open screen imports the file again in full.
    restartServer();
    import(path);
    ASSERT_TRUE(dialog.errors.empty()) << dialog.errors.front();
    EXPECT_EQ(dialog.shown, std::vector<std::string>{"Importa\xE7\xE3o concluida."});
    EXPECT_EQ(differences(path), "");
  }
}

// A server killed and back between two batches: the run keeps one batch in flight, so unless that
// batch's answer had already arrived the run ends as incomplete (its outcome is unknown and it is
// never sent again); otherwise the rest of the run goes over a new connection. Either way, once the
// file is in, nothing of it is missing and nothing is there twice.
TEST_P(ImportFaults, AServerRestartedBetweenTwoBatchesLosesNothing) {
  const std::string path = generated();
  AfterSecondBatch watcher(find<QProgressBar>("pgbProgresso"), [&] {
    server->kill();
    restartServer();
  });
  import(path);
  ASSERT_TRUE(watcher.done()) << "the run ended before the second batch was seen";
  if (!dialog.errors.empty()) {
    EXPECT_NE(dialog.errors.front().find("importe o arquivo novamente para completar o per\xEDodo"),
              std::string::npos)
        << dialog.errors.front();
    EXPECT_TRUE(dialog.shown.empty()) << dialog.shown.front();
    dialog.errors.clear();
    import(path);
  }
  EXPECT_TRUE(dialog.errors.empty()) << dialog.errors.front();
  EXPECT_EQ(dialog.shown, std::vector<std::string>{"Importa\xE7\xE3o concluida."});
  EXPECT_EQ(differences(path), "");
}

INSTANTIATE_TEST_SUITE_P(Stores, ImportFaults,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
