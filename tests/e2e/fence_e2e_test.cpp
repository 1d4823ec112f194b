// One fence for every write, as users meet it: the built imq-import against real imq-server
// processes (SQLite: one server; PostgreSQL: two on one database, each client on its own). A run
// queued with --wait whose turn comes after later quotes were stored ends in the checked
// clearing (exit 5, nothing deleted); an import whose connection is cut between two calls fails,
// never going on over a new connection, while another import clears and runs. Every case: the
// store is what one serial order of the imports that completed left, every run that says it
// completed is what the store holds, and the history's counts are the store's.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>

#include <QProcess>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "apps/import/tests/importtoolprocess.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/testing/serverprocess.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/rdmcontract.h"
#include "quotes/tests/quotestestsupport.h"
#include "serverlink/remoterdm.h"
#include "tests/e2e/reference.h"
#include "tests/e2e/testing/storecheck.h"

namespace fs = std::filesystem;
using imq::OleVariant;
using imq::testing::ServerProcess;
using imq::testing::TestStore;

namespace {

using Clock = std::chrono::steady_clock;

using imq::testing::ToolRun;

// A generated quotes file in the test's folder.
std::string Generated(const fs::path& dir, const std::string& name, int days, int perDay,
                      const std::string& start, int seed) {
  const std::string path = (dir / name).string();
  const std::string cmd = std::string("python3 '") + IMQ_GENERATOR + "' --days " +
                          std::to_string(days) + " --per-day " + std::to_string(perDay) +
                          " --start " + start + " --seed " + std::to_string(seed) + " -o '" + path +
                          "'";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("the generator failed: " + cmd);
  return path;
}

// A loopback proxy in front of a server that forwards whole frames both ways and cuts its first
// connection right after the server's answer to the given call (the nth of that method): it
// closes the server's side at once, so that the server ends that connection's import, holds the
// answer until the test lets it go (meanwhile another import clears and runs), then hands it to
// the client and closes the client's side. The client reads a good answer and finds the
// connection gone only at its next call. Later connections are forwarded as they are.
class CuttingProxy {
 public:
  CuttingProxy(int serverPort, std::string method, int nth)
      : serverPort_(serverPort), method_(std::move(method)), nth_(nth) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 8) != 0)
      throw std::runtime_error("the proxy cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    accepter_ = std::thread([this] { acceptLoop(); });
  }
  ~CuttingProxy() {
    release();
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    accepter_.join();
    for (auto& t : forwarders_) t.join();
  }

  int port() const { return port_; }
  int connections() const { return connections_; }
  // Waits until the cut came (the server's side closed, the answer held); false after timeout.
  bool waitForCut(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return cut_; });
  }
  // The held answer goes to the client, and its side closes.
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  static bool writeAll(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The whole frames at the front of buffer, taken off it.
  static std::vector<std::string> frames(std::string& buffer) {
    std::vector<std::string> out;
    while (buffer.size() >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
      const std::size_t length = (std::size_t(b[0]) << 24) | (std::size_t(b[1]) << 16) |
                                 (std::size_t(b[2]) << 8) | std::size_t(b[3]);
      if (buffer.size() < 4 + length) break;
      out.push_back(buffer.substr(0, 4 + length));
      buffer.erase(0, 4 + length);
    }
    return out;
  }
  static std::string methodOf(const std::string& frame) {
    const auto at = frame.find("\"method\":\"");
    if (at == std::string::npos) return {};
    const auto from = at + 10;
    return frame.substr(from, frame.find('"', from) - from);
  }

  void acceptLoop() {
    while (!stop_) {
      const int client = ::accept(listen_, nullptr, nullptr);
      if (client < 0) return;
      const bool first = connections_++ == 0;
      forwarders_.emplace_back([this, client, first] { forward(client, first); });
    }
  }

  void forward(int client, bool cutting) {
    int server = connectTo(serverPort_);
    std::string fromClient, fromServer;
    std::deque<std::string> asked;  // the methods of the requests not answered yet, in order
    int seen = 0;
    char buffer[65536];
    while (server >= 0 && !stop_) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (::poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        fromClient.append(buffer, static_cast<std::size_t>(n));
        for (const std::string& f : frames(fromClient)) {
          asked.push_back(methodOf(f));
          if (!writeAll(server, f)) break;
        }
      }
      if (fds[1].revents) {
        const ssize_t n = ::recv(server, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        fromServer.append(buffer, static_cast<std::size_t>(n));
        for (const std::string& f : frames(fromServer)) {
          const std::string method = asked.empty() ? std::string() : asked.front();
          if (!asked.empty()) asked.pop_front();
          if (cutting && method == method_ && ++seen == nth_) {
            ::close(server);
            server = -1;
            std::unique_lock lock(mutex_);
            cut_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
            lock.unlock();
            writeAll(client, f);
            break;
          }
          if (!writeAll(client, f)) break;
        }
      }
    }
    if (server >= 0) ::close(server);
    ::close(client);
  }

  int serverPort_;
  std::string method_;
  int nth_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool cut_ = false, released_ = false;
  std::thread accepter_;
  std::vector<std::thread> forwarders_;
};

