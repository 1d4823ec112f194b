// TNetConnection against a scripted stand-in server: connecting, attaching, calls, by-reference
// write-back, and every way a server can fail a call. No QCoreApplication exists here.

#include "host/net/netconnection.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/codepage.h"
#include "protocol/testing/scriptedserver.h"

namespace imq::net {
namespace {

using imq::testing::ScriptedServer;
using namespace std::chrono_literals;

// A loopback port that nothing listens on.
int closedPort() {
  // Port 0, left by the zeroed address, lets the system pick a free port, and getsockname reads
  // back which one. The socket is bound but never put into listening, and closed again, so a later
  // connect to the port is refused at once and needs no timeout.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // In and out: getsockname reads the buffer's size from it and writes back the length of the
  // address.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is in network byte order, while SetPort takes a plain number. On a little-endian
  // machine port 5999 (0x176F) would read as 28439 (0x6F17) without the conversion.
  return ntohs(addr.sin_port);
}

// Fills in the settings only; nothing goes over the network until SetConnected(true) or
// AppServer(). Tests that need another host or object name set it after this call, since it
// overwrites both.
void pointAt(TNetConnection& net, int port) {
  net.SetHost("127.0.0.1");
  net.SetPort(port);
  net.SetServerName("IMQ52800.rdmImpBovespa");
}

// The component's texts are 1252; the tests spell them in UTF-8.
std::string utf8(const std::string& cp1252) {
  // Expected texts are compared on the UTF-8 side, so a text of the component goes through here
  // first; compared raw, an accented letter would differ (one byte 0xE3 in 1252, two bytes 0xC3
  // 0xA3 in UTF-8).
  return cp1252ToUtf8(cp1252);
}

// The whole text a refused connect must give, in UTF-8. The address stands in it twice, as the
// place that failed and as the place to check, so callers pass the very port they connected to.
std::string refusedText(int port) {
  const std::string where = "127.0.0.1:" + std::to_string(port);
  return "Não foi possível conectar ao servidor de aplicação em " + where +
         ": a conexão foi recusada. Verifique se o servidor de aplicação está em execução em " +
         where +
         ".";
}

// The quiet mode: with ThrowException off, the failure is seen through Connected() and LastError()
// alone, so the full text is checked there.
TEST(NetConnection, RefusedConnectWithoutThrowExceptionStaysDisconnected) {
  int port = closedPort();
  TNetConnection net;
  pointAt(net, port);
  net.SetThrowException(false);
  EXPECT_NO_THROW(net.SetConnected(true));
  EXPECT_FALSE(net.Connected());
  EXPECT_EQ(utf8(net.LastError()), refusedText(port));
}

TEST(NetConnection, RefusedConnectWithThrowExceptionRaisesNamingHostAndPort) {
  int port = closedPort();
  TNetConnection net;
  pointAt(net, port);
  // True is already the default; it is set here so that the test does not depend on that.
  net.SetThrowException(true);
  try {
    net.SetConnected(true);
    FAIL() << "connected to a closed port";
  } catch (const EConnectionError& e) {
    EXPECT_EQ(utf8(e.what()), refusedText(port));
  }
  EXPECT_FALSE(net.Connected());
}

// AppServer() has to hand back an object that can be called, so it cannot fail quietly: it raises
// even with ThrowException off. LastError() takes the same text, as for a failed SetConnected.
TEST(NetConnection, AppServerConnectsFirstAndRaisesWhateverThrowExceptionSays) {
  int port = closedPort();
  TNetConnection net;
  pointAt(net, port);
  net.SetThrowException(false);
  try {
    net.AppServer();
    FAIL() << "AppServer() returned without a server";
  } catch (const EConnectionError& e) {
    EXPECT_EQ(utf8(e.what()), refusedText(port));
  }
  EXPECT_EQ(utf8(net.LastError()), refusedText(port));
}

// The address set up front is one that must not be used, and the port is still 0. The opening can
// succeed only if host and port are read after BeforeConnect has run.
TEST(NetConnection, OpeningRunsBeforeConnectThenAttachesToServerName) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "[true,\"\",null]"); }));
  TNetConnection net;
  net.SetHost("203.0.113.1");  // replaced before the connect, as the screen's handler does
  net.SetServerName("IMQ52800.rdmImpBovespa");
  int runs = 0;
  net.BeforeConnect = [&](TNetConnection& c) {
    ++runs;
    c.SetHost("127.0.0.1");
    c.SetPort(server.port());
  };
  net.SetConnected(true);
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(runs, 1);
  net.SetConnected(true);  // already open: nothing happens
  EXPECT_EQ(runs, 1);
  // One request for two SetConnected(true): the second sent no attach either.
  ASSERT_EQ(server.requests().size(), 1u);
  // The exact bytes of an attach: ids start at 1, and with no access token the object's name is
  // the only parameter.
  EXPECT_EQ(server.requests()[0],
            "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"rpc.attach\","
            "\"params\":[\"IMQ52800.rdmImpBovespa\"]}");
  // An explicit close makes the next SetConnected(true) a full opening again: the handler runs a
  // second time and the server sees a second connection.
  net.SetConnected(false);
  EXPECT_FALSE(net.Connected());
  net.SetConnected(true);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(server.connections(), 2);
}

