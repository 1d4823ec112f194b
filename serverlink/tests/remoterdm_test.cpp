// The remote methods as the module calls them: names, arguments in order, by-reference
// write-back, and a fresh AppServer() for every call.

#include "serverlink/remoterdm.h"

#include <gtest/gtest.h>

#include "protocol/rdmcontract.h"
#include "protocol/testing/scriptedserver.h"

namespace imq::serverlink {
namespace {

using imq::testing::ScriptedServer;

// The connection is already open when a test body starts. Opening it used request id 1 for the
// attach, so the first call a test makes carries id 2. After the attach, each request gets the
// same answer, a success with payload 7, plus whatever byref_ holds at that moment.
class RemoteRdm : public ::testing::Test {
 protected:
  RemoteRdm()
      : server_(ScriptedServer::attachingThen([this](const std::string& request) {
          // byref_ is read when the request arrives, not when the server is built, so a test can
          // set it at any time before its call.
          return ScriptedServer::result(request, "[true,\"\",7]", byref_);
        })) {
    net_.SetServerName(protocol::kServerObjectName);
    // The port is known only once the scripted server exists, so it is supplied at connect time.
    // The hook runs again on a reconnect, which is what connects_ counts.
    net_.BeforeConnect = [this](net::TNetConnection& c) {
      ++connects_;
      c.SetHost("127.0.0.1");
      c.SetPort(server_.port());
    };
    net_.SetConnected(true);
  }

  // Calling back() needs at least one request; the attach made in the constructor guarantees it.
  std::string lastRequest() const { return server_.requests().back(); }

  // Declared before server_, whose handler reads it: it is built earlier and destroyed later than
  // the server.
  std::string byref_ = "[]";
  ScriptedServer server_;
  net::TNetConnection net_;
  int connects_ = 0;
  // Holds a reference to net_, so it has to stay below it in the declaration order.
  RemoteRdmImpBovespa rdm_{net_};
};

TEST_F(RemoteRdm, GetOpenTakesNoArguments) {
  EXPECT_EQ(rdm_.GetOpen(), VarArrayOf({true, "", 7}));
  EXPECT_EQ(lastRequest(), "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"GetOpen\",\"params\":[]}");
}

TEST_F(RemoteRdm, SetDelDtSupSendsMonthYearDayAndTakesBackWhatTheServerHandsBack) {
  // Each value differs from the one sent in the same position, so a missing or misplaced
  // write-back shows up in the checks on month, year and day.
  byref_ = "[\"01\",\"2004\",\"02\"]";
  OleVariant month("12"), year("2003"), day("30");
  EXPECT_EQ(rdm_.SetDelDtSup(month, year, day), VarArrayOf({true, "", 7}));
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"SetDelDtSup\","
            "\"params\":[\"12\",\"2003\",\"30\"]}");
  EXPECT_EQ(month, OleVariant("01"));
  EXPECT_EQ(year, OleVariant("2004"));
  EXPECT_EQ(day, OleVariant("02"));
}

TEST_F(RemoteRdm, SetDadosEtlSendsThePacketByValue) {
  // The server offers a changed packet as write-back. SetDadosEtl passes its arguments as values
  // rather than pointers, so the caller's packet must come out untouched.
  byref_ = "[{\"$packet\":{\"changed\":true}}]";
  const OleVariant packet = OleVariant::packet("{\"fields\":[],\"changes\":[]}");
  rdm_.SetDadosEtl(packet);
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"SetDadosEtl\","
            "\"params\":[{\"$packet\":{\"fields\":[],\"changes\":[]}}]}");
  EXPECT_EQ(packet.packetJson(), "{\"fields\":[],\"changes\":[]}");
}

TEST_F(RemoteRdm, SetHistoricoSendsStateFileNameAndErrorText) {
  // The file name is in 1252 bytes and must travel as UTF-8: E7 becomes C3 A7 and F5 becomes C3
  // B5. The literal is split because the "e" that follows would otherwise be read as another hex
  // digit. "failed" takes the closing path, but with no clearing before it there is no token, so
  // exactly three arguments go.
  EXPECT_EQ(rdm_.SetHistorico("failed",
                              "cota\xE7\xF5"
                              "es.txt",
                              "Linha 4"),
            VarArrayOf({true, "", 7}));
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"SetHistorico\","
            "\"params\":[\"failed\",\"cota\xC3\xA7\xC3\xB5"
            "es.txt\",\"Linha 4\"]}");
}

TEST_F(RemoteRdm, GetHistoricoSendsTheLimit) {
  rdm_.GetHistorico(20);
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"GetHistorico\",\"params\":[20]}");
}

