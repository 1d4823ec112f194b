// imq-server as a process, through the connection component the module uses, once per store.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "apps/server/core/connectionworker.h"
#include "apps/server/core/serveroptions.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/testing/rawclient.h"
#include "apps/server/tests/serverfixture.h"
#include "base/codepage.h"
#include "base/consiste.h"
#include "base/refusals.h"
#include "protocol/jsonrpc.h"

namespace imq::testing {
namespace {

using dataset::PacketRow;

// A fault of the connection or protocol leaves here as EConnectionError; a failure of the method
// itself comes back as an ordinary value, which the caller must pass to CheckResultServ or
// refusalOf to notice.
OleVariant call(net::TNetConnection& net, const std::string& method,
                std::vector<OleVariant> args = {}) {
  return net.AppServer().Call(method, std::move(args));
}

// The refusal as the client reads it: its code and values, and the text it shows (1252).
struct Refused {
  std::string code;
  std::vector<std::string> values;
  std::string shown;
};

// Works by letting CheckResultServ throw EServerResult and copying what it carries.
// EConnectionError is not caught, so a protocol fault still ends the test that did not expect it.
Refused refusalOf(const OleVariant& result) {
  try {
    CheckResultServ(result, true, 0);
  } catch (const EServerResult& e) {
    return {e.code(), e.values(), e.what()};
  }
  // Not fatal: the test runs on with an empty refusal, so a comparison with an expected code fails
  // as well.
  ADD_FAILURE() << "the call succeeded";
  return {};
}

// The text is in code page 1252, so compare it with the UTF-8 literals of this source only after
// cp1252ToUtf8. Called for its check alone, it still fails the test when the call succeeded.
std::string failureOf(const OleVariant& result) {
  return refusalOf(result).shown;
}

OleVariant insertPacket(const std::vector<PacketRow>& rows) {
  return OleVariant::packet(insertPacketOf(rows));
}

// Listed by date first and ticker second, the order in which storedRows() is compared. Keep that
// order when changing the rows, since several tests compare the whole vector or pick rows by
// index.
const std::vector<PacketRow> kFourDays = {
    quoteRow("PETR4", "2003", "11", "30"), quoteRow("PETR4", "2003", "12", "29"),
    quoteRow("PETR4", "2003", "12", "30"), quoteRow("VALE5", "2004", "01", "02")};

using Server = ServerTest;
// TEST_P takes the suite name from the fixture name as written, so the alias makes these tests the
// suite Server. Instantiation goes by suite, which is why ServerStop below needs a line of its
// own.
IMQ_INSTANTIATE_OVER_STORES(Server);

TEST_P(Server, AttachToAnUnknownNameFailsNamingIt) {
  try {
    connect("IMQ52800.rdmNada");
    FAIL() << "attached";
  } catch (const EConnectionError& e) {
    // The port is known only once the server runs, so the expected message is put together here.
    const std::string where = "127.0.0.1:" + std::to_string(server_->port());
    EXPECT_EQ(cp1252ToUtf8(e.what()),
              "O servidor de aplicação em " + where +
                  " não oferece o objeto \"IMQ52800.rdmNada\". Verifique se " + where +
                  " é o endereço do servidor de aplicação deste módulo.");
  }
  // The failed attach must leave the server able to take a normal one.
  EXPECT_NO_THROW(connect());
}

TEST_P(Server, SetDelDtSupTakesMonthYearDayInThatOrderAndHandsThemBack) {
  auto net = connect();
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  // Passed by address below, so the call may write to these variables. The order is month, year,
  // day, and the comparisons after the call would show pieces that came back swapped or changed.
  OleVariant month("12"), year("2003"), day("30");
  OleVariant result = net->AppServer().Call("SetDelDtSup", {&month, &year, &day});
  // A successful clearing carries no value: the checked result is null.
  EXPECT_TRUE(CheckResultServ(result, true, 0).isNull());
  EXPECT_EQ(month, OleVariant("12"));
  EXPECT_EQ(year, OleVariant("2003"));
  EXPECT_EQ(day, OleVariant("30"));
  // From 30 December 2003 on: two rows gone, the two before it kept.
  EXPECT_EQ(storedRows(), (std::vector<PacketRow>{kFourDays[0], kFourDays[1]}));
}

TEST_P(Server, ClearingEverythingFromTheStartOfTime) {
  auto net = connect();
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  // The pieces mean 1 January of year 0001. The year is written with four digits because a shorter
  // one is refused, and each of the four stored rows is later than that date.
  CheckResultServ(call(*net, "SetDelDtSup", {"01", "0001", "01"}), true, 0);
  EXPECT_EQ(openStore()->rowCount(), 0);
}

// Two kinds of bad call are told apart: a date that cannot exist is a failure result with a text
// for the user, while a wrong number of arguments is a protocol error and throws.
TEST_P(Server, BadDatePieceIsAFailureResultAndDeletesNothing) {
  auto net = connect();
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  // In the client's own words, and no method name.
  EXPECT_EQ(cp1252ToUtf8(failureOf(call(*net, "SetDelDtSup", {"123", "2003", "30"}))),
            "A data a partir da qual apagar as cotações não é válida (dia \"30\", mês \"123\", "
            "ano \"2003\": o mês vai de 01 a 12, o dia deve existir no mês e o ano tem 4 dígitos); "
            "nada foi apagado.");
  // Counted in the store itself, so a deletion that the failure text denies would still show.
  EXPECT_EQ(openStore()->rowCount(), 4);
  EXPECT_THROW(call(*net, "SetDelDtSup", {"12", "2003"}), EConnectionError);  // bad params
  // Neither refusal may cost the client its connection.
  EXPECT_TRUE(net->Connected());
}

// The years are inserted out of order and the latest date belongs to another ticker than the rest,
// so neither the last row of a year list nor the maximum of one ticker would pass by luck.
TEST_P(Server, GetDtMaxIsNullOnAnEmptyStoreAndElseTheLatestDateStored) {
  auto net = connect();
  EXPECT_TRUE(CheckResultServ(call(*net, "GetDtMax"), true, 0).isNull());
  std::vector<PacketRow> years;
  for (const char* year : {"2003", "2021", "2011", "2004"})
    years.push_back(quoteRow("PETR4", year, "12", "29"));
  years.push_back(quoteRow("VALE5", "2021", "12", "30"));
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(years)}), true, 0);
  // The date comes back as year, month, day, unlike the month, year, day that SetDelDtSup takes.
  EXPECT_EQ(CheckResultServ(call(*net, "GetDtMax"), true, 0), VarArrayOf({"2021", "12", "30"}));
  EXPECT_THROW(call(*net, "GetDtMax", {"2021"}), EConnectionError);  // it takes no arguments
}