// The TCP connect succeeds here, so the wait that runs out is the one for the attach's answer. It
// is bounded by ConnectTimeout, not by the much longer CallTimeout, and the text names the 300 ms
// in force.
TEST(NetConnection, ServerThatTakesTheConnectionButNeverAttachesFailsWithinTheConnectTimeout) {
  ScriptedServer server([](const std::string&) { return ScriptedServer::hang(); });
  TNetConnection net;
  pointAt(net, server.port());
  net.SetThrowException(false);
  net.SetConnectTimeout(300ms);
  net.SetConnected(true);
  EXPECT_FALSE(net.Connected());
  const std::string where = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(utf8(net.LastError()),
            "O servidor de aplicação em " + where +
                " não respondeu em 300 ms; a conexão foi fechada. Verifique se o servidor de "
                "aplicação está em execução em " +
                where + ".");
}

TEST(NetConnection, AttachPresentsTheAccessTokenOfTheHostsSettingsOrItsOwn) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "1"); }));
  // The settings are shared by the whole process, so they are put back below before the checks;
  // otherwise the connections of later tests would send this token too. The \xE9 is a 1252 letter,
  // to show that the token is converted like other text: it leaves as \xC3\xA9.
  SetWebAccess({"s3cr\xE9t", false, ""});
  {
    TNetConnection net;
    pointAt(net, server.port());
    net.SetConnected(true);
    net.SetConnected(false);
    // An empty access that was set explicitly still wins over the host's, which holds the token at
    // this moment. The second attach therefore carries the name alone.
    net.SetAccess({});  // its own: none
    net.SetConnected(true);
  }
  SetWebAccess({});
  // One attach for each of the two openings, so index 0 is the one with the host's token and index
  // 1 the one with the empty access.
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_NE(server.requests()[0].find("\"params\":[\"IMQ52800.rdmImpBovespa\",\"s3cr\xC3\xA9t\"]"),
            std::string::npos)
      << server.requests()[0];
  EXPECT_NE(server.requests()[1].find("\"params\":[\"IMQ52800.rdmImpBovespa\"]"), std::string::npos)
      << server.requests()[1];
}

TEST(NetConnection, ServerThatClosedTheConnectionBetweenCallsIsReconnectedFirst) {
  std::atomic<int> calls{0};  // counted by the server's thread, read by this one
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    // The answer is the running count of calls that reached the server, so the values 1 and 2
    // below also show that neither call was sent twice.
    ScriptedServer::Reply reply = ScriptedServer::result(r, std::to_string(++calls));
    if (calls == 1) reply.then = ScriptedServer::Reply::Then::Close;  // answers, then goes
    return reply;
  }));
  TNetConnection net;
  pointAt(net, server.port());
  int opened = 0;
  net.BeforeConnect = [&](TNetConnection&) { ++opened; };
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  std::this_thread::sleep_for(50ms);  // the close reaches this side
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(2));
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(opened, 2);  // the reopening ran BeforeConnect, as every opening does
}