class Fence : public ::testing::TestWithParam<TestStore::Kind> {
 protected:
  void SetUp() override {
    store = imq::testing::makeTestStore(GetParam());
    if (store.spec.empty()) GTEST_SKIP() << "IMQ_PG_URL not set";
    server = std::make_unique<ServerProcess>(store.arguments());
    // PostgreSQL: the other client's server is a second one on the same database.
    if (GetParam() == TestStore::Kind::PostgreSQL)
      otherServer = std::make_unique<ServerProcess>(store.arguments());
  }
  void TearDown() override {
    if (store.spec.empty()) return;
    otherServer.reset();
    server.reset();
    imq::testing::dropTestStore(store);
  }
  int otherPort() const { return otherServer ? otherServer->port() : server->port(); }

  std::unique_ptr<QProcess> start(int port, std::vector<std::string> args) {
    args.insert(args.begin(), {"--server", "127.0.0.1:" + std::to_string(port)});
    return imq::testing::StartImportTool(dir.path(), args);
  }
  static ToolRun finish(QProcess& p) { return imq::testing::FinishImportTool(p); }

  std::unique_ptr<imq::net::TNetConnection> connectTo(int port) {
    auto net = std::make_unique<imq::net::TNetConnection>();
    net->SetHost("127.0.0.1");
    net->SetPort(port);
    net->SetServerName(imq::protocol::kServerObjectName);
    net->SetConnected(true);
    return net;
  }
  // The history's rows, newest first.
  std::vector<std::vector<OleVariant>> history() {
    auto net = connectTo(server->port());
    const OleVariant payload =
        imq::CheckResultServ(net->AppServer().Call("GetHistorico", {OleVariant(20)}), true, 0);
    std::vector<std::vector<OleVariant>> rows;
    for (const auto& row : payload.toArray()) rows.push_back(row.toArray());
    return rows;
  }
  static long long number(const OleVariant& v) { return v.toInt(); }

  TestStore store;
  std::unique_ptr<ServerProcess> server, otherServer;
  imq::testing::TempDir dir;
};

// Rows of January 2003 for a few tickers at one price: the longer import's data, which ends
// after the queued file.
std::vector<imq::dataset::PacketRow> DayRows(int day) {
  const std::string d = (day < 10 ? "0" : "") + std::to_string(day);
  std::vector<imq::dataset::PacketRow> rows;
  for (const char* ticker : {"PETR4", "VALE5", "ITUB4"})
    rows.push_back(imq::testing::quoteRow(ticker, "2003", "01", d, 10.0));
  return rows;
}