// The store holds four rows here, put in over another connection. The packet is empty because this
// connection has not cleared from a date yet, not because there is nothing to ship.
TEST_P(Server, GetOpenBeforeAnyClearingIsAnEmptyPacketWithTheFields) {
  auto other = connect();
  CheckResultServ(call(*other, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  auto net = connect();
  auto packet =
      dataset::parseDataPacket(CheckResultServ(call(*net, "GetOpen"), true, 0).packetJson());
  // The field list must be there even without rows, so that the client can build its columns from
  // an empty packet.
  EXPECT_EQ(packet.fields, store::quoteFields());
  EXPECT_TRUE(packet.rows.empty());
}

TEST_P(Server, GetOpenOnASecondRunShipsTheRowsFromTheLastClearedDateOn) {
  auto net = connect();
  // A row of 30 November, older than both clearing dates below. It must survive them and must not
  // be shipped by GetOpen.
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({kFourDays[0]})}), true, 0);
  // First run: clear from 29 December, open (nothing), send two rows.
  CheckResultServ(call(*net, "SetDelDtSup", {"12", "2003", "29"}), true, 0);
  auto first =
      dataset::parseDataPacket(CheckResultServ(call(*net, "GetOpen"), true, 0).packetJson());
  EXPECT_TRUE(first.rows.empty());
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({kFourDays[1], kFourDays[2]})}), true, 0);
  // Second run in the same screen: the rows sent from that date on, not the older one.
  auto second =
      dataset::parseDataPacket(CheckResultServ(call(*net, "GetOpen"), true, 0).packetJson());
  EXPECT_EQ(second.rows, (std::vector<PacketRow>{kFourDays[1], kFourDays[2]}));
  // A later clearing moves the start.
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({kFourDays[3]})}), true, 0);
  // Deletes 30 December 2003 and 2 January 2004 and makes 30 December the new start. The row of 29
  // December stays stored but now lies before the start, so the next GetOpen is empty.
  CheckResultServ(call(*net, "SetDelDtSup", {"12", "2003", "30"}), true, 0);
  auto third =
      dataset::parseDataPacket(CheckResultServ(call(*net, "GetOpen"), true, 0).packetJson());
  EXPECT_TRUE(third.rows.empty());
  EXPECT_EQ(storedRows(), (std::vector<PacketRow>{kFourDays[0], kFourDays[1]}));
}