// An import's connection: what the server holds for it is not a new connection's, so a pinned
// connection found closed fails the call instead of opening again; unpinned, it reconnects.
TEST(NetConnection, APinnedConnectionTheServerClosedIsNotOpenedAgain) {
  // Attaches are answered apart and not counted. The first call is answered and the connection
  // then closed, which leaves the client with a good result and a dead connection.
  int calls = 0;
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    ScriptedServer::Reply reply = ScriptedServer::result(r, std::to_string(++calls));
    if (calls == 1) reply.then = ScriptedServer::Reply::Then::Close;
    return reply;
  }));
  TNetConnection net;
  pointAt(net, server.port());
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  // Pinned only after the first call, whose AppServer() had to open the connection.
  net.SetPinned(true);
  std::this_thread::sleep_for(50ms);  // the close reaches this side
  try {
    net.AppServer().Call("GetOpen", std::vector<OleVariant>{});
    FAIL() << "the call went over a new connection";
  } catch (const EConnectionLost& e) {
    EXPECT_EQ(utf8(e.what()), "A conexão com o servidor de aplicação em 127.0.0.1:" +
                                  std::to_string(server.port()) +
                                  " caiu durante a importação; ela não continua por uma nova "
                                  "conexão.");
  }
  // No second connection was even tried to the point of being accepted: the call failed on the
  // client's side.
  EXPECT_EQ(server.connections(), 1);
  // The refusal lasts only as long as the pin. The answer 2 shows that the pinned call never
  // reached the server; had it done so, this one would be answered 3.
  net.SetPinned(false);
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(2));
  EXPECT_EQ(server.connections(), 2);
}

// The attach's answer names what the server offers; a server that answers true offers nothing.
TEST(NetConnection, TheAttachAnswerSaysWhatTheServerOffers) {
  // Two shapes of attach answer. In the array the string is a feature name, while the number 7 is
  // passed over and does not become a feature called "7"; the plain true gives an empty list.
  for (const auto& [answer, offers] : {std::pair{std::string("[\"checked-clearing\",7]"), true},
                                       std::pair{std::string("true"), false}}) {
    SCOPED_TRACE(answer);
    // The copy under the same name is needed because a structured binding cannot be captured
    // directly before C++20.
    ScriptedServer server([answer = answer](const std::string& r) {
      return ScriptedServer::result(r, r.find("rpc.attach") != std::string::npos ? answer : "1");
    });
    TNetConnection net;
    pointAt(net, server.port());
    EXPECT_FALSE(net.ServerOffers("checked-clearing"));  // not connected: nothing known
    net.SetConnected(true);
    EXPECT_EQ(net.ServerOffers("checked-clearing"), offers);
    EXPECT_FALSE(net.ServerOffers("7"));
    net.SetConnected(false);
    // What was announced belongs to the connection and goes with it, so a caller must ask again
    // after each opening.
    EXPECT_FALSE(net.ServerOffers("checked-clearing"));
  }
}

TEST(NetConnection, HostNameIsLookedUp) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "1"); }));
  TNetConnection net;
  pointAt(net, server.port());
  // Set after pointAt, which would put the numeric address back.
  net.SetHost("localhost");
  // The bare {} picks the initializer_list overload, so this is a call with an empty list of
  // by-reference arguments; other tests name the vector of values to take the by-value overload.
  EXPECT_EQ(net.AppServer().Call("GetOpen", {}), OleVariant(1));
}

TEST(NetConnection, UnknownHostNameGivesAClearError) {
  TNetConnection net;
  pointAt(net, 5999);
  // The .invalid domain is reserved never to exist, so the lookup fails on any network and the
  // port is not reached.
  net.SetHost("no-such-host.invalid");
  net.SetThrowException(false);
  net.SetConnected(true);
  // rfind from position 0 returns 0 only when the text starts with the given words. What follows
  // the colon is the reason for the failed lookup, which is not pinned down here; the raw text is
  // printed on a mismatch.
  EXPECT_EQ(utf8(net.LastError())
                .rfind("Não foi possível conectar ao servidor de aplicação em "
                       "no-such-host.invalid:5999: ",
                       0),
            0u)
      << net.LastError();
}

