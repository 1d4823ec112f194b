// imq-server's limits: the most connections at once, the time a frame may take from its first
// byte, and the time a connection may stay without a request. Each ends with a clear log
// line, and the client learns why.

#include <gtest/gtest.h>

#include <thread>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/testing/serverprocess.h"
#include "apps/server/tests/rawclient.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"
#include "protocol/jsonrpc.h"

namespace imq::testing {
namespace {

using namespace std::chrono_literals;

const std::string kAttach =
    "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"rpc.attach\",\"params\":[\"" +
    std::string(appserver::kRdmImpBovespaName) + "\"]}";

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
    net->SetServerName(appserver::kRdmImpBovespaName);
    return net;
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
  std::string frame = protocol::encodeFrame(kAttach);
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
  whole.sendJson(kAttach);
  EXPECT_FALSE(protocol::parseResponse(whole.receive(), protocol::TextCoding::Utf8).isError);
  std::string log = logAfterStop();
  EXPECT_NE(log.find("dropped: a frame stayed unfinished for 1 s after its first byte"),
            std::string::npos)
      << log;
}

TEST_F(ServerLimits, AnIdleConnectionIsClosedAndTheNextCallReconnects) {
  startServer({"--idle-timeout", "1"});
  RawClient idle(server_->port());
  idle.sendJson(kAttach);
  EXPECT_FALSE(protocol::parseResponse(idle.receive(), protocol::TextCoding::Utf8).isError);
  EXPECT_TRUE(idle.closedByServer(5000));

  auto net = connection();
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  std::this_thread::sleep_for(2500ms);  // closed by the server meanwhile
  EXPECT_NO_THROW(CheckResultServ(net->AppServer().Call("GetOpen", {}), true, 0));
  std::string log = logAfterStop();
  EXPECT_NE(log.find("closed: idle, no request for 1 s"), std::string::npos) << log;
}

}  // namespace
}  // namespace imq::testing