TEST_P(Server, SetDadosEtlAppliesInsertsModificationsAndDeletions) {
  auto net = connect();
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  // Same key as kFourDays[1] with another price and name, so the modification changes values
  // without moving the row.
  PacketRow changed = quoteRow("PETR4", "2003", "12", "29", 99.5, "PETROBRAS PN");
  CheckResultServ(call(*net, "SetDadosEtl",
                       {OleVariant::packet(
                           changePacketOf({modifyOf(kFourDays[1], changed), deleteOf(kFourDays[3]),
                                           insertOf(quoteRow("ABCD3", "2004", "01", "05"))}))}),
                  true, 0);
  // ABCD3 comes last although its ticker sorts first, because the date decides before the ticker.
  EXPECT_EQ(storedRows(), (std::vector<PacketRow>{kFourDays[0], changed, kFourDays[2],
                                                  quoteRow("ABCD3", "2004", "01", "05")}));
}

// An import sends each packet before the answer to the one before it: the server reads the
// next one while it applies the last, answers in order, and stores nothing after a failed one.
TEST_P(Server, TwoPacketsInFlightAreAnsweredInOrderAndNothingAfterAFailedOneIsStored) {
  auto net = connect();
  // Opens an import, which the refusal of later packets is tied to: the "failed" report further
  // down ends it and lets packets in again.
  CheckResultServ(call(*net, "SetHistorico", {"started", "a.txt", ""}), true, 0);
  CheckResultServ(call(*net, "SetDelDtSup", {"01", "2004", "05"}), true, 0);
  // Begin sends without waiting for the answer. Each Begin needs one End, and the Ends hand out
  // the answers in the order of sending.
  auto begin = [&](const std::vector<PacketRow>& rows) {
    net->AppServer().Begin("SetDadosEtl", {insertPacket(rows)});
  };
  const PacketRow a = quoteRow("AAAA3", "2004", "01", "05"),
                  b = quoteRow("BBBB3", "2004", "01", "05"),
                  c = quoteRow("CCCC3", "2004", "01", "05");
  begin(kFourDays);
  begin({a, b});
  CheckResultServ(net->AppServer().End(), true, 0);
  CheckResultServ(net->AppServer().End(), true, 0);
  begin({a});  // stored already
  // Sent before the refusal of the packet ahead of it has been read. Its row is valid and new, so
  // only the earlier failure can be the reason to refuse it.
  begin({c});
  EXPECT_EQ(refusalOf(net->AppServer().End()).code, "quote-exists");
  EXPECT_EQ(refusalOf(net->AppServer().End()).code, "earlier-packet-failed");
  // Six rows are expected: the four days plus a and b from the second packet. The row c must be
  // missing.
  std::vector<PacketRow> stored = kFourDays;
  stored.insert(stored.end(), {a, b});  // in key order
  EXPECT_EQ(storedRows(), stored);
  // The next import's packets are taken again.
  CheckResultServ(call(*net, "SetHistorico", {"failed", "a.txt", "x"}), true, 0);
  // The very row refused above is now accepted, which makes seven rows.
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({c})}), true, 0);
  EXPECT_EQ(storedRows().size(), stored.size() + 1);
}

TEST_P(Server, HighByteTextIsStoredAndShippedAsTheSameCharacters) {
  auto net = connect();
  // The escapes are UTF-8 sequences of two bytes for characters that code page 1252 holds in one
  // byte each, so a conversion that is left out or done twice on the way changes the text.
  PacketRow row = quoteRow("PETR4", "2003", "12", "29", 1.0, "A\xC3\xA7\xC3\xA3o 30\xC2\xB0");
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({row})}), true, 0);
  // This clearing does two things: it removes the row, so that the second insertion is no
  // duplicate, and it gives the session the start date without which GetOpen would ship nothing.
  CheckResultServ(call(*net, "SetDelDtSup", {"01", "2003", "01"}), true, 0);
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({row})}), true, 0);
  auto packet =
      dataset::parseDataPacket(CheckResultServ(call(*net, "GetOpen"), true, 0).packetJson());
  EXPECT_EQ(packet.rows, std::vector<PacketRow>{row});
}

// One packet that must be refused as a whole; the name only labels the trace.
struct RefusedPacket {
  const char* name;
  std::vector<dataset::PacketChange> changes;
  // After the code come the position of the change in the packet, the operation, and the key as
  // ticker, year, month and day. The position counts from 1 in the order sent: the failing change
  // is "2" although it is applied first. The ticker is quoted as sent, "petr4" and not the stored
  // "PETR4".
  std::vector<std::string> refusal;  // the code and its values
};