// The nightly run queued behind a longer import: the store ends in early January while it
// waits; when its turn comes the store ends on 31/01, after its file. Its clearing is refused
// there, with nothing deleted: exit 5, and the store is the longer import's.
TEST_P(Fence, AQueuedRunWhoseTurnComesAfterLaterQuotesWereStoredExitsWithFive) {
  const std::string daily = Generated(dir.path(), "daily.txt", 2, 150, "2003-01-13", 5);
  // The longer import, as the screen makes it: the server link presents the token.
  auto net = connectTo(server->port());
  imq::serverlink::RemoteRdmImpBovespa longer(*net);
  imq::CheckResultServ(longer.SetHistorico("started", "COTAHIST_A2003.TXT", ""), true, 0);
  OleVariant month("01"), year("2003"), day("02");
  imq::CheckResultServ(
      longer.SetDelDtSup(month, year, day, {"2003", "12", "31", false, std::nullopt}), true, 0);
  for (int d = 2; d <= 10; ++d)
    imq::CheckResultServ(
        longer.SetDadosEtl(OleVariant::packet(imq::testing::insertPacketOf(DayRows(d)))), true, 0);

  auto queued = start(otherPort(), {"--wait", "120", daily});
  queued->setReadChannel(QProcess::StandardError);
  std::string said;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (said.find("Esperando") == std::string::npos && queued->state() == QProcess::Running &&
         Clock::now() < deadline)
    if (queued->waitForReadyRead(100)) said += queued->readAllStandardError().toStdString();
  ASSERT_NE(said.find("Esperando"), std::string::npos) << said;

  for (int d = 11; d <= 31; ++d)
    imq::CheckResultServ(
        longer.SetDadosEtl(OleVariant::packet(imq::testing::insertPacketOf(DayRows(d)))), true, 0);
  imq::CheckResultServ(longer.SetHistorico("completed", "COTAHIST_A2003.TXT", ""), true, 0);
  const ToolRun r = finish(*queued);
  EXPECT_EQ(r.exitCode, 5) << said << r.err;
  const std::string all = said + r.err;
  EXPECT_NE(all.find("31/01/2003"), std::string::npos) << all;
  EXPECT_NE(all.find("14/01/2003"), std::string::npos) << all;  // the daily file's last day

  const auto stored = imq::e2e::storedRows(store);
  EXPECT_EQ(stored.size(), 30u * 3);  // the longer import's, whole
  const auto rows = history();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at(10), OleVariant("completed"));
  EXPECT_EQ(number(rows[1].at(8)), static_cast<long long>(stored.size()));
  EXPECT_EQ(rows[0].at(10), OleVariant("failed"));  // the queued run: nothing cleared
  EXPECT_TRUE(rows[0].at(5).isNull());
  EXPECT_TRUE(rows[0].at(12).isNull());
}

struct Cut {
  const char* name;
  const char* method;  // the call whose answer the connection is cut after
};

// A connection cut between two calls of an import, while another import clears and runs: the
// cut run fails with one clear message, never going on over a new connection; the other
// completes, and the store is the other's file.
TEST_P(Fence, AConnectionCutMidImportEndsThatRunWhileAnotherClearsAndRuns) {
  const Cut cuts[] = {{"after the clearing", "SetDelDtSup"},
                      {"after the opening packet", "GetOpen"},
                      {"after the last batch", "SetDadosEtl"}};
  // One batch (under 1000 lines): the batch goes, and is answered, before the closing. The
  // other file covers it (08/01 to 14/01): whatever the cut run left, the other's clearing
  // deletes, and no later quote stops the next case's run.
  const std::string cutFile = Generated(dir.path(), "cut.txt", 2, 300, "2003-01-13", 7);
  const std::string otherFile = Generated(dir.path(), "other.txt", 5, 200, "2003-01-08", 8);
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    CuttingProxy proxy(server->port(), c.method, 1);
    auto cutRun = start(proxy.port(), {cutFile});
    ASSERT_TRUE(proxy.waitForCut(std::chrono::seconds(60)));
    // The other import, while the cut one has not seen the cut yet.
    auto other = start(otherPort(), {"--wait", "60", otherFile});
    const ToolRun o = finish(*other);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    proxy.release();
    const ToolRun r = finish(*cutRun);
    EXPECT_EQ(r.exitCode, 3) << r.err;
    // One message, one line: the connection lost, then what the store holds, and what to do.
    // (Lost between two calls, or with a call in flight: the two say it in their own words.)
    EXPECT_EQ(r.err.rfind("imq-import: " + cutFile +
                              ": A conex\xC3\xA3o com o servidor de "
                              "aplica\xC3\xA7\xC3\xA3o em 127.0.0.1:" +
                              std::to_string(proxy.port()) + " ",
                          0),
              0u)
        << r.err;
    EXPECT_NE(r.err.find(". A importa\xC3\xA7\xC3\xA3o n\xC3\xA3o terminou"), std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("importe o arquivo novamente"), std::string::npos) << r.err;
    EXPECT_EQ(proxy.connections(), 1);  // never another connection

    imq::e2e::expectStoreHolds(store, imq::e2e::referenceImport(otherFile));
    const auto rows = history();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].at(10), OleVariant("completed"));
    EXPECT_EQ(number(rows[0].at(8)), static_cast<long long>(imq::e2e::storedRows(store).size()));
    EXPECT_NE(rows[1].at(10), OleVariant("completed"));
    EXPECT_NE(rows[1].at(10), OleVariant("running"));
  }
}