TEST_F(RemoteRdm, SetDadosEtlInTwoHalvesSendsAtBeginAndAnswersAtEnd) {
  rdm_.BeginSetDadosEtl(OleVariant::packet("{\"fields\":[],\"changes\":[]}"));
  EXPECT_TRUE(net_.CallPending());
  EXPECT_EQ(rdm_.EndSetDadosEtl(), VarArrayOf({true, "", 7}));
  EXPECT_FALSE(net_.CallPending());
  // The id is still 2: End only collects the answer and sends no request of its own.
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"SetDadosEtl\","
            "\"params\":[{\"$packet\":{\"fields\":[],\"changes\":[]}}]}");
  EXPECT_EQ(connects_, 1);
}

// The next packet is made while one is in flight: nothing goes until its Begin, and a packet
// too big to go raises at that Begin, after the one in flight was ended, as a Begin would.
TEST_F(RemoteRdm, APreparedPacketGoesAtItsBegin) {
  rdm_.BeginSetDadosEtl(OleVariant::packet("{\"n\":1}"));
  rdm_.PrepareSetDadosEtl(OleVariant::packet("{\"n\":2}"));
  EXPECT_EQ(rdm_.EndSetDadosEtl(), VarArrayOf({true, "", 7}));
  // With packet 2 already prepared the server has seen just two requests, so Prepare put nothing
  // on the wire.
  EXPECT_EQ(server_.requests().size(), 2u);  // attach, packet 1
  rdm_.BeginPreparedSetDadosEtl();
  EXPECT_EQ(rdm_.EndSetDadosEtl(), VarArrayOf({true, "", 7}));
  // Id 3 follows the first packet's id 2 directly; preparing and ending used up no further
  // request.
  EXPECT_EQ(lastRequest(),
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"SetDadosEtl\","
            "\"params\":[{\"$packet\":{\"n\":2}}]}");
  // Begin moves the prepared packet out and resets the slot, so one Prepare serves one Begin. The
  // second Begin raises before it asks for the connection.
  EXPECT_THROW(rdm_.BeginPreparedSetDadosEtl(), std::logic_error);

  // The packet below holds 100 filler characters, so it cannot fit a 64-byte frame. Prepare still
  // returns normally and the error waits for Begin.
  net_.SetMaxFrameSize(64);
  rdm_.PrepareSetDadosEtl(OleVariant::packet("{\"n\":\"" + std::string(100, 'x') + "\"}"));
  EXPECT_THROW(rdm_.BeginPreparedSetDadosEtl(), EConnectionError);
  EXPECT_FALSE(net_.CallPending());
  EXPECT_TRUE(net_.Connected());
  // The attach and the packets numbered 1 and 2: the oversized one never reached the server, and
  // the connection stayed open.
  EXPECT_EQ(server_.requests().size(), 3u);
}

TEST(RdmImpBovespa, WithoutHalvesOfItsOwnBeginCallsSetDadosEtlAndEndHandsBackItsResult) {
  // Overrides none of the Begin, End or Pending methods, so the calls below run the interface's
  // own versions on top of this SetDadosEtl.
  struct Synchronous final : IRdmImpBovespa {
    OleVariant GetOpen() override { return {}; }
    OleVariant SetDelDtSup(OleVariant&, OleVariant&, OleVariant&) override { return {}; }
    OleVariant SetDadosEtl(const OleVariant& packet) override {
      packets.push_back(packet.packetJson());
      // The packet is recorded before the count is tested, so the third one to get here raises.
      // The Begin refused further down never gets here and does not count, which leaves the packet
      // with n 3 as the third.
      if (packets.size() == 3) throw EConnectionError("gone");
      return MakeResultOk(static_cast<std::int32_t>(packets.size()));
    }
    std::vector<std::string> packets;
  } rdm;
  EXPECT_THROW(rdm.EndSetDadosEtl(), std::logic_error);
  rdm.BeginSetDadosEtl(OleVariant::packet("{\"n\":1}"));
  EXPECT_EQ(rdm.packets, std::vector<std::string>{"{\"n\":1}"});
  rdm.BeginSetDadosEtl(OleVariant::packet("{\"n\":2}"));
  EXPECT_EQ(rdm.SetDadosEtlPending(), 2);
  // Two results are already waiting, so a third Begin is refused before SetDadosEtl runs; the
  // packet count stays at 2.
  EXPECT_THROW(rdm.BeginSetDadosEtl(OleVariant::packet("{}")), std::logic_error);
  EXPECT_EQ(rdm.packets.size(), 2u);
  // Results come back in the order the packets were begun, first 1 and then 2.
  EXPECT_EQ(rdm.EndSetDadosEtl(), MakeResultOk(1));
  EXPECT_EQ(rdm.EndSetDadosEtl(), MakeResultOk(2));
  // A call that raises raises at Begin, and leaves nothing to end.
  EXPECT_THROW(rdm.BeginSetDadosEtl(OleVariant::packet("{\"n\":3}")), EConnectionError);
  EXPECT_THROW(rdm.EndSetDadosEtl(), std::logic_error);
}