// The server's own text of the error (English) is for its log; the user reads the client's.
TEST(NetConnection, RefusedAttachRaisesTheClientsTextForItsCode) {
  // Every request gets this error. Its id 1 matches the attach, the first request of the
  // connection, so it counts as a proper answer to it.
  ScriptedServer server([](const std::string&) {
    return ScriptedServer::send(
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":-32001,"
        "\"message\":\"this server offers no object named \\\"IMQ5.nada\\\"\"}}");
  });
  TNetConnection net;
  pointAt(net, server.port());
  net.SetServerName("IMQ5.nada");
  try {
    net.SetConnected(true);
    FAIL();
  } catch (const EConnectionError& e) {
    const std::string where = "127.0.0.1:" + std::to_string(server.port());
    // Built from the code, the object's name and the address; none of the server's English message
    // appears in it.
    EXPECT_EQ(utf8(e.what()), "O servidor de aplicação em " + where +
                                  " não oferece o objeto \"IMQ5.nada\". Verifique se " + where +
                                  " é o endereço do servidor de aplicação deste módulo.");
  }
  // A connection without an attached object is of no use for calls, so a refused attach ends it,
  // unlike an error answer to a later call.
  EXPECT_FALSE(net.Connected());
}

TEST(NetConnection, ByReferenceArgumentsTakeTheValuesHandedBack) {
  ScriptedServer server(ScriptedServer::attachingThen([](const std::string& r) {
    // The second list is what the server hands back by reference: one value per argument, in the
    // order of the arguments.
    return ScriptedServer::result(r, "[true,\"\",null]", "[\"01\",\"2004\",\"02\"]");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  OleVariant month("12"), year("2003"), day("30");
  // Pointers make the arguments by reference, so the three variables are overwritten: "12",
  // "2003", "30" become "01", "2004", "02". They must outlive the call.
  OleVariant result = net.AppServer().Call("SetDelDtSup", {&month, &year, &day});
  EXPECT_EQ(result, VarArrayOf({true, "", OleVariant()}));
  EXPECT_EQ(month, OleVariant("01"));
  EXPECT_EQ(year, OleVariant("2004"));
  EXPECT_EQ(day, OleVariant("02"));
  // Request 0 was the attach, so the call is request 1 and carries id 2: ids run on through a
  // connection. The old values are sent, since the write-back happens after the answer.
  EXPECT_EQ(server.requests().at(1),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"SetDelDtSup\","
            "\"params\":[\"12\",\"2003\",\"30\"]}");

  // By value: the caller's values stay.
  std::vector<OleVariant> byValue = {"12", "2003", "30"};
  net.AppServer().Call("SetDelDtSup", byValue);
  EXPECT_EQ(byValue[0], OleVariant("12"));
}

TEST(NetConnection, TextLeavesAsUtf8AndComesBackAs1252) {
  ScriptedServer server(ScriptedServer::attachingThen([](const std::string& r) {
    // The bytes are UTF-8 as on the wire. The euro sign takes three bytes there and comes back as
    // the single 1252 byte 0x80, a place where 1252 differs from Latin-1.
    return ScriptedServer::result(r, "[true,\"Cota\xC3\xA7\xC3\xA3o\",\"\xE2\x82\xAC\"]");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  OleVariant result = net.AppServer().Call("Echo", std::vector<OleVariant>{"30\xB0"});
  // The degree sign, 0xB0 in 1252, has to leave as the two bytes 0xC2 0xB0.
  EXPECT_NE(server.requests().at(1).find("\"30\xC2\xB0\""), std::string::npos);
  EXPECT_EQ(result, VarArrayOf({true, "Cota\xE7\xE3o", "\x80"}));
}

TEST(NetConnection, JsonRpcErrorRaisesTheClientsTextForItsCodeAndKeepsTheConnection) {
  ScriptedServer server(ScriptedServer::attachingThen([](const std::string& r) {
    // Id 1 went to the attach, so the refused call has id 2 and the one after it id 3. An error
    // under another id would count as an answer to another request and break the connection.
    std::string id = r.find("\"id\":2") != std::string::npos ? "2" : "3";
    if (id == "3") return ScriptedServer::result(r, "1");
    return ScriptedServer::send(
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32601,"
        "\"message\":\"no method \\\"Nada\\\"\"}}");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  try {
    net.AppServer().Call("Nada", std::vector<OleVariant>{});
    FAIL();
  } catch (const EConnectionError& e) {
    EXPECT_EQ(utf8(e.what()),
              "O servidor de aplicação em 127.0.0.1:" + std::to_string(server.port()) +
                  " recusou a chamada: o servidor não oferece esta operação; ele pode ser de "
                  "uma versão anterior.");
  }
  // An error answer is still a complete and valid answer, so the stream is in step and the
  // connection stays. The next call goes over it: one connection in all.
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  EXPECT_EQ(server.connections(), 1);
}

// Every way a call can break: the connection is dropped and the next call connects afresh.
struct Breakage {
  // Becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  // Makes the server's answer to the first call after the attach; it gets the request text so that
  // a case can answer under the right id.
  std::function<ScriptedServer::Reply(const std::string&)> reply;
  std::string textStart;  // the error text begins with this after "... at 127.0.0.1:PORT "
};

// Has no state of its own: it only gives the tests below their Breakage parameter.
class NetConnectionBrokenCall : public ::testing::TestWithParam<Breakage> {};

// Opens, breaks the first call in the way the case says, and then makes a second call on the same
// component. Later requests get a normal answer, so the second call succeeds only if the broken
// connection was replaced.
TEST_P(NetConnectionBrokenCall, RaisesAndReconnectsOnTheNextCall) {
  const Breakage& b = GetParam();
  std::atomic<int> calls{0};  // counted by the server's thread, read by this one
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    return ++calls == 1 ? b.reply(r) : ScriptedServer::result(r, "[true,\"\",null]");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  net.SetCallTimeout(300ms);
  // Large enough for the attach and the small packet, small enough that the OversizedFrame case
  // passes it with a header alone.
  net.SetMaxFrameSize(1024);
  net.SetConnected(true);
  try {
    net.AppServer().Call("SetDadosEtl", std::vector<OleVariant>{OleVariant::packet("{}")});
    FAIL() << "the call went through";
  } catch (const EConnectionError& e) {
    std::string text = utf8(e.what());
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(server.port())), std::string::npos) << text;
    EXPECT_NE(text.find(b.textStart), std::string::npos) << text;
    // The text is for the user, to whom a method name means nothing.
    EXPECT_EQ(text.find("SetDadosEtl"), std::string::npos) << "names the method: " << text;
  }
  EXPECT_FALSE(net.Connected());
  EXPECT_EQ(calls, 1);  // a call that was sent is never sent again by itself
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}),
            VarArrayOf({true, "", OleVariant()}));
  EXPECT_EQ(server.connections(), 2);
}

// The same failures for a call split in two: sent by Begin, found at End (after the caller has
// worked a while), never sent again.
TEST_P(NetConnectionBrokenCall, BegunCallFailsAtItsEndAndIsNotSentAgain) {
  const Breakage& b = GetParam();
  std::atomic<int> calls{0};  // counted by the server's thread, read by this one
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    return ++calls == 1 ? b.reply(r) : ScriptedServer::result(r, "[true,\"\",null]");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  net.SetCallTimeout(300ms);
  net.SetMaxFrameSize(1024);
  net.SetConnected(true);
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{}")});
  // True even when the server has already closed the connection or sent rubbish: Begin does not
  // look at the answer, so nothing is known of the failure until End.
  EXPECT_TRUE(net.CallPending());
  std::this_thread::sleep_for(50ms);  // whatever the server does reaches this side
  try {
    net.AppServer().End();
    FAIL() << "the call went through";
  } catch (const EConnectionError& e) {
    std::string text = utf8(e.what());
    EXPECT_NE(text.find(b.textStart), std::string::npos) << text;
  }
  // End uses up the begun call when it raises too, so a caller must not call End again for it.
  EXPECT_FALSE(net.CallPending());
  EXPECT_FALSE(net.Connected());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}),
            VarArrayOf({true, "", OleVariant()}));
  EXPECT_EQ(server.connections(), 2);
}

// Each case runs through both tests above, so its answer must fail a whole call and a split one
// with the same text. The last case hands back two values for one by-value argument: the count is
// checked even where the values themselves would be dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetConnectionBrokenCall,
    ::testing::Values(
        Breakage{"ServerDies", [](const std::string&) { return ScriptedServer::close(); },
                 "foi interrompida: o servidor fechou a conexão. Verifique se o "
                 "servidor de aplicação está em execução em 127.0.0.1:"},
        Breakage{"ServerDiesMidFrame",
                 [](const std::string&) {
                   // A frame starts with its length in four bytes, high byte first. This one
                   // announces 0x20 = 32 bytes and delivers 4 before the close. The size 8 is
                   // given because the text starts with zero bytes, at which a plain string
                   // literal would end.
                   return ScriptedServer::close(std::string("\0\0\0\x20{\"js", 8));
                 },
                 "foi interrompida"},
        Breakage{"ServerHangs", [](const std::string&) { return ScriptedServer::hang(); },
                 "não respondeu em 300 ms; a conexão foi fechada"},
        Breakage{"NotJson", [](const std::string&) { return ScriptedServer::send("<html>"); },
                 "enviou uma resposta inválida: a resposta não é JSON válido"},
        Breakage{"NotJsonRpc", [](const std::string&) { return ScriptedServer::send("{\"a\":1}"); },
                 "enviou uma resposta inválida"},
        Breakage{"OversizedFrame",
                 [](const std::string&) {
                   // The header announces 0x1000 = 4096 bytes, over the 1024 set by the tests, and
                   // one byte follows. The frame has to be refused on its header; waiting for the
                   // rest would end in a different error text.
                   return ScriptedServer::Reply{std::string("\0\0\x10\0", 4) + "{", {}};
                 },
                 "enviou uma resposta inválida: a resposta passa do tamanho máximo de 1024 "
                 "bytes"},
        Breakage{"AnswerToAnotherRequest",
                 [](const std::string&) {
                   // The attach was 1 and the call is 2, so 99 fits neither. The answer is
                   // otherwise well formed: the id alone makes it unusable.
                   return ScriptedServer::send(
                       "{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":{\"value\":1,\"byref\":[]}}");
                 },
                 "a resposta é a outro pedido"},
        Breakage{"WrongByrefCount",
                 [](const std::string& r) { return ScriptedServer::result(r, "1", "[1,2]"); },
                 "ela devolve 2 valores por referência para 1 argumentos"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetConnection, HostileNestingInAnAnswerRaisesAClearErrorAndReconnects) {
  // Far deeper than any reader could recurse: the answer is refused at its limit.
  const std::string replies[] = {
      std::string(100000, '[') + std::string(100000, ']'),  // the value
      std::string(100000, '['),                             // the value, unclosed
  };
  // At most 200,000 brackets, far below the default frame limit of 64 MiB, so it is the nesting
  // and not the size that has to stop the reader.
  for (const std::string& value : replies) {
    bool first = true;
    ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
      // exchange returns the old value and leaves false: the first call gets the nested answer,
      // later ones a plain 1.
      if (!std::exchange(first, false)) return ScriptedServer::result(r, "1");
      return ScriptedServer::result(r, value);
    }));
    TNetConnection net;
    pointAt(net, server.port());
    net.SetConnected(true);
    try {
      net.AppServer().Call("GetOpen", std::vector<OleVariant>{});
      FAIL() << "the call went through";
    } catch (const EConnectionError& e) {
      // Matched only up to these words, which leaves open how the reason goes on.
      EXPECT_NE(utf8(e.what()).find(
                    "enviou uma resposta inválida: a resposta não é"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(1));
  }
}

TEST(NetConnection, RequestOverTheMaximumIsNotSentAndKeepsTheConnection) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "1"); }));
  TNetConnection net;
  pointAt(net, server.port());
  // The attach takes 82 bytes and fits; the request below carries 300 letters and does not.
  net.SetMaxFrameSize(200);
  net.SetConnected(true);
  std::string big = "{\"rows\":\"" + std::string(300, 'x') + "\"}";
  EXPECT_THROW(
      net.AppServer().Call("SetDadosEtl", std::vector<OleVariant>{OleVariant::packet(big)}),
      EConnectionError);
  // The size is checked before any byte leaves, so the server is not left with half a frame and
  // the connection can go on. Compare OversizedFrame, where an answer over the limit does end it.
  EXPECT_TRUE(net.Connected());
  EXPECT_EQ(server.requests().size(), 1u);  // only the attach
}