// A full disk during an import (a small tmpfs, which needs root to mount): the run fails saying
// first that the server's database is full; its history row is closed at once, failed with its
// period incomplete, never left running; and the next import, once there is room again, leaves
// the store exact.
TEST(FullDisk, TheImportFailsSayingSoItsRowIsClosedAtOnceAndTheNextOneIsExact) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  imq::testing::TempDir files;
  const std::string big = Generated(files.path(), "big.txt", 20, 2000, "2003-01-02", 3);
  const fs::path disk = files.path() / "disk";
  fs::create_directory(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=3m") != 0) {
    const int error = errno;
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(error) << ")";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  TestStore store{TestStore::Kind::SQLite, (disk / "quotes.sqlite").string(), "quotes"};
  auto server = std::make_unique<ServerProcess>(store.arguments());
  auto run = [&](const std::string& path) {
    return imq::testing::RunImportTool(
        files.path(), {"--server", "127.0.0.1:" + std::to_string(server->port()), path});
  };

  auto history = [&] {
    imq::net::TNetConnection net;
    net.SetHost("127.0.0.1");
    net.SetPort(server->port());
    net.SetServerName(imq::protocol::kServerObjectName);
    const OleVariant payload =
        imq::CheckResultServ(net.AppServer().Call("GetHistorico", {OleVariant(5)}), true, 0);
    std::vector<std::vector<OleVariant>> rows;
    for (const auto& row : payload.toArray()) rows.push_back(row.toArray());
    return rows;
  };

  const ToolRun full = run(big);
  EXPECT_EQ(full.exitCode, 3) << full.err;
  EXPECT_EQ(full.err.rfind("imq-import: " + big +
                               ": O banco de dados do servidor de "
                               "aplica\xC3\xA7\xC3\xA3o (" +
                               store.spec + ") est\xC3\xA1 cheio",
                           0),
            0u)
      << full.err;
  auto rows = history();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at(10), OleVariant("failed"));
  EXPECT_EQ(rows[0].at(12), OleVariant("02/01/2003"));  // its period incomplete

  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0)
      << std::strerror(errno);
  const ToolRun again = run(big);
  EXPECT_EQ(again.exitCode, 0) << again.err;
  imq::e2e::expectStoreHolds(store, imq::e2e::referenceImport(big));
  rows = history();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at(10), OleVariant("completed"));
  EXPECT_EQ(rows[0].at(8).toInt(), static_cast<long long>(imq::e2e::storedRows(store).size()));
  EXPECT_TRUE(rows[1].at(12).isNull());  // made whole
  server.reset();
}

INSTANTIATE_TEST_SUITE_P(Stores, Fence,
                         ::testing::Values(TestStore::Kind::SQLite, TestStore::Kind::PostgreSQL),
                         [](const auto& info) {
                           return info.param == TestStore::Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