TEST_P(Server, SetDadosEtlIsAllOrNothing) {
  // Each packet starts with a good insertion, so a partial write would show.
  // The changes are applied in key order: the failing one comes first in it.
  const RefusedPacket cases[] = {
      {"insert of an existing key",
       {insertOf(quoteRow("NEWS3", "2004", "01", "05")),
        insertOf(quoteRow("PETR4", "2003", "12", "29"))},
       {"quote-exists", "2", "insert", "PETR4", "2003", "12", "29"}},
      {"insert of an existing key in other letter case",
       {insertOf(quoteRow("NEWS3", "2004", "01", "05")),
        insertOf(quoteRow("petr4", "2003", "12", "29"))},
       {"quote-exists", "2", "insert", "petr4", "2003", "12", "29"}},
      {"modify of a missing key",
       {insertOf(quoteRow("NEWS3", "2004", "01", "05")),
        modifyOf(quoteRow("GONE3", "2003", "12", "29"),
                 quoteRow("GONE3", "2003", "12", "29", 2.0))},
       {"quote-missing", "2", "modify", "GONE3", "2003", "12", "29"}},
      {"delete of a missing key",
       {insertOf(quoteRow("NEWS3", "2004", "01", "05")),
        deleteOf(quoteRow("GONE3", "2003", "12", "29"))},
       {"quote-missing", "2", "delete", "GONE3", "2003", "12", "29"}},
  };
  auto net = connect();
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  for (const RefusedPacket& c : cases) {
    SCOPED_TRACE(c.name);
    const Refused refused =
        refusalOf(call(*net, "SetDadosEtl", {OleVariant::packet(changePacketOf(c.changes))}));
    // Code and values are joined into one list so that a mismatch prints the whole refusal.
    std::vector<std::string> coded{refused.code};
    coded.insert(coded.end(), refused.values.begin(), refused.values.end());
    EXPECT_EQ(coded, c.refusal);
    // The text is meant for the user, so the method name must not appear in it.
    EXPECT_EQ(refused.shown.find("SetDadosEtl"), std::string::npos) << refused.shown;
    // Also shows that NEWS3, the good insertion of each packet, was not kept. The cases share one
    // store, so a row left by one would disturb the next.
    EXPECT_EQ(storedRows(), kFourDays);
  }
}

// A good insertion packet of one row whose ticker value is replaced by json (the writer
// would refuse to write such a packet).
std::string withTicker(const std::string& json) {
  // The json is spliced in as it stands and must bring its own quotes. It may hold more than one
  // value: "PETR4","X" makes the row one value too long.
  std::string packet = insertPacketOf({quoteRow("PETR4", "2004", "01", "05")});
  // The 7 is the five letters of PETR4 plus its two quotes; it must change together with the
  // ticker in the line above.
  return packet.replace(packet.find("\"PETR4\""), 7, json);
}

TEST_P(Server, MalformedPacketGetsAFailureResultAndTheServerKeepsServing) {
  // The packet reader refuses them all before the store sees a row; the store's own refusals
  // of a row (too long, outside code page 1252) are the store tests'.
  const std::pair<const char*, OleVariant> cases[] = {
      {"not a change packet", OleVariant::packet("{\"rows\":[[1]]}")},
      {"broken JSON", OleVariant::packet("{\"fields\":[}")},
      {"a ticker over its size", OleVariant::packet(withTicker("\"ABCDEFGHIJKLM\""))},
      {"a ticker not in code page 1252", OleVariant::packet(withTicker("\"PETR\\u4E2D\""))},
      {"a ticker that is a number", OleVariant::packet(withTicker("4"))},
      {"a row of the wrong length", OleVariant::packet(withTicker("\"PETR4\",\"X\""))},
      {"text instead of a packet", OleVariant(insertPacketOf({kFourDays[0]}))},
  };
  auto net = connect();
  for (const auto& [name, packet] : cases) {
    SCOPED_TRACE(name);
    OleVariant result;
    try {
      // The packet travels as JSON inside the request, so broken JSON in it spoils the whole
      // message and the call throws. The other cases form a valid message and come back as a
      // failure result.
      result = call(*net, "SetDadosEtl", {packet});
    } catch (const EConnectionError& e) {
      // A packet that breaks the message itself is refused as a protocol fault.
      EXPECT_STREQ(name, "broken JSON") << e.what();
      continue;
    }
    EXPECT_EQ(refusalOf(result).code, "packet-malformed");
    EXPECT_TRUE(net->Connected());
    // Nothing is inserted before the loop, so even a single row here comes from a refused packet.
    EXPECT_EQ(openStore()->rowCount(), 0);
  }
  // Sent over the connection that made the refused calls, to show that it still works.
  CheckResultServ(call(*net, "SetDadosEtl", {insertPacket(kFourDays)}), true, 0);
  EXPECT_EQ(openStore()->rowCount(), 4);
}

