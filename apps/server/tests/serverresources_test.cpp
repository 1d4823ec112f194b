// What imq-server holds and writes whatever its peers do: one budget for the bytes of requests,
// a log at a bounded rate, and a stop that does not wait for peers.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "apps/server/testing/quotepackets.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/testing/serverprocess.h"
#include "apps/server/testing/threadlimit.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ServerResources : public ::testing::Test {
 protected:
  void SetUp() override { store_ = makeTestStore(TestStore::Kind::SQLite); }
  void TearDown() override {
    server_.reset();
    dropTestStore(store_);
  }
  void startServer(std::vector<std::string> extra) {
    auto args = store_.arguments();
    args.insert(args.end(), extra.begin(), extra.end());
    server_ = std::make_unique<ServerProcess>(args);
  }
  std::unique_ptr<RawClient> attached(const char* source = nullptr) {
    auto peer = std::make_unique<RawClient>(server_->port(), source);
    peer->sendJson(kAttachRequest);
    EXPECT_FALSE(protocol::parseResponse(peer->receive(), protocol::TextCoding::Utf8).isError);
    return peer;
  }
  // Waits up to 20 s for the log to hold text.
  bool logShows(const std::string& text) {
    for (int i = 0; i < 200; ++i) {
      if (server_->log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
};

// A SetDadosEtl frame of rows keyed by ticker prefix, of about bytes.
std::string packetFrame(const std::string& prefix, std::size_t bytes) {
  std::vector<dataset::PacketRow> rows;
  for (std::size_t i = 0; i * 100 < bytes; ++i)
    rows.push_back(
        quoteRow(prefix + std::to_string(i / 20), "2004", "03", std::to_string(10 + i % 20)));
  const OleVariant packet = OleVariant::packet(insertPacketOf(rows));
  const OleVariant* params[] = {&packet};
  return protocol::encodeRequestFrame(2, protocol::kSetDadosEtl, params,
                                      protocol::TextCoding::Utf8);
}

bool applied(const std::string& answer) {
  return answer.find("\"value\":[true") != std::string::npos;
}

TEST_F(ServerResources, ARequestHeldForTheBudgetIsAnsweredOnceMemoryIsBack) {
  // The least budget: one of these requests at a time.
  startServer({"--request-budget", "16777216"});
  const std::string first = packetFrame("A", 2u << 20), second = packetFrame("B", 2u << 20);
  auto a = attached();
  auto b = attached();
  // The first half sent, the second whole: one is let in, the other must wait, unread, until
  // memory comes back (the second, unless the server saw its header first).
  ASSERT_TRUE(a->send(first.substr(0, first.size() / 2)));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(b->send(second));
  const std::string waits = " bytes waits for the request budget";
  ASSERT_TRUE(logShows(waits)) << server_->log();
  const bool secondWaits =
      server_->log().find("127.0.0.1:" + std::to_string(b->localPort()) + ": a request of " +
                          std::to_string(second.size() - 4) + waits) != std::string::npos;
  if (secondWaits) {
    EXPECT_EQ(b->receive(500), "");
  } else {
    EXPECT_TRUE(applied(b->receive())) << "the second, let in first";
  }
  // The first is finished and answered, and every request is answered.
  ASSERT_TRUE(a->send(first.substr(first.size() / 2)));
  EXPECT_TRUE(applied(a->receive())) << "the first";
  if (secondWaits) {
    EXPECT_TRUE(applied(b->receive())) << "the second";
  }
  // A peer that leaves with its frame half sent gives its share back as well.
  ASSERT_TRUE(a->send(first.substr(0, 1000)));
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(b->send(packetFrame("C", 2u << 20)));
  a.reset();
  EXPECT_TRUE(applied(b->receive()));
}

TEST_F(ServerResources, AFloodOfRefusedRequestsWritesAFewLinesASecondNamingEveryPeer) {
  startServer({});
  const std::vector<const char*> sources = {"127.0.0.2", "127.0.0.3", "127.0.0.4"};
  std::vector<std::unique_ptr<RawClient>> peers;
  try {
    for (const char* source : sources) peers.push_back(attached(source));
  } catch (const std::runtime_error&) {
    GTEST_SKIP() << "this machine cannot connect from 127.0.0.2-4";
  }
  const std::size_t before = server_->log().size();
  const std::string refused = protocol::encodeFrame(
      "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"NoSuchMethod\",\"params\":[]}");
  std::string batch;
  for (int i = 0; i < 100; ++i) batch += refused;
  // Back to back for 3 s, every answer read.
  std::atomic<long> answered{0};
  const auto start = Clock::now();
  std::vector<std::thread> floods;
  for (auto& peer : peers)
    floods.emplace_back([&, p = peer.get()] {
      while (Clock::now() - start < 3s) {
        if (!p->send(batch)) return;
        for (int i = 0; i < 100; ++i)
          if (p->receive().empty()) return;
        answered += 100;
      }
    });
  for (std::thread& t : floods) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  server_->stop(SIGTERM);
  const std::string log = server_->log().substr(before);
  long lines = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) ++lines;
  // About 31 lines a second at most (a window's lines and one count); with room for the windows
  // the flood began and ended in, the stop's lines and each peer's own.
  EXPECT_GT(answered, 1000);
  EXPECT_LE(lines, static_cast<long>((seconds + 3) * 31) + 10) << log;
  for (const char* source : sources) EXPECT_NE(log.find(source), std::string::npos) << source;
  EXPECT_NE(log.find("lines out of the log in the last"), std::string::npos) << log;
}

TEST_F(ServerResources, TheServerStopsAtOnceWhateverItsPeersDo) {
  startServer({"--frame-timeout", "60", "--attach-timeout", "60"});
  // One sends requests without reading the answers, until the server stops reading.
  auto flood = attached();
  std::thread sender([&] {
    flood->setSendTimeout(5000);
    std::string chunk;
    for (int i = 0; i < 1 << 14; ++i) chunk.append("\0\0\0\2{}", 6);
    while (flood->send(chunk)) {
    }
  });
  // One has sent half a frame, one is in its TLS handshake or attach, one says nothing.
  auto half = attached();
  half->send(protocol::encodeFrame(kAttachRequest).substr(0, 10));
  RawClient unattached(server_->port());
  unattached.send(protocol::encodeFrame(kAttachRequest).substr(0, 10));
  RawClient silent(server_->port());
  std::this_thread::sleep_for(2s);
  const auto start = Clock::now();
  const int status = server_->stop(SIGTERM);
  const auto took = Clock::now() - start;
  sender.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // Far within the frame timeout it would have waited for before; 2 s is the aim.
  EXPECT_LT(took, 15s);
  EXPECT_NE(server_->log().find("closed: the server is stopping"), std::string::npos)
      << server_->log();
}

TEST_F(ServerResources, TheServerGoesOnWhenAThreadCannotStart) {
  const ThreadLimit limit;
  if (!limit.unavailable().empty()) GTEST_SKIP() << limit.unavailable();
  // The server runs as a user of its own, under a process limit set when it starts (none
  // yet: to count the threads it has at rest).
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  limit.give(std::filesystem::path(store_.spec).parent_path().string());
  auto startLimited = [&](int threads) {
    const std::string wrapper = dir.filePath("imq-server").toStdString();
    {
      std::ofstream script(wrapper);
      script << "#!/bin/sh\nexec";
      for (const std::string& a : limit.asUser()) script << " " << a;
      if (threads > 0) script << " /usr/bin/prlimit --nproc=" << threads << " --";
      script << " " << ServerProcess::defaultProgram() << " \"$@\"\n";
    }
    ::chmod(wrapper.c_str(), 0755);
    server_.reset();
    server_ = std::make_unique<ServerProcess>(store_.arguments(), wrapper);
  };
  startLimited(0);
  const int idle = server_->threads();
  ASSERT_GT(idle, 0);

  // No thread for a connection: it is told the server is busy, and the server goes on.
  startLimited(idle);
  for (int i = 0; i < 2; ++i) {
    RawClient peer(server_->port());
    peer.sendJson(kAttachRequest);
    const protocol::Response r =
        protocol::parseResponse(peer.receive(), protocol::TextCoding::Utf8);
    EXPECT_EQ(r.errorCode, protocol::kServerBusy);
    EXPECT_NE(r.errorMessage.find("cannot start a thread for the connection"), std::string::npos)
        << r.errorMessage;
  }
  int status = server_->stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server_->log();

  // One thread, the connection's: its change packets are applied on it.
  startLimited(idle + 1);
  {
    auto peer = attached();
    for (const char* prefix : {"L", "M"}) {
      peer->send(packetFrame(prefix, 100000));
      EXPECT_TRUE(applied(peer->receive())) << prefix;
    }
  }
  EXPECT_TRUE(logShows("the call runs on the connection's own thread")) << server_->log();
  status = server_->stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server_->log();
}

TEST_F(ServerResources, TheServerGoesOnAcceptingWhenItRanOutOfDescriptors) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // A sanitizer's runtime needs descriptors of its own: out of them, its check of a virtual
  // call (through a pipe) fails, and it reports the object as of another type.
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own";
#endif
  // A server with few descriptors (the limit lowered for it before it starts).
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string wrapper = dir.filePath("imq-server").toStdString();
  {
    std::ofstream script(wrapper);
    script << "#!/bin/sh\nexec /usr/bin/prlimit --nofile=24:24 -- "
           << ServerProcess::defaultProgram() << " \"$@\"\n";
  }
  ::chmod(wrapper.c_str(), 0755);
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit";
  server_ = std::make_unique<ServerProcess>(store_.arguments(), wrapper);
  // More connections than it has descriptors for: some cannot be accepted for a while.
  {
    std::vector<std::unique_ptr<RawClient>> many;
    for (int i = 0; i < 60; ++i) many.push_back(std::make_unique<RawClient>(server_->port()));
    EXPECT_TRUE(logShows("cannot accept a connection now")) << server_->log();
  }
  // Once they have gone, a client is served: the server went on accepting.
  auto peer = attached();
  peer->send(packetFrame("P", 20000));
  EXPECT_TRUE(applied(peer->receive()));
  const int status = server_->stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server_->log();
}