// ---- A call in two halves ----------------------------------------------------------------

TEST(NetConnection, BeginSendsTheRequestAndEndReadsItsAnswer) {
  std::atomic<int> received{0};
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    ++received;
    // Values handed back for arguments sent by value are dropped.
    const bool packet = r.find("SetDadosEtl") != std::string::npos;
    // The packet call has one argument and gets one value back, GetOpen has none and gets none. A
    // surplus of values would break the connection, as in the WrongByrefCount case.
    return ScriptedServer::result(r, "[true,\"\",5]", packet ? "[9]" : "[]");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  // AppServer() opens and attaches here, so Begin works on a fresh component just as Call does.
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{\"a\":1}")});
  // The request is on its way before End is called.
  for (int i = 0; i < 200 && received == 0; ++i) std::this_thread::sleep_for(10ms);
  // The loop above gives the server's thread up to 2 seconds (200 times 10 ms) to see the request,
  // with no End called yet.
  EXPECT_EQ(received, 1);
  EXPECT_TRUE(net.CallPending());
  std::this_thread::sleep_for(20ms);  // the answer waits on the socket: no reconnect for it
  // The 9 handed back shows up nowhere: a split call takes its arguments by value, so End returns
  // the result alone.
  EXPECT_EQ(net.AppServer().End(), VarArrayOf({true, "", 5}));
  EXPECT_FALSE(net.CallPending());
  EXPECT_EQ(server.connections(), 1);
  // The packet travels as nested JSON under "$packet", not as a quoted string.
  EXPECT_NE(server.requests()[1].find("\"method\":\"SetDadosEtl\",\"params\":[{\"$packet\":"
                                      "{\"a\":1}}]"),
            std::string::npos)
      << server.requests()[1];
  // The connection goes on as after any call.
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), VarArrayOf({true, "", 5}));
}