TEST_P(Server, EachConnectionHasItsOwnSessionAndStoreSession) {
  auto a = connect();
  auto b = connect();
  // b writes on its own first (no import runs), then a clears and writes: a sees the rows from
  // its own date, b sees none (it never cleared).
  CheckResultServ(call(*b, "SetDadosEtl", {insertPacket({kFourDays[0]})}), true, 0);
  // The clearing starts a's import and sets a's date. The row that b wrote is of 30 November,
  // earlier than that date, so it is neither deleted here nor shipped to a below.
  CheckResultServ(call(*a, "SetDelDtSup", {"12", "2003", "29"}), true, 0);
  CheckResultServ(call(*a, "SetDadosEtl", {insertPacket({kFourDays[1], kFourDays[3]})}), true, 0);
  // While a's import holds the store, b's packet is fenced off, unapplied.
  EXPECT_EQ(refusalOf(call(*b, "SetDadosEtl", {insertPacket({kFourDays[2]})})).code,
            refusal::kLeaseNotHeld);
  auto seenByA =
      dataset::parseDataPacket(CheckResultServ(call(*a, "GetOpen"), true, 0).packetJson());
  EXPECT_EQ(seenByA.rows, (std::vector<PacketRow>{kFourDays[1], kFourDays[3]}));
  auto seenByB =
      dataset::parseDataPacket(CheckResultServ(call(*b, "GetOpen"), true, 0).packetJson());
  EXPECT_TRUE(seenByB.rows.empty());
}

// Method and params go in as raw text without escaping, so params must be JSON already. That also
// lets a test send params that are broken on purpose.
std::string request(int id, const std::string& method, const std::string& params) {
  return "{\"jsonrpc\":\"2.0\",\"id\":" + std::to_string(id) + ",\"method\":\"" + method +
         "\",\"params\":" + params + "}";
}

// Fails the test without stopping it when the answer is no error; the code returned then is
// whatever the parsed response holds.
int errorCodeOf(const std::string& json) {
  auto r = protocol::parseResponse(json, protocol::TextCoding::Utf8);
  EXPECT_TRUE(r.isError) << json;
  return r.errorCode;
}

// Before attaching, a refusal ends the connection, even for faults that an attached connection
// survives in the next test. Each case therefore needs a new client.
TEST_P(Server, ARefusedRequestBeforeAttachingClosesTheConnection) {
  struct Case {
    const char* name;
    std::string json;
    int code;
  };
  for (const Case& c :
       {Case{"a call", request(1, "GetOpen", "[]"), protocol::kNotAttached},
        Case{"no JSON", "{\"jsonrpc\":\"2.0\",\"id\":2,", protocol::kParseError},
        Case{"no request", "{}", protocol::kInvalidRequest},
        Case{"an unknown object", request(3, "rpc.attach", "[\"IMQ52800.rdmNada\"]"),
             protocol::kUnknownObject}}) {
    SCOPED_TRACE(c.name);
    RawClient client(server_->port());
    client.sendJson(c.json);
    EXPECT_EQ(errorCodeOf(client.receive()), c.code);
    // What follows is not read: the connection is closed after the answer.
    client.sendJson(request(4, "rpc.attach", "[\"IMQ52800.rdmImpBovespa\"]"));
    EXPECT_TRUE(client.closedByServer(5000));
  }
  // The log is searched only after the server has exited.
  server_->stop(SIGTERM);
  const std::string log = server_->log();
  EXPECT_NE(log.find("GetOpen refused: attach to a server object"), std::string::npos) << log;
  EXPECT_NE(log.find("closed: a request before attaching was refused"), std::string::npos) << log;
}

// The cut-off JSON that closed the connection in the test before is answered here and the
// connection stays, because the attach came first.
TEST_P(Server, ProtocolFaultsAreAnsweredAndTheConnectionGoesOn) {
  RawClient client(server_->port());
  client.sendJson(request(3, "rpc.attach", "[\"IMQ52800.rdmImpBovespa\"]"));
  EXPECT_FALSE(protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8).isError);
  client.sendJson("{\"jsonrpc\":\"2.0\",\"id\":2,");
  EXPECT_EQ(errorCodeOf(client.receive()), protocol::kParseError);
  client.sendJson(request(4, "Nada", "[]"));
  EXPECT_EQ(errorCodeOf(client.receive()), protocol::kMethodNotFound);
  // The params are an object here, while the accepted requests in these tests pass an array.
  client.sendJson(request(5, "SetDadosEtl", "{\"packet\":1}"));
  EXPECT_EQ(errorCodeOf(client.receive()), protocol::kInvalidParams);
  client.sendJson(request(6, "GetOpen", "[]"));
  auto r = protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8);
  EXPECT_FALSE(r.isError);
  // The matching id shows that no extra answer to the faulty requests is waiting in the stream
  // ahead of this one.
  EXPECT_EQ(r.id, 6);
}