TEST_F(ServerResources, ARequestTheServerHasNoMemoryForIsRefusedAndTheConnectionGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not live under an address space limit";
#endif
  startServer({});
  auto peer = attached();
  // The server's address space limited to what it has and a little more: room for a
  // connection's thread and its small requests, none for a frame of 16 MiB.
  const pid_t pid = server_->pid();
  const std::size_t limit = server_->addressSpaceBytes() + (12u << 20);
  ASSERT_GT(limit, 12u << 20);
  const std::string cmd = "/usr/bin/prlimit --pid " + std::to_string(pid) +
                          " --as=" + std::to_string(limit) + ":" + std::to_string(limit);
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "prlimit cannot limit the server: " << cmd;
  const std::string large = packetFrame("N", 15u << 20);
  ASSERT_TRUE(peer->send(large));
  const protocol::Response refused =
      protocol::parseResponse(peer->receive(), protocol::TextCoding::Utf8);
  EXPECT_EQ(refused.errorCode, protocol::kServerError);
  EXPECT_NE(refused.errorMessage.find("has not the memory to read a request of " +
                                      std::to_string(large.size() - 4) + " bytes"),
            std::string::npos)
      << refused.errorMessage;
  // The connection goes on, and so does the server.
  peer->send(packetFrame("O", 20000));
  EXPECT_TRUE(applied(peer->receive()));
  const int status = server_->stop(SIGTERM);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server_->log();
  EXPECT_NE(server_->log().find("refused a request: the application server has not the memory"),
            std::string::npos)
      << server_->log();
}

}  // namespace
}  // namespace imq::testing