TEST(NetConnection, ACallWhileOneIsInFlightReadsThatAnswerFirstAndKeepsItForEnd) {
  std::atomic<int> calls{0};  // counted by the server's thread, read by this one
  // The count is the answer, so 1 belongs to the begun call and 2 to the Call. Were the two
  // answers mixed up, the values below would be swapped.
  ScriptedServer server(ScriptedServer::attachingThen(
      [&](const std::string& r) { return ScriptedServer::result(r, std::to_string(++calls)); }));
  TNetConnection net;
  pointAt(net, server.port());
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{}")});
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(net.AppServer().Call("SetHistorico", std::vector<OleVariant>{OleVariant("failed")}),
            OleVariant(2));
  // The first answer has already been read off the connection, but the call stays pending until
  // its End collects it.
  EXPECT_TRUE(net.CallPending());
  EXPECT_EQ(net.AppServer().End(), OleVariant(1));
  EXPECT_EQ(server.connections(), 1);
  EXPECT_EQ(calls, 2);
}

TEST(NetConnection, AFailureOfTheCallInFlightIsKeptForEndAndTheNextCallGoesOverANewConnection) {
  std::atomic<int> calls{0};  // counted by the server's thread, read by this one
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& r) {
    return ++calls == 1 ? ScriptedServer::close() : ScriptedServer::result(r, "7");
  }));
  TNetConnection net;
  pointAt(net, server.port());
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{}")});
  std::this_thread::sleep_for(50ms);
  // The Call finds the begun call's connection dead but does not raise for it: that failure is put
  // aside, and the Call gets its own answer, 7, over a second connection.
  EXPECT_EQ(net.AppServer().Call("GetOpen", std::vector<OleVariant>{}), OleVariant(7));
  try {
    net.AppServer().End();
    FAIL() << "the call in flight went through";
  } catch (const EConnectionError& e) {
    EXPECT_NE(utf8(e.what()).find("foi interrompida"), std::string::npos) << utf8(e.what());
  }
  EXPECT_EQ(calls, 2);  // the lost call was not sent again
  EXPECT_EQ(server.connections(), 2);
}