TEST_P(Server, HostileRequestsAreRefusedInShortAndTheServerKeepsServing) {
  auto other = connect();
  // About 24,000 nested arrays, closed and unclosed; names longer than any (before attaching
  // within the 64 KiB taken then): the answers quote only their start.
  const std::string deep = std::string(24000, '[') + std::string(24000, ']');
  // 4 << 20 is 4,194,304 characters, far over the 64 KiB taken before attaching, so this name is
  // sent only after the attach.
  const std::string longName(4 << 20, 'N');
  // With the JSON around it, 60,000 characters stay below 65,536, so the name itself is refused
  // and not the size of the frame.
  const std::string longNameBefore(60000, 'N');
  // Checks both sides of the shortening: the reply stays under 400 bytes, yet it still quotes the
  // first 64 characters followed by dots.
  auto shortError = [&](RawClient& client, int code) {
    std::string reply = client.receive();
    EXPECT_LT(reply.size(), 400u);
    EXPECT_NE(reply.find(std::string(64, 'N') + "..."), std::string::npos) << reply;
    EXPECT_EQ(errorCodeOf(reply), code);
  };
  {
    RawClient client(server_->port());
    client.sendJson(request(3, longNameBefore, "[]"));
    shortError(client, protocol::kNotAttached);
  }
  {
    RawClient client(server_->port());
    client.sendJson(request(4, "rpc.attach", "[\"" + longNameBefore + "\"]"));
    shortError(client, protocol::kUnknownObject);
  }
  RawClient client(server_->port());
  client.sendJson(request(5, "rpc.attach", "[\"IMQ52800.rdmImpBovespa\"]"));
  EXPECT_FALSE(protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8).isError);
  client.sendJson(request(1, "GetOpen", "[" + deep + "]"));
  EXPECT_EQ(errorCodeOf(client.receive()), protocol::kInvalidParams);
  // The arrays are never closed, yet the code is kInvalidParams as for the closed ones, not the
  // kParseError that a cut-off request gets.
  client.sendJson(request(2, "GetOpen", std::string(24000, '[')));
  EXPECT_EQ(errorCodeOf(client.receive()), protocol::kInvalidParams);
  client.sendJson(request(6, longName, "[]"));
  shortError(client, protocol::kMethodNotFound);
  // The name stands in for the month. A bad date is a failure of the method, so the answer is no
  // protocol error but a result array.
  client.sendJson(request(7, "SetDelDtSup", "[\"" + longName + "\",\"2003\",\"30\"]"));
  // The pieces come back as by-reference values, as they went; the failure text quotes less.
  auto failure = protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8);
  ASSERT_TRUE(failure.value.isArray());
  // A result array holds the success flag, the failure text and the value, in that order, so index
  // 1 is the text.
  const std::string text = failure.value.toArray().at(1).toText();
  EXPECT_LT(text.size(), 300u);
  EXPECT_NE(text.find(std::string(64, 'N') + "..."), std::string::npos) << text;
  // The same connection and another one are still served.
  client.sendJson(request(8, "GetOpen", "[]"));
  EXPECT_FALSE(protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8).isError);
  EXPECT_NO_THROW(CheckResultServ(call(*other, "GetOpen"), true, 0));
  other.reset();
  server_->stop(SIGTERM);
  // Quotes are cut after 64 characters, so a run of 65 in the log would mean that a name was
  // written there uncut.
  EXPECT_EQ(server_->log().find(std::string(65, 'N')), std::string::npos);
}

