// TNetConnection against a real imq-server process: a server that is down, and one killed
// between two calls and started again.

#include <gtest/gtest.h>
#include <signal.h>

#include "apps/server/testing/serverprocess.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "host/net/netconnection.h"

namespace imq::net {
namespace {

using imq::testing::ServerProcess;
using imq::testing::TestStore;

// Gives each test a fresh store, a real server process on it and a client that is not yet
// connected.
class NetConnectionServer : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = imq::testing::makeTestStore(TestStore::Kind::SQLite);
    // The store comes first because its arguments tell the server what to open; the port is known
    // only once the server exists.
    server_ = std::make_unique<ServerProcess>(store_.arguments());
    port_ = server_->port();
    net_.SetServerName("IMQ52800.rdmImpBovespa");
    // Reads port_ when a connection is being made, not when the handler is set.
    net_.BeforeConnect = [this](TNetConnection& c) {
      c.SetHost("127.0.0.1");
      c.SetPort(port_);
    };
  }
  void TearDown() override {
    // The server goes before the store, which it may still have open.
    server_.reset();
    imq::testing::dropTestStore(store_);
  }
  // The old server must already be dead: the new one is built before the assignment destroys the
  // old object, and the port would still be taken.
  void restartOnTheSamePort() {
    auto args = store_.arguments();
    args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port_)});
    server_ = std::make_unique<ServerProcess>(args);
  }
  OleVariant getOpen() { return net_.AppServer().Call("GetOpen", {}); }

  TestStore store_;
  std::unique_ptr<ServerProcess> server_;
  int port_ = 0;
  TNetConnection net_{"netImpBov"};
};

TEST_F(NetConnectionServer, ServerThatIsDownGivesAClearErrorNamingHostAndPort) {
  server_->kill();
  const std::string where = "127.0.0.1:" + std::to_string(port_);
  // The literal is UTF-8, while the client's error texts are compared in 1252.
  const std::string text = utf8ToCp1252(
      "Não foi possível conectar ao servidor de aplicação em " + where +
      ": a conexão foi recusada. Verifique se o servidor de aplicação está em execução em " +
      where +
      ".");
  // With exceptions off, a failed connect only leaves its text in LastError. The call below throws
  // all the same, with the same text.
  net_.SetThrowException(false);
  EXPECT_NO_THROW(net_.SetConnected(true));
  EXPECT_FALSE(net_.Connected());
  EXPECT_EQ(net_.LastError(), text);
  try {
    getOpen();
    FAIL() << "a call went through to a dead server";
  } catch (const EConnectionError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST_F(NetConnectionServer, ServerKilledBetweenTwoCallsThenStartedAgain) {
  net_.SetConnected(true);
  CheckResultServ(getOpen(), true, 0);
  server_->kill();
  // The client still believes it is connected, so this call is the one that discovers the loss and
  // drops the connection.
  EXPECT_THROW(getOpen(), EConnectionError);
  EXPECT_FALSE(net_.Connected());
  EXPECT_THROW(getOpen(), EConnectionError);  // still down: refused
  restartOnTheSamePort();
  EXPECT_NO_THROW(CheckResultServ(getOpen(), true, 0));
  EXPECT_TRUE(net_.Connected());
}

// A restart of the server between two imports is invisible: the next call reconnects first.
TEST_F(NetConnectionServer, ServerRestartedBetweenTwoCallsIsReconnectedBeforeTheSecond) {
  // SIGTERM lets the server close down in order; SIGKILL gives it no chance to. No call is made
  // while it is down, so the client gets no error to learn from.
  for (int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    net_.SetConnected(true);
    CheckResultServ(getOpen(), true, 0);
    server_->stop(signal);
    restartOnTheSamePort();
    EXPECT_NO_THROW(CheckResultServ(getOpen(), true, 0));
    EXPECT_TRUE(net_.Connected());
  }
}

}  // namespace
}  // namespace imq::net