TEST(NetConnection, ClosingWithACallInFlightFailsItsEnd) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "1"); }));
  TNetConnection net;
  pointAt(net, server.port());
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{}")});
  // Here the caller closes, not the server. The begun call is not forgotten: its End still has to
  // be made, and raises with a text of its own for this case.
  net.SetConnected(false);
  try {
    net.AppServer().End();
    FAIL() << "the answer of a closed connection was read";
  } catch (const EConnectionError& e) {
    EXPECT_NE(utf8(e.what()).find("a conexão foi fechada antes da resposta"), std::string::npos)
        << utf8(e.what());
  }
  // The attach and the call, each once; the server's thread may read the call only now.
  for (int i = 0; i < 250 && server.requests().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A third request would mean that End had connected again and repeated the call.
  EXPECT_EQ(server.requests().size(), 2u);
}

// Two Begins may wait for their Ends, answered in order, their answers taken apart when they
// arrive together; a third Begin is refused unsent, and a Call first reads what is pending.
TEST(NetConnection, TwoBeginsAtATimeEndedInOrder) {
  ScriptedServer server(ScriptedServer::attachingThen([](const std::string& r) {
    // Finds the number inside the packet. The key with its quotes and colon is 4 characters long,
    // so {"n":2} gives "2". One character is taken, which limits the test to single digits; a
    // request without the key, GetOpen, is answered 0.
    const auto at = r.find("\"n\":");
    return ScriptedServer::result(r, at == std::string::npos ? "0" : r.substr(at + 4, 1));
  }));
  TNetConnection net;
  pointAt(net, server.port());
  // AppServer() connects first, so what raises is End itself. It is a logic_error because the
  // caller broke the order of calls; the connection is not at fault and stays open.
  EXPECT_THROW(net.AppServer().End(), std::logic_error);
  auto begin = [&](int n) {
    net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{\"n\":" + std::to_string(n) + "}")});
  };
  begin(1);
  begin(2);
  EXPECT_EQ(net.CallsPending(), 2);
  // kMaxCallsBegun is 2 and both places are taken. The refused call leaves no trace: the Ends
  // below return 1, 2 and 4.
  EXPECT_THROW(begin(3), std::logic_error);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // both answers are in
  // Takes the oldest call, and so frees a place for the next Begin.
  EXPECT_EQ(net.AppServer().End(), OleVariant(1));
  begin(4);
  // Calls 2 and 4 are in flight here. The Call has to read both of their answers before its own 0,
  // and keeps them in order for the two Ends that follow.
  EXPECT_EQ(net.AppServer().Call("GetOpen", {}), OleVariant(0));
  EXPECT_EQ(net.AppServer().End(), OleVariant(2));
  EXPECT_EQ(net.AppServer().End(), OleVariant(4));
  EXPECT_THROW(net.AppServer().End(), std::logic_error);
  EXPECT_EQ(server.requests().size(), 5u);  // the attach, 1, 2, 4 and the call
  EXPECT_TRUE(net.Connected());
}