TEST_P(Server, AnOversizedRequestIsAnsweredWithAnErrorAndClosesThatConnectionOnly) {
  // Ends the server that was already running before another is started with the smallest frame
  // limit the option takes.
  server_.reset();
  startServer({"--max-frame", std::to_string(server::kMinMaxFrameSize)});
  {
    // Before attaching, 64 KiB at most.
    RawClient client(server_->port());
    char header[4];
    // Only the header is sent, announcing 65,537 bytes with no body. The server must answer from
    // the announced size alone; waiting for the body would hang here.
    protocol::putFrameHeader(header, server::kMaxFrameBeforeAttach + 1);
    client.send(std::string(header, 4));
    const std::string reply = client.receive();
    EXPECT_EQ(errorCodeOf(reply), protocol::kInvalidRequest);
    EXPECT_NE(reply.find("over the maximum of 65536 bytes taken before attaching"),
              std::string::npos)
        << reply;
    EXPECT_TRUE(client.closedByServer());
  }
  auto net = connect();
  CheckResultServ(call(*net, "SetDelDtSup", {"12", "2003", "29"}), true, 0);
  std::vector<PacketRow> many(20000, quoteRow("PETR4", "2003", "12", "29"));
  // Gives each row its own key, T0 to T19999, so the packet has no duplicates and its size is left
  // as the reason for the refusal.
  for (std::size_t i = 0; i < many.size(); ++i) many[i][0] = "T" + std::to_string(i);
  const OleVariant tooMany = insertPacket(many);
  // Guards the test itself: if rows or limit change so that the packet fits, it stops here instead
  // of failing in a confusing way below.
  ASSERT_GT(tooMany.packetJson().size(), server::kMinMaxFrameSize);
  try {
    call(*net, "SetDadosEtl", {tooMany});
    FAIL() << "an oversized request was taken";
  } catch (const EConnectionError& e) {
    const std::string text = cp1252ToUtf8(e.what());
    EXPECT_NE(text.find("recusou a chamada"), std::string::npos) << text;
    EXPECT_NE(text.find("passa do tamanho máximo que o servidor aceita (max-frame)"),
              std::string::npos)
        << text;
  }
  EXPECT_TRUE(storedRows().empty());
  // The next call goes over a new connection.
  EXPECT_NO_THROW(CheckResultServ(call(*net, "GetOpen"), true, 0));
  // The component refuses to send what its own limit refuses, and stays connected.
  net->SetMaxFrameSize(4096);
  std::vector<PacketRow> some(100, quoteRow("PETR4", "2003", "12", "29"));
  EXPECT_THROW(call(*net, "SetDadosEtl", {insertPacket(some)}), EConnectionError);
  EXPECT_TRUE(net->Connected());
  server_->stop(SIGTERM);
  EXPECT_NE(server_->log().find("(max-frame); answered with an error"), std::string::npos)
      << server_->log();
}

// The newest row of GetHistorico once it is no longer running (the server closes a lost
// connection's row when it sees the connection go).
std::vector<OleVariant> endedHistoryRow(net::TNetConnection& net) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const auto rows = CheckResultServ(call(net, "GetHistorico", {10}), true, 0).toArray();
    // Column 10 is the state of the import. An empty history counts as not ended yet and is asked
    // for again.
    if (!rows.empty() && rows[0].toArray().at(10) != OleVariant("running"))
      return rows[0].toArray();
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no ended import in the history";
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_P(Server, AnImportCutOffByItsConnectionIsInTheHistoryWithTheClientsAddress) {
  {
    auto net = connect();
    CheckResultServ(call(*net, "SetHistorico", {"started", "COTAHIST_A2003.TXT", ""}), true, 0);
    CheckResultServ(call(*net, "SetDelDtSup", {"12", "2003", "29"}), true, 0);
    // The last call of the block: no "completed" or "failed" report follows, and leaving the scope
    // drops the connection, so the server has to end the import itself.
    CheckResultServ(call(*net, "SetDadosEtl", {insertPacket({kFourDays[1], kFourDays[2]})}), true,
                    0);
  }
  auto other = connect();
  const auto row = endedHistoryRow(*other);
  // Fatal, because the columns below are read by index and a timed-out wait yields an empty row.
  ASSERT_EQ(row.size(), 13u);
  EXPECT_EQ(row[10], OleVariant("cutoff"));
  EXPECT_EQ(row[12], OleVariant("29/12/2003"));  // the store holds part of the file from then on
  // rfind with position 0 matches only at the start of the text. The client's port differs from
  // run to run, so only the address before it is compared.
  EXPECT_EQ(row[3].toText().rfind("127.0.0.1:", 0), 0u) << row[3].toText();
  EXPECT_EQ(row[4], OleVariant("COTAHIST_A2003.TXT"));
  // The clearing date was sent as the pieces 12, 2003 and 29 and is shown as day/month/year.
  EXPECT_EQ(row[5], OleVariant("29/12/2003"));
  EXPECT_EQ((std::vector<OleVariant>(row.begin() + 6, row.begin() + 10)),
            (std::vector<OleVariant>{int64_t{0}, int64_t{1}, int64_t{2}, int64_t{0}}));
  for (int i : {1, 2}) {
    const std::string time = row[i].toText();
    EXPECT_EQ(time.size(), 20u) << time;
    // The expected form is like 2003-12-29T10:15:00Z: 20 characters with T at index 10 and Z at
    // index 19. The two are joined to be compared in one step.
    EXPECT_EQ(time.substr(10, 1) + time.substr(19), "TZ") << time;
  }
}

