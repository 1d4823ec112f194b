// TNetConnection in a process whose main thread runs a Qt event loop, as in the host: a call
// made from inside an event handler blocks without running the loop, and a server that went
// away while the loop ran is noticed before the next call, which goes over a new connection.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <thread>

#include "host/net/netconnection.h"
#include "protocol/testing/scriptedserver.h"

namespace imq::net {
namespace {

using imq::testing::ScriptedServer;

void runLoopFor(int ms) {
  QTimer::singleShot(ms, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
}

TEST(NetConnectionEventLoop, CallFromAnEventHandler) {
  ScriptedServer server(ScriptedServer::attachingThen([](const std::string& r) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // timers fall due meanwhile
    return ScriptedServer::result(r, "\"ok\"");
  }));
  TNetConnection net;
  net.SetHost("127.0.0.1");
  net.SetPort(server.port());
  net.SetServerName("IMQ52800.rdmImpBovespa");
  OleVariant result;
  int timerTicks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++timerTicks; });
  QTimer::singleShot(0, [&] {
    ticker.start(1);
    int before = timerTicks;
    net.SetConnected(true);
    result = net.AppServer().Call("GetOpen", std::vector<OleVariant>{});
    EXPECT_EQ(timerTicks, before) << "the call let events through";
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  EXPECT_EQ(result, OleVariant("ok"));
}

TEST(NetConnectionEventLoop, ServerGoneWhileTheLoopRanIsReconnectedBeforeTheNextCall) {
  int calls = 0;
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    ScriptedServer::Reply reply = ScriptedServer::result(r, "1");
    if (++calls == 1) reply.then = ScriptedServer::Reply::Then::Close;
    return reply;
  }));
  TNetConnection net;
  net.SetHost("127.0.0.1");
  net.SetPort(server.port());
  net.SetServerName("IMQ52800.rdmImpBovespa");
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  runLoopFor(200);  // the socket sees the server close
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(calls, 2);  // the call went once, over the new connection
}

}  // namespace
}  // namespace imq::net

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