TEST(NetConnection, ABeginThatCannotBeSentRaisesAtOnceAndLeavesNothingPending) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "1"); }));
  TNetConnection net;
  pointAt(net, server.port());
  net.SetMaxFrameSize(200);
  net.SetConnected(true);
  std::string big = "{\"rows\":\"" + std::string(300, 'x') + "\"}";
  // A request too large to send fails at its Begin, not at its End, so the caller must not follow
  // it with an End.
  EXPECT_THROW(net.AppServer().Begin("SetDadosEtl", {OleVariant::packet(big)}), EConnectionError);
  EXPECT_FALSE(net.CallPending());
  EXPECT_TRUE(net.Connected());
  // The failed Begin took neither a place nor the connection: the next one works over the same
  // component.
  net.AppServer().Begin("SetDadosEtl", {OleVariant::packet("{}")});
  EXPECT_EQ(net.AppServer().End(), OleVariant(1));
}

TEST(NetConnection, WorksInAThreadOfItsOwn) {
  ScriptedServer server(ScriptedServer::attachingThen(
      [](const std::string& r) { return ScriptedServer::result(r, "\"ok\""); }));
  OleVariant result;
  std::thread worker([&] {
    // The component is created, used and destroyed inside the worker, which runs no event loop;
    // the waits of a call do not need one.
    TNetConnection net;
    pointAt(net, server.port());
    result = net.AppServer().Call("GetOpen", std::vector<OleVariant>{});
  });
  // The join comes before result is read, so the two threads never touch it at the same time.
  worker.join();
  EXPECT_EQ(result, OleVariant("ok"));
}

}  // namespace
}  // namespace imq::net