TEST_P(Server, ACompletedImportStaysCompletedAfterItsConnectionCloses) {
  {
    auto net = connect();
    CheckResultServ(call(*net, "SetHistorico", {"started", "A.TXT", ""}), true, 0);
    CheckResultServ(call(*net, "SetDelDtSup", {"12", "2003", "29"}), true, 0);
    // Reported before the connection goes, so the close that follows must not turn the state into
    // "cutoff".
    CheckResultServ(call(*net, "SetHistorico", {"completed", "A.TXT", ""}), true, 0);
  }
  auto other = connect();
  EXPECT_EQ(endedHistoryRow(*other).at(10), OleVariant("completed"));
}

TEST_P(Server, LogsConnectionsAndFailedCallsButNoPacketContents) {
  {
    auto net = connect();
    PacketRow secret = quoteRow("PETR4", "2003", "12", "29", 1.0, "SEGREDO XY");
    // The same row twice in one packet breaks on its own key, which gives a failed call whose log
    // line could have quoted the contents.
    failureOf(call(*net, "SetDadosEtl", {insertPacket({secret, secret})}));
  }
  // The connection's worker notices the close on its own time; stopping the server first
  // would log it as closed by the server.
  for (int i = 0; i < 200 && server_->log().find(" closed by the client") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  server_->stop(SIGTERM);
  std::string log = server_->log();
  EXPECT_NE(log.find("listening on 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find(" opened"), std::string::npos) << log;
  EXPECT_NE(log.find(": SetDadosEtl failed: "), std::string::npos) << log;
  EXPECT_NE(log.find(" closed by the client"), std::string::npos) << log;
  // The word occurs only in the name field of the row sent above, so finding it would mean that
  // row contents reached the log.
  EXPECT_EQ(log.find("SEGREDO"), std::string::npos) << log;
}

class ServerStop : public ServerTest {};
IMQ_INSTANTIATE_OVER_STORES(ServerStop);

TEST_P(ServerStop, SigtermAndSigintCloseConnectionsAndExitZero) {
  for (int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // The first pass uses the server that is already running. The reset at the end of the loop
    // body makes the second pass, for the other signal, start a new one.
    if (!server_) startServer();
    auto net = connect();
    CheckResultServ(call(*net, "GetOpen"), true, 0);
    // The value is a raw wait status, so WIFEXITED must hold before WEXITSTATUS means anything; a
    // process killed by the signal would fail the first check.
    int status = server_->stop(signal);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(server_->log().find("closed: the server is stopping"), std::string::npos)
        << server_->log();
    // The client still holds its connection object, but no server is left to answer, so the call
    // must throw and not hang or return a value.
    EXPECT_THROW(call(*net, "GetOpen"), EConnectionError);
    server_.reset();
  }
}

// The answer to a request already being worked on must still reach the client after SIGTERM, and
// what it reports as stored must really be stored.
TEST_P(ServerStop, CallInHandFinishesItsTransactionBeforeTheServerStops) {
  // 28 days of February 2003 with 1000 tickers each make 28,000 distinct keys, enough work for the
  // signal to arrive while the packet is being handled.
  std::vector<PacketRow> rows;
  for (int day = 1; day <= 28; ++day)
    for (int t = 0; t < 1000; ++t) {
      // Room for T and five digits, or for two digits of the day, each with the closing zero.
      char ticker[16], dd[3];
      std::snprintf(ticker, sizeof ticker, "T%05d", t);
      std::snprintf(dd, sizeof dd, "%02d", day);
      rows.push_back(quoteRow(ticker, "2003", "02", dd));
    }
  // A raw client can send the request and leave the answer unread until the signal has been sent,
  // all on one thread.
  RawClient client(server_->port());
  client.sendJson(request(1, "rpc.attach", "[\"IMQ52800.rdmImpBovespa\"]"));
  ASSERT_FALSE(client.receive().empty());
  // The packet is wrapped by hand in an object with the key $packet, the form in which a packet
  // argument stands in the params.
  ASSERT_TRUE(
      client.sendJson(request(2, "SetDadosEtl", "[{\"$packet\":" + insertPacketOf(rows) + "}]")));
  // Gives the server time to take the request in hand before the signal is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ::kill(server_->pid(), SIGTERM);
  auto response = protocol::parseResponse(client.receive(), protocol::TextCoding::Utf8);
  // The result of a success: flag true, empty failure text, null value.
  EXPECT_EQ(response.value, VarArrayOf({true, "", OleVariant()}));
  EXPECT_TRUE(client.closedByServer());
  // The exit is awaited before the store is opened, so the count below is of what the stopped
  // server left behind.
  int status = server_->waitForExit();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << server_->log();
  EXPECT_EQ(openStore()->rowCount(), static_cast<long long>(rows.size()));
}

}  // namespace
}  // namespace imq::testing