TEST(RdmImpBovespa, TheHistoryMethodsAnswerSuccessWhereTheyAreNotKept) {
  struct NoHistory final : IRdmImpBovespa {
    OleVariant GetOpen() override { return {}; }
    OleVariant SetDelDtSup(OleVariant&, OleVariant&, OleVariant&) override { return {}; }
    OleVariant SetDadosEtl(const OleVariant&) override { return {}; }
  } rdm;
  // CheckResultServ hands back the payload of a successful result, here null.
  EXPECT_TRUE(CheckResultServ(rdm.SetHistorico("started", "q.txt", ""), true, 0).isNull());
  const OleVariant rows = CheckResultServ(rdm.GetHistorico(10), true, 0);
  ASSERT_TRUE(rows.isArray());
  EXPECT_TRUE(rows.toArray().empty());
  // The latest date is unknown there, as on a server without the method.
  try {
    CheckResultServ(rdm.GetDtMax(), true, 0);
    FAIL() << "a date was given";
  } catch (const EServerResult& e) {
    EXPECT_EQ(e.code(), refusal::kMethodUnknown);
  }
}

TEST_F(RemoteRdm, GetDtMaxTakesNoArguments) {
  EXPECT_EQ(rdm_.GetDtMax(), VarArrayOf({true, "", 7}));
  EXPECT_EQ(lastRequest(), "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"GetDtMax\",\"params\":[]}");
}

