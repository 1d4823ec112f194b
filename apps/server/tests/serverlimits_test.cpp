// imq-server's limits: the most connections at once, the time a frame may take from its first
// byte, the time a connection may stay without a request or without attaching, and what a
// peer can make the server hold. Each ends with a clear log line, and the client learns why.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

#include <atomic>
#include <functional>
#include <thread>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/testing/serverprocess.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace imq::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1u << 20;

// Under AddressSanitizer freed memory is held back for a while, and ThreadSanitizer's shadow
// grows with every allocation, so resident memory says nothing of what the server keeps.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryMeansSomething = false;
#else
constexpr bool kResidentMemoryMeansSomething = true;
#endif

class ServerLimits : public ::testing::Test {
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
  std::unique_ptr<net::TNetConnection> connection() {
    auto net = std::make_unique<net::TNetConnection>();
    net->SetHost("127.0.0.1");
    net->SetPort(server_->port());
    net->SetServerName(protocol::kServerObjectName);
    return net;
  }
  // Calls through the real client until done() (at least once, for up to 60 s); false at the
  // first call that fails.
  bool serveMeanwhile(const std::function<bool()>& done) {
    auto net = connection();
    net->SetCallTimeout(10s);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    do {
      try {
        CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0);
      } catch (const Exception& e) {
        ADD_FAILURE() << "the real client was not served: " << cp1252ToUtf8(e.what());
        return false;
      }
      std::this_thread::sleep_for(50ms);
    } while (!done() && std::chrono::steady_clock::now() < deadline);
    return true;
  }
  std::string logAfterStop() {
    server_->stop(SIGTERM);
    return server_->log();
  }

  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerLimits, TheConnectionOverTheMostIsRefusedWithAClearError) {
  startServer({"--max-connections", "2"});
  auto first = connection();
  auto second = connection();
  first->SetConnected(true);
  second->SetConnected(true);
  auto third = connection();
  try {
    third->SetConnected(true);
    FAIL() << "a third connection was served";
  } catch (const EConnectionError& e) {
    std::string text = cp1252ToUtf8(e.what());
    EXPECT_NE(text.find("está atendendo o número máximo de conexões"), std::string::npos) << text;
    EXPECT_NE(text.find("Tente novamente mais tarde"), std::string::npos) << text;
  }
  EXPECT_NO_THROW(CheckResultServ(first->AppServer().Call("GetOpen", {}), true, 0));
  first.reset();  // a place comes free
  bool served = false;
  for (int i = 0; i < 50 && !served; ++i) {
    try {
      third->SetConnected(true);
      served = true;
    } catch (const EConnectionError&) {
      std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_TRUE(served);
  std::string log = logAfterStop();
  EXPECT_NE(log.find("rpc.attach refused: the application server is already serving its most "
                     "connections (2, max-connections)"),
            std::string::npos)
      << log;
}

TEST_F(ServerLimits, AFrameUnfinishedAfterTheFrameTimeoutIsDropped) {
  startServer({"--frame-timeout", "1"});
  RawClient stalled(server_->port());
  std::string frame = protocol::encodeFrame(kAttachRequest);
  stalled.send(frame.substr(0, 10));
  // Bytes that keep trickling in do not stretch the deadline: it runs from the first byte.
  RawClient trickling(server_->port());
  auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < frame.size() - 1 && std::chrono::steady_clock::now() - start < 4s;
       ++i) {
    if (!trickling.send(frame.substr(i, 1))) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(trickling.closedByServer(5000));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  EXPECT_TRUE(stalled.closedByServer(5000));
  // A whole frame is served as ever.
  RawClient whole(server_->port());
  whole.sendJson(kAttachRequest);
  EXPECT_FALSE(protocol::parseResponse(whole.receive(), protocol::TextCoding::Utf8).isError);
  std::string log = logAfterStop();
  EXPECT_NE(log.find("dropped: a frame stayed unfinished for 1 s after its first byte"),
            std::string::npos)
      << log;
}

TEST_F(ServerLimits, AnIdleConnectionIsClosedAndTheNextCallReconnects) {
  startServer({"--idle-timeout", "1"});
  RawClient idle(server_->port());
  idle.sendJson(kAttachRequest);
  EXPECT_FALSE(protocol::parseResponse(idle.receive(), protocol::TextCoding::Utf8).isError);
  EXPECT_TRUE(idle.closedByServer(5000));

  auto net = connection();
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  std::this_thread::sleep_for(2500ms);  // closed by the server meanwhile
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  std::string log = logAfterStop();
  EXPECT_NE(log.find("closed: idle, no request for 1 s"), std::string::npos) << log;
}

TEST_F(ServerLimits, APeerThatDoesNotReadItsAnswersIsThrottledAndOthersAreServed) {
  startServer({"--frame-timeout", "2"});
  RawClient flood(server_->port());
  flood.sendJson(kAttachRequest);
  ASSERT_FALSE(protocol::parseResponse(flood.receive(), protocol::TextCoding::Utf8).isError);
  // Tiny complete requests, 300 MB of them, and no answer read.
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> ended{false};
  std::thread sender([&] {
    flood.setSendTimeout(30000);
    std::string chunk;
    for (int i = 0; i < 1 << 16; ++i) chunk.append("\0\0\0\2{}", 6);
    while (sent < 300 * kMiB && flood.send(chunk)) sent += chunk.size();
    ended = true;
  });
  EXPECT_TRUE(serveMeanwhile([&] { return ended.load(); }));
  sender.join();
  // The server stopped reading once its answers went unread, and dropped the peer when an
  // answer could not be sent within the frame timeout.
  EXPECT_LT(sent, 64 * kMiB);
  if (kResidentMemoryMeansSomething) {
    EXPECT_LT(server_->peakResidentBytes(), 100 * kMiB);
  }
  std::string log = logAfterStop();
  EXPECT_NE(log.find("dropped: the response could not be sent"), std::string::npos) << log;
}

TEST_F(ServerLimits, ConnectionsThatDoNotAttachCannotKeepAClientOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string token = "squatting-test-token-0123456789";
  const std::string tokenFile = dir.filePath("token").toStdString();
  std::ofstream(tokenFile) << token;
  ::chmod(tokenFile.c_str(), 0600);
  startServer({"--max-connections", "4", "--attach-timeout", "3", "--token-file", tokenFile});
  // As many connections as there are places, that send half a frame and never attach.
  const std::string half = protocol::encodeFrame(kAttachRequest).substr(0, 10);
  std::vector<std::unique_ptr<RawClient>> squatters;
  for (int i = 0; i < 4; ++i) {
    squatters.push_back(std::make_unique<RawClient>(server_->port()));
    squatters.back()->send(half);
    std::this_thread::sleep_for(50ms);  // in this order
  }
  // One more right away finds every place taken by new ones.
  RawClient early(server_->port());
  early.send(half);
  EXPECT_EQ(protocol::parseResponse(early.receive(), protocol::TextCoding::Utf8).errorCode,
            protocol::kServerBusy);
  // After a while unattached, the oldest gives its place to the real client, which attaches
  // with the token and is served.
  std::this_thread::sleep_for(2500ms);
  auto net = connection();
  net->SetAccess({token, false, ""});
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  EXPECT_TRUE(squatters[0]->closedByServer(1000));
  // The others are closed at their attach deadline; the client stays served.
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(squatters[i]->closedByServer(3000)) << i;
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  std::string log = logAfterStop();
  for (const char* line :
       {"refused: the application server already has its most connections not attached yet (4, "
        "max-connections), all of them new",
        "closed: not attached yet, and a newer connection took its place",
        "closed: not attached within 3 s"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ServerLimits, ConnectionsThatSendNothingTakeNoPlaceNorThread) {
  startServer({"--max-connections", "2", "--attach-timeout", "4"});
  const int idle = server_->threads();
  // Far more than the places, and they stay silent.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (int i = 0; i < 40; ++i) silent.push_back(std::make_unique<RawClient>(server_->port()));
  // A client is served at once, twice, on connections of its own.
  for (int i = 0; i < 2; ++i) {
    auto net = connection();
    EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  }
  // Its connections have closed; the silent ones have no thread (a sanitizer may have started
  // one of its own meanwhile).
  int threads = server_->threads();
  for (int i = 0; i < 50 && threads > idle; ++i) {
    std::this_thread::sleep_for(100ms);
    threads = server_->threads();
  }
  EXPECT_LE(threads, idle + 2) << "with " << silent.size() << " silent connections";
  // They are closed at their attach deadline.
  for (auto& s : silent) EXPECT_TRUE(s->closedByServer(10000));
  std::string log = logAfterStop();
  EXPECT_NE(log.find("closed: not attached within 4 s"), std::string::npos) << log;
}

}  // namespace
}  // namespace imq::testing