// A server older than GetDtMax answers it with "method not found": the date is unknown, the
// connection goes on. Any other protocol fault stays one.
TEST(RemoteRdmOfAnOlderServer, GetDtMaxIsTheRefusalMethodUnknown) {
  // The handler captures this by reference, so changing it later changes the answer of the same
  // running server.
  int code = -32601;
  ScriptedServer server(ScriptedServer::attachingThen([&](const std::string& request) {
    // The 5 is the length of the quoted key with its colon; the id runs from there to the next
    // comma. The error reply has to repeat it to match the request.
    const std::size_t at = request.find("\"id\":") + 5;
    const std::string id = request.substr(at, request.find(',', at) - at);
    if (request.find("GetDtMax") == std::string::npos)
      return ScriptedServer::result(request, "[true,\"\",null]");
    return ScriptedServer::send("{\"jsonrpc\":\"2.0\",\"id\":" + id + ",\"error\":{\"code\":" +
                                std::to_string(code) + ",\"message\":\"no such method\"}}");
  }));
  net::TNetConnection net;
  net.SetServerName(protocol::kServerObjectName);
  net.SetHost("127.0.0.1");
  net.SetPort(server.port());
  net.SetConnected(true);
  RemoteRdmImpBovespa rdm(net);
  try {
    CheckResultServ(rdm.GetDtMax(), true, 0);
    FAIL() << "a date was given";
  } catch (const EServerResult& e) {
    EXPECT_EQ(e.code(), refusal::kMethodUnknown);
    // The text must not expose the remote method's name.
    EXPECT_EQ(std::string(e.what()).find("GetDtMax"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(CheckResultServ(rdm.GetOpen(), true, 0).isNull());
  EXPECT_EQ(server.connections(), 1);
  // In JSON-RPC, -32601 means method not found and -32602 invalid params. GetDtMax turns only the
  // first into a refusal and rethrows the rest.
  code = -32602;
  EXPECT_THROW(rdm.GetDtMax(), EConnectionError);
}

TEST_F(RemoteRdm, EveryCallAsksTheConnectionAfresh) {
  rdm_.GetOpen();
  net_.SetConnected(false);
  rdm_.GetOpen();  // reconnects, running BeforeConnect again
  // One connect from the fixture and one from the second GetOpen, whose AppServer() call found the
  // connection closed.
  EXPECT_EQ(connects_, 2);
  EXPECT_EQ(server_.connections(), 2);
}

// An import against a server that offers the checked clearing: the clearing tells the file's
// last date and which later quotes may go, keeps the token it hands back, and every later write
// presents it until the closing; against one that does not, the module's own arguments go.
TEST(RemoteRdmImport, TheClearingsTokenGoesWithEveryWriteOfTheImportOnly) {
  for (const bool offers : {true, false}) {
    SCOPED_TRACE(offers ? "a server with the check" : "an older server");
    // This handler answers the attach itself, because that reply is where the server lists the
    // features it offers.
    ScriptedServer server([offers](const std::string& r) {
      if (r.find("rpc.attach") != std::string::npos)
        return ScriptedServer::result(
            r, offers ? "[\"checked-clearing\",\"refuses-after-failed-packet\"]" : "true");
      if (r.find("SetDelDtSup") != std::string::npos)
        return ScriptedServer::result(r, offers ? "[true,\"\",\"t0k3n\"]" : "[true,\"\",null]",
                                      offers ? "[\"12\",\"2003\",\"29\",[\"2003\",\"12\","
                                               "\"30\"],[\"2004\",\"01\",\"05\"]]"
                                             : "[\"12\",\"2003\",\"29\"]");
      return ScriptedServer::result(r, "[true,\"\",null]");
    });
    net::TNetConnection net;
    net.SetHost("127.0.0.1");
    net.SetPort(server.port());
    net.SetServerName(protocol::kServerObjectName);
    RemoteRdmImpBovespa rdm(net);
    // The connection was never opened explicitly; this call opens it, so the attach is request 0
    // and "started" is request 1.
    rdm.SetHistorico("started", "A.TXT", "");
    OleVariant month("12"), year("2003"), day("29");
    // replaceAny is false and replaceUpTo has its three parts, so the fifth argument goes as the
    // date array 2004, 01, 05.
    LaterQuotes later{"2003", "12", "30", false, std::vector<std::string>{"2004", "01", "05"}};
    rdm.SetDelDtSup(month, year, day, later);
    // Pinning depends on the clearing's success alone, so it holds for the older server too, which
    // hands back no token.
    EXPECT_TRUE(net.Pinned());
    EXPECT_EQ(rdm.SetDadosEtlInFlightAllowed(), offers ? 2 : 1);
    rdm.SetDadosEtl(OleVariant::packet("{}"));
    rdm.SetHistorico("completed", "A.TXT", "");
    EXPECT_FALSE(net.Pinned());
    rdm.SetDadosEtl(OleVariant::packet("{}"));  // outside the import: no token
    const auto requests = server.requests();
    // In order: attach, started, clearing, packet, completed, and the packet sent after the
    // closing.
    ASSERT_EQ(requests.size(), 6u);
    const std::string token = offers ? ",\"t0k3n\"" : "";
    EXPECT_NE(requests[2].find(offers ? "\"params\":[\"12\",\"2003\",\"29\",[\"2003\",\"12\","
                                        "\"30\"],[\"2004\",\"01\",\"05\"]]"
                                      : "\"params\":[\"12\",\"2003\",\"29\"]"),
              std::string::npos)
        << requests[2];
    EXPECT_NE(requests[3].find("\"params\":[{\"$packet\":{}}" + token + "]"), std::string::npos)
        << requests[3];
    EXPECT_NE(requests[4].find("\"params\":[\"completed\",\"A.TXT\",\"\"" + token + "]"),
              std::string::npos)
        << requests[4];
    // The bracket right after the packet proves that no second argument followed it.
    EXPECT_NE(requests[5].find("\"params\":[{\"$packet\":{}}]"), std::string::npos) << requests[5];
  }
}

// Replacing any later quote goes as true; none as false.
TEST(RemoteRdmImport, WhichLaterQuotesMayGoIsTrueFalseOrADate) {
  // The empty last member leaves replaceUpTo unset, so the plain value of replaceAny is sent
  // instead of a date.
  for (const auto& [later, sent] :
       {std::pair{LaterQuotes{"2003", "12", "30", true, {}}, std::string("true]")},
        std::pair{LaterQuotes{"2003", "12", "30", false, {}}, std::string("false]")}}) {
    ScriptedServer server([](const std::string& r) {
      // The clearing passes five arguments by reference, so its answer carries five values to
      // write back.
      return ScriptedServer::result(
          r,
          r.find("rpc.attach") != std::string::npos ? "[\"checked-clearing\"]" : "[true,\"\",null]",
          r.find("SetDelDtSup") != std::string::npos ? "[1,2,3,4,5]" : "[]");
    });
    net::TNetConnection net;
    net.SetHost("127.0.0.1");
    net.SetPort(server.port());
    net.SetServerName(protocol::kServerObjectName);
    RemoteRdmImpBovespa rdm(net);
    OleVariant month("12"), year("2003"), day("29");
    rdm.SetDelDtSup(month, year, day, later);
    // Matching from the last date through the closing bracket pins the flag down as the argument
    // right after that date and the final one.
    EXPECT_NE(server.requests().back().find("[\"2003\",\"12\",\"30\"]," + sent), std::string::npos)
        << server.requests().back();
  }
}

}  // namespace
}  // namespace imq::serverlink
