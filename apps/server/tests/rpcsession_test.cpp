// The server's session and its server object over an in-memory store: attaching, the three
// methods' contracts, and every fault answered without a crash.

#include "apps/server/core/rpcsession.h"

#include <gtest/gtest.h>

#include "apps/server/core/rdmimpbovespaobject.h"
#include "apps/server/testing/quotepackets.h"
#include "apps/server/tests/fakequotestore.h"
#include "protocol/frame.h"
#include "protocol/jsonrpc.h"
#include "protocol/rdmcontract.h"

namespace imq::server {
namespace {

using imq::testing::FakeQuoteStore;
using imq::testing::FakeQuoteStoreData;
using imq::testing::quoteRow;
using protocol::TextCoding;

// A success with nothing to hand over: true, no text and a null payload. Tests compare the whole
// result with it, so an unexpected payload fails them too.
const OleVariant kOk = VarArrayOf({true, "", OleVariant()});

// Drives a real RpcSession without a socket. A call is encoded as a client would encode it,
// stripped of its frame, handed to the session, and the answer's frame is parsed back. What the
// store holds, what was logged and how many objects were opened stay in the fixture, where a test
// can look at them or change them between calls.
class SessionTest : public ::testing::Test {
 protected:
  protocol::Response call(const std::string& method, std::vector<OleVariant> params) {
    std::vector<const OleVariant*> pointers;
    // The reference matters: the pointers must lead to the elements of params, which live until
    // the call returns, and not to a copy that ends with each turn of the loop.
    for (const auto& p : params) pointers.push_back(&p);
    // The payload is copied into a string of its own within this statement, because the encoded
    // frame is a temporary that is gone after it.
    std::string request = std::string(protocol::framePayload(
        protocol::encodeRequestFrame(nextId_++, method, pointers, TextCoding::Utf8)));
    return answerTo(request);
  }
  protocol::Response answerTo(const std::string& requestJson) {
    // The session answers with a whole frame, or with an empty string when no answer is due. This
    // helper is for requests that must be answered; the notification test calls handle itself.
    std::string frame = session_.handle(requestJson);
    EXPECT_FALSE(frame.empty());
    return protocol::parseResponse(std::string(protocol::framePayload(frame)), TextCoding::Utf8);
  }
  void attach() {
    // Nearly every test starts here, as the session takes no method before an attach. A failed
    // ASSERT leaves only this helper, so the test that called it still runs on.
    auto r = call("rpc.attach", {protocol::kServerObjectName});
    ASSERT_FALSE(r.isError) << r.errorMessage;
    // The object announces what it offers beyond the module's methods.
    EXPECT_EQ(r.value, VarArrayOf({protocol::kFeatureCheckedClearing,
                                   protocol::kFeatureRefusesAfterFailedPacket}));
  }
  // The server's text of a [false, text, refusal] result.
  static std::string failureOf(const protocol::Response& r) {
    EXPECT_FALSE(r.isError) << r.errorMessage;
    // EXPECT does not stop the function, so an error response has to leave here before its value
    // is read as an array.
    if (r.isError) return {};
    const auto& parts = r.value.toArray();
    EXPECT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], OleVariant(false));
    return parts[1].toText();
  }
  // Its refusal, [code, values...], as texts.
  static std::vector<std::string> refusalOf(const protocol::Response& r) {
    // An error response, or a value that is not a three-part array, gives an empty list. The
    // caller's comparison with the expected code then fails and shows the difference, and nothing
    // is thrown here.
    std::vector<std::string> refusal;
    if (r.isError || !r.value.isArray() || r.value.toArray().size() != 3) return refusal;
    const OleVariant& coded = r.value.toArray()[2];
    EXPECT_TRUE(coded.isArray()) << coded.describe();
    if (coded.isArray())
      for (const OleVariant& v : coded.toArray()) refusal.push_back(v.toText());
    // Each part is turned into text whatever its kind, so the tests write a change's number as
    // "2".
    return refusal;
  }
  static dataset::DataPacket packetOf(const protocol::Response& r) {
    EXPECT_FALSE(r.isError) << r.errorMessage;
    const auto& parts = r.value.toArray();
    EXPECT_EQ(parts.at(0), OleVariant(true));
    // A success carries its packet as the third part. The parts are read with at(), so a shorter
    // array throws and fails the test.
    return dataset::parseDataPacket(parts.at(2).packetJson());
  }
  void storeRows(const std::vector<dataset::PacketRow>& rows) {
    // Writes straight into the shared data under the fake store's own key: no session is involved,
    // no call is counted, and a row whose key is already there is replaced.
    for (const auto& row : rows) data_.rows[FakeQuoteStore::keyOf(row)] = row;
  }

  // The object as the server makes it for a connection from kClient, with a clock that ticks
  // a second at every reading.
  std::unique_ptr<RdmImpBovespaObject> makeObject() {
    return std::make_unique<RdmImpBovespaObject>(
        std::make_unique<FakeQuoteStore>(data_), kClient, [this] {
          // The first reading gives 13:20:00Z, the tenth 13:20:09Z and the eleventh 13:20:10Z. The
          // count is not carried into minutes, so the text is a proper time for 60 readings in one
          // test.
          const int second = seconds_++;
          return "2026-12-18T13:20:" + std::string(second < 10 ? "0" : "") +
                 std::to_string(second) + "Z";
        });
  }
  static constexpr const char* kClient = "10.0.0.7:50412";

  // The fake store works on this data and keeps none of its own that a test would miss. Rows added
  // or a failure set after the attach therefore take effect on the next call, although the store
  // object itself belongs to the session. It is declared before session_, so it is destroyed after
  // it.
  FakeQuoteStoreData data_;
  int seconds_ = 0;
  std::vector<std::string> logged_;
  int opened_ = 0;
  // When not empty, the next attach finds a store that fails to open with this text.
  std::string openFailure_;
  std::size_t maxOpenPacket_ = 0;  // 0: the object's own
  // The factory runs at an attach, so openFailure_ and maxOpenPacket_ must be set before it. Its
  // order counts: an unknown name gives null before any store is tried, and opened_ goes up only
  // once neither refusal applies, so it tells how often an attach got as far as an object.
  RpcSession session_{[this](const std::string& name) -> std::unique_ptr<IServerObject> {
                        if (name != protocol::kServerObjectName) return nullptr;
                        if (!openFailure_.empty()) throw store::StoreError(openFailure_);
                        ++opened_;
                        auto object = makeObject();
                        if (maxOpenPacket_) object->setMaxOpenPacket(maxOpenPacket_);
                        return object;
                      },
                      [this](const std::string& line) { logged_.push_back(line); }};
  // Starts at 1, so that 0 is left for a response whose id was null.
  std::int64_t nextId_ = 1;
};

TEST_F(SessionTest, UnknownObjectNameIsRefusedNamingIt) {
  auto r = call("rpc.attach", {"IMQ52800.rdmNada"});
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.errorCode, protocol::kUnknownObject);
  EXPECT_EQ(r.errorMessage, "this application server offers no object named \"IMQ52800.rdmNada\"");
  // The name is judged before a store is opened.
  EXPECT_EQ(opened_, 0);
  ASSERT_EQ(logged_.size(), 1u);
  // Not attached, and no second try.
  EXPECT_TRUE(session_.closing());
}

// The method exists, but without an attach there is no object to run it. The error names
// rpc.attach, so a client's author can see which call was left out.
TEST_F(SessionTest, CallBeforeAttachIsRefusedAndEndsTheSession) {
  auto r = call("GetOpen", {});
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.errorCode, protocol::kNotAttached);
  EXPECT_NE(r.errorMessage.find("rpc.attach"), std::string::npos);
  EXPECT_TRUE(session_.closing());
}

TEST_F(SessionTest, StoreThatCannotOpenRefusesTheAttachWithItsText) {
  openFailure_ = "cannot open the database file";
  // The StoreError thrown by the factory comes back as an error response holding its text; it does
  // not escape from handle.
  auto r = call("rpc.attach", {protocol::kServerObjectName});
  EXPECT_EQ(r.errorCode, protocol::kServerError);
  EXPECT_NE(r.errorMessage.find("cannot open the database file"), std::string::npos);
}

// Unlike a refused first attach, this refusal does not end the session. The factory is not asked
// again, since opened_ stays 1, and the object of the first attach goes on answering.
TEST_F(SessionTest, SecondAttachIsRefusedAndTheFirstStays) {
  attach();
  EXPECT_EQ(call("rpc.attach", {protocol::kServerObjectName}).errorCode, protocol::kInvalidRequest);
  EXPECT_EQ(opened_, 1);
  EXPECT_FALSE(call("GetOpen", {}).isError);
}

TEST_F(SessionTest, UnknownMethodIsRefusedNamingIt) {
  attach();
  auto r = call("SetNada", {});
  // A protocol error, not a [false, text, refusal] result: that form is for methods that exist and
  // fail.
  EXPECT_EQ(r.errorCode, protocol::kMethodNotFound);
  EXPECT_NE(r.errorMessage.find("\"SetNada\""), std::string::npos);
}

struct WrongCount {
  const char* method;
  std::vector<OleVariant> params;
};

class SessionWrongCount : public SessionTest, public ::testing::WithParamInterface<WrongCount> {};

TEST_P(SessionWrongCount, IsABadParamsError) {
  attach();
  auto r = call(GetParam().method, GetParam().params);
  EXPECT_EQ(r.errorCode, protocol::kInvalidParams) << r.errorMessage;
  // The count is checked before the store is reached, so a short SetDelDtSup clears nothing.
  EXPECT_EQ(data_.deleteCalls, 0);
}

// SetDelDtSup is tried with two and with four arguments. Three make the plain clearing and five
// the checked one that the lease tests use, so four lies between two valid forms and must not be
// taken as the shorter one with something extra.
INSTANTIATE_TEST_SUITE_P(Cases, SessionWrongCount,
                         ::testing::Values(WrongCount{"GetOpen", {1}},
                                           WrongCount{"SetDelDtSup", {"12", "2003"}},
                                           WrongCount{"SetDelDtSup", {"12", "2003", "30", "1"}},
                                           WrongCount{"SetDadosEtl", {}}));

// A row is stored, yet none is shipped: GetOpen starts from the date this connection cleared, and
// there is none yet. The field list is still complete, so the client gets a usable, empty table.
TEST_F(SessionTest, GetOpenBeforeAnyClearingIsAnEmptyPacketWithTheFields) {
  storeRows({quoteRow("PETR4", "2003", "02", "10")});
  attach();
  auto packet = packetOf(call("GetOpen", {}));
  EXPECT_EQ(packet.fields, store::quoteFields());
  EXPECT_TRUE(packet.rows.empty());
}

TEST_F(SessionTest, SetDelDtSupTakesMonthYearDayAndHandsThemBack) {
  attach();
  auto r = call("SetDelDtSup", {"12", "2003", "30"});
  EXPECT_EQ(r.value, kOk);
  EXPECT_EQ(r.byref, (std::vector<OleVariant>{"12", "2003", "30"}));
  // The client sends month, year, day and the store is given year, month, day. Values as unlike as
  // 12, 2003 and 30 would show a swap. The by-reference arguments go back in the client's order.
  EXPECT_EQ(data_.lastDeleteFrom, (std::vector<std::string>{"2003", "12", "30"}));
}

TEST_F(SessionTest, GetOpenShipsTheRowsFromTheDateThisConnectionLastCleared) {
  attach();
  ASSERT_EQ(call("SetDelDtSup", {"02", "2003", "11"}).value, kOk);
  // Stored after the clearing, which would have deleted the later ones. From 11/02/2003 on, the
  // row of 10/02 stays out, while those of 11/02 and 01/03 are shipped: the cleared day itself is
  // included.
  storeRows({quoteRow("PETR4", "2003", "02", "10"), quoteRow("PETR4", "2003", "02", "11"),
             quoteRow("VALE5", "2003", "03", "01")});
  auto packet = packetOf(call("GetOpen", {}));
  ASSERT_EQ(packet.rows.size(), 2u);
  EXPECT_EQ(packet.rows[0], quoteRow("PETR4", "2003", "02", "11"));
  EXPECT_EQ(packet.rows[1], quoteRow("VALE5", "2003", "03", "01"));
}

TEST_F(SessionTest, GetOpenRefusesAPacketOverWhatAnAnswerMayCarryInsteadOfCuttingItShort) {
  storeRows({quoteRow("PETR4", "2003", "02", "11"), quoteRow("VALE5", "2003", "03", "01")});
  // Measured through a second store over the same data, with the same date the session will clear
  // from, so the limit can be put exactly one byte below the real packet.
  const std::size_t size = FakeQuoteStore(data_).dataPacketFrom("2003", "02", "11").size();
  maxOpenPacket_ = size - 1;
  attach();
  ASSERT_EQ(call("SetDelDtSup", {"02", "2003", "11"}).value, kOk);
  // The clearing has just deleted both rows. They are put back so that GetOpen builds the packet
  // that was measured.
  storeRows({quoteRow("PETR4", "2003", "02", "11"), quoteRow("VALE5", "2003", "03", "01")});
  const auto r = call("GetOpen", {});
  const std::string text = "the rows stored from 11/02/2003 on make a packet of " +
                           std::to_string(size) + " bytes, over the " + std::to_string(size - 1) +
                           " bytes an answer may carry to the client";
  EXPECT_EQ(failureOf(r), text);
  // A failure without a code of its own travels as server-failed, with the server's text as its
  // only value.
  EXPECT_EQ(refusalOf(r), (std::vector<std::string>{"server-failed", text}));
}

struct BadDate {
  // Also the test's name in GoogleTest, so it must be unique among the cases and made of letters,
  // digits or underscores.
  const char* name;
  std::vector<OleVariant> params;
  std::string text;
};

// GoogleTest finds this by argument lookup, so it has to stay in the type's namespace. Without it
// a failing case would be shown as the raw bytes of the struct.
void PrintTo(const BadDate& c, std::ostream* os) {
  *os << c.name;
}

class SessionBadDate : public SessionTest, public ::testing::WithParamInterface<BadDate> {};

TEST_P(SessionBadDate, IsAFailureResultAndDeletesNothing) {
  storeRows({quoteRow("PETR4", "2003", "02", "10")});
  attach();
  auto r = call("SetDelDtSup", GetParam().params);
  EXPECT_EQ(failureOf(r), GetParam().text);
  // The client's text comes from the code and the pieces as they were sent.
  std::vector<std::string> expected = {"clearing-date"};
  // The refusal repeats all three pieces, not just the bad one. A piece that is no text, such as
  // the number 12 or a null, appears as describe() words it.
  for (const OleVariant& piece : GetParam().params)
    expected.push_back(piece.kind() == OleVariant::Kind::Text ? piece.toText() : piece.describe());
  EXPECT_EQ(refusalOf(r), expected);
  // The by-reference arguments come back unchanged on a failure as well.
  EXPECT_EQ(r.byref, GetParam().params);
  // The stored row is dated 10/02/2003 and several cases name a later date, so the row count alone
  // would not show that no deletion was tried. The call counter does.
  EXPECT_EQ(data_.deleteCalls, 0);
  EXPECT_EQ(data_.rows.size(), 1u);
  ASSERT_FALSE(logged_.empty());
  EXPECT_EQ(logged_.back(), "SetDelDtSup failed: " + GetParam().text);
  // Not a clearing: GetOpen still ships nothing.
  EXPECT_TRUE(packetOf(call("GetOpen", {})).rows.empty());
}

// The checks run from form to calendar: kind and length first, then the range, then whether the
// day exists in that month. Month "13" has two digits and fails on its range; day "31" is in range
// but April 2003 ends on the 30th. With all three pieces bad, as in QuotesAndComments, the month
// is the one reported. 1900 divides by 100 but not by 400, so its February has 28 days.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBadDate,
    ::testing::Values(
        BadDate{"LongMonth",
                {"123", "2003", "30"},
                "the month must be 2 digits (01 to 12), not \"123\""},
        BadDate{"LongYear",
                {"12", "20034", "30"},
                "the year must be 4 digits (0001 to 9999), not \"20034\""},
        BadDate{
            "LongDay", {"12", "2003", "300"}, "the day must be 2 digits (01 to 31), not \"300\""},
        BadDate{
            "NumberMonth", {12, "2003", "30"}, "the month must be a text of 2 digits, not integer"},
        BadDate{"NullDay",
                {"12", "2003", OleVariant()},
                "the day must be a text of 2 digits, not null"},
        BadDate{"QuotesAndComments",
                {"';", "1'--", "x"},
                "the month must be 2 digits (01 to 12), not \"';\""},
        BadDate{
            "ShortMonth", {"1", "2003", "30"}, "the month must be 2 digits (01 to 12), not \"1\""},
        BadDate{"EmptyDay", {"12", "2003", ""}, "the day must be 2 digits (01 to 31), not \"\""},
        BadDate{"DegreeSign",
                {"\xC2\xB0", "2003", "30"},
                "the month must be 2 digits (01 to 12), not \"\xC2\xB0\""},
        BadDate{"BlankInYear",
                {"12", "2 03", "30"},
                "the year must be 4 digits (0001 to 9999), not \"2 03\""},
        BadDate{"Month13", {"13", "2003", "01"}, "the month must be from 01 to 12, not \"13\""},
        BadDate{"Month00", {"00", "2003", "01"}, "the month must be from 01 to 12, not \"00\""},
        BadDate{
            "Year0000", {"01", "0000", "01"}, "the year must be from 0001 to 9999, not \"0000\""},
        BadDate{
            "Day00", {"01", "2003", "00"}, "the day \"00\" does not exist in 01/2003 (01 to 31)"},
        BadDate{
            "April31", {"04", "2003", "31"}, "the day \"31\" does not exist in 04/2003 (01 to 30)"},
        BadDate{"February29OfACommonYear",
                {"02", "2003", "29"},
                "the day \"29\" does not exist in 02/2003 (01 to 28)"},
        BadDate{"February29Of1900",
                {"02", "1900", "29"},
                "the day \"29\" does not exist in 02/1900 (01 to 28)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, RealDatesAreTakenLeapDaysIncluded) {
  attach();
  // Each date is month, year, day. 2004 is a leap year as a multiple of 4, and 2000 as a multiple
  // of 400; 01/01/0001 is the lowest date the year's range allows. All four clear over one
  // connection, so a new clearing may follow an earlier one.
  for (const auto& date : std::vector<std::vector<OleVariant>>{
           {"02", "2004", "29"}, {"02", "2000", "29"}, {"12", "2003", "31"}, {"01", "0001", "01"}})
    EXPECT_EQ(call("SetDelDtSup", date).value, kOk) << date[2].toText() << "/" << date[0].toText();
}

TEST_F(SessionTest, SetDadosEtlAppliesTheChanges) {
  attach();
  // One argument, with no token, is enough while no import holds the store. Nothing has to be
  // cleared first, and the packet is not handed back by reference.
  auto r =
      call("SetDadosEtl",
           {OleVariant::packet(imq::testing::insertPacketOf(
               {quoteRow("PETR4", "2003", "02", "10"), quoteRow("VALE5", "2003", "02", "10")}))});
  EXPECT_EQ(r.value, kOk);
  EXPECT_TRUE(r.byref.empty());
  EXPECT_EQ(data_.rows.size(), 2u);
}

struct BadPacket {
  const char* name;
  OleVariant argument;
  // Only the start of the text is compared. An empty start matches any text, which leaves the
  // wording of the packet parser's own errors open while the refusal code is still checked.
  std::string textStart;
  std::vector<std::string> refusal;  // the code and its values
};

void PrintTo(const BadPacket& c, std::ostream* os) {
  *os << c.name;
}

class SessionBadPacket : public SessionTest, public ::testing::WithParamInterface<BadPacket> {};

TEST_P(SessionBadPacket, IsAFailureResultAndChangesNothing) {
  storeRows({quoteRow("PETR4", "2003", "02", "10")});
  attach();
  const auto r = call("SetDadosEtl", {GetParam().argument});
  const std::string text = failureOf(r);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with textStart.
  EXPECT_EQ(text.rfind(GetParam().textStart, 0), 0u) << text;
  EXPECT_EQ(refusalOf(r), GetParam().refusal);
  EXPECT_EQ(logged_.back(), "SetDadosEtl failed: " + text);
  // A packet is applied whole or not at all. In two cases a valid insert of VALE5 comes before the
  // bad change, and it must not stay: the count would be 2.
  EXPECT_EQ(data_.rows.size(), 1u);
  EXPECT_FALSE(call("GetOpen", {}).isError);  // and the session goes on
}

// The packet has no changes, so the field list is the only thing it can be refused for.
std::string packetWithFields(std::vector<dataset::PacketField> fields) {
  return dataset::writeChangePacket(dataset::ChangePacket{std::move(fields), {}});
}

// Changes are numbered from 1, so a bad second insert is "change 2". Dates are judged in the new
// row: the modify starts from a valid date and is refused for its new month "2". The last case
// inserts "petr4" while "PETR4" is stored for the same day, and the store takes them for the same
// key.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionBadPacket,
    ::testing::Values(
        BadPacket{"Text",
                  OleVariant("{}"),
                  "the argument must be a change packet, not text",
                  {"packet-malformed"}},
        BadPacket{
            "NotAChangePacket", OleVariant::packet("{\"rows\":[]}"), "", {"packet-malformed"}},
        BadPacket{"MissingField",
                  OleVariant::packet(packetWithFields({store::quoteFields().begin(),
                                                       store::quoteFields().end() - 1})),
                  "the change packet's fields are not the quotes' fields",
                  {"packet-fields"}},
        BadPacket{"OtherType",
                  OleVariant::packet(packetWithFields([] {
                    auto f = store::quoteFields();
                    // Only the type of one field changes; names, order and number of fields stay
                    // as they are. So the comparison has to include types.
                    f[8].type = dataset::PacketFieldType::Integer;
                    return f;
                  }())),
                  "the change packet's fields are not the quotes' fields",
                  {"packet-fields"}},
        BadPacket{
            "UnknownOp",
            OleVariant::packet("{\"fields\":[],\"changes\":[{\"op\":\"upsert\",\"new\":[]}]}"),
            "",
            {"packet-malformed"}},
        BadPacket{
            "InsertOfADayThatDoesNotExist",
            OleVariant::packet(imq::testing::insertPacketOf(
                {quoteRow("VALE5", "2003", "02", "10"), quoteRow("VALE5", "2003", "02", "30")})),
            "change 2 (insert): the new DIETLBOV \"30\" does not exist in 02/2003 (01 to 28)",
            {"change-date", "2", "insert", "2003", "02", "30"}},
        BadPacket{
            "ModifyToAMonthWithoutItsZero",
            OleVariant::packet(imq::testing::changePacketOf({imq::testing::modifyOf(
                quoteRow("PETR4", "2003", "02", "10"), quoteRow("PETR4", "2003", "2", "10"))})),
            "change 1 (modify): the new MEETLBOV must be 2 digits (01 to 12), not \"2\"",
            {"change-date", "1", "modify", "2003", "2", "10"}},
        BadPacket{"InsertWithSqlInTheYear",
                  OleVariant::packet(imq::testing::insertPacketOf({quoteRow("VALE5", "1'--", "02",
                                                                            "10")})),
                  "change 1 (insert): the new ANETLBOV must be 4 digits (0001 to 9999), not "
                  "\"1'--\"",
                  {"change-date", "1", "insert", "1'--", "02", "10"}},
        BadPacket{
            "InsertOfAnExistingKey",
            OleVariant::packet(imq::testing::insertPacketOf(
                {quoteRow("VALE5", "2003", "02", "10"), quoteRow("petr4", "2003", "02", "10")})),
            // The store's own refusals are coded by the store (the fake's are not).
            "insert of a quote that exists",
            {"server-failed", "insert of a quote that exists"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionTest, StoreFailureIsAFailureResult) {
  attach();
  // Gives GetOpen a date to read from, since without a clearing it answers with an empty packet.
  ASSERT_EQ(call("SetDelDtSup", {"01", "2003", "01"}).value, kOk);
  data_.failWith = "database is locked";
  EXPECT_EQ(failureOf(call("GetOpen", {})), "database is locked");
  data_.failWith = "disk I/O error";
  // The session still answers after the first failure. A store's failure is a result of the method
  // and ends neither the object nor the connection.
  const auto r = call("SetDelDtSup", {"01", "2003", "01"});
  EXPECT_EQ(failureOf(r), "disk I/O error");
  EXPECT_EQ(refusalOf(r), (std::vector<std::string>{"server-failed", "disk I/O error"}));
  EXPECT_EQ(logged_.back(), "SetDelDtSup failed: disk I/O error");
}

TEST_F(SessionTest, NotificationGetsNoAnswer) {
  attach();
  // The request has no id, which in JSON-RPC makes it a notification. It goes to handle directly
  // because answerTo expects a frame.
  EXPECT_EQ(session_.handle("{\"jsonrpc\":\"2.0\",\"method\":\"GetOpen\"}"), "");
}

TEST_F(SessionTest, UnreadableRequestIsAnsweredWithANullId) {
  // The text breaks off before the id's value, so the answer cannot name the request. Its null id
  // is parsed as 0, a number the fixture's own requests never use.
  auto r = answerTo("{\"jsonrpc\":\"2.0\",\"id\":");
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.errorCode, protocol::kParseError);
  EXPECT_EQ(r.id, 0);
}

TEST(SessionAccess, AnAttachMustPresentTheTokenAndARefusalEndsTheSession) {
  const std::string token = "the-shared-token-0123456789";
  struct Case {
    const char* name;
    std::vector<OleVariant> params;
    bool accepted;
  };
  // The wrong token is the right one with a character added, and the prefix is its first ten
  // characters. A comparison that stopped at the shorter of the two would take both, and the empty
  // one as well.
  for (const Case& c : {Case{"right", {protocol::kServerObjectName, token}, true},
                        Case{"wrong", {protocol::kServerObjectName, token + "0"}, false},
                        Case{"prefix", {protocol::kServerObjectName, token.substr(0, 10)}, false},
                        Case{"empty", {protocol::kServerObjectName, ""}, false},
                        Case{"missing", {protocol::kServerObjectName}, false}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> logged;
    imq::testing::FakeQuoteStoreData data;
    // Every case has a session of its own, because a refused attach leaves it closing. The log and
    // the data are declared before it and so outlive it.
    RpcSession session(
        [&](const std::string&) -> std::unique_ptr<IServerObject> {
          return std::make_unique<RdmImpBovespaObject>(
              std::make_unique<imq::testing::FakeQuoteStore>(data));
        },
        [&](const std::string& line) { logged.push_back(line); }, token);
    std::vector<const OleVariant*> params;
    for (const auto& p : c.params) params.push_back(&p);
    std::string frame = session.handle(std::string(protocol::framePayload(
        protocol::encodeRequestFrame(1, "rpc.attach", params, TextCoding::Utf8))));
    auto r = protocol::parseResponse(std::string(protocol::framePayload(frame)), TextCoding::Utf8);
    EXPECT_EQ(r.isError, !c.accepted) << r.errorMessage;
    EXPECT_EQ(session.closing(), !c.accepted);
    if (!c.accepted) {
      EXPECT_EQ(r.errorCode, protocol::kAccessDenied);
      ASSERT_EQ(logged.size(), 1u);
      // The log line must not hold even the first ten characters of the token. The wrong and
      // prefix cases present a text that begins with the same ten, so this also catches a line
      // that quotes what the client sent.
      EXPECT_EQ(logged[0].find(token.substr(0, 10)), std::string::npos) << logged[0];
    }
  }
}

TEST(SessionAccess, WithoutATokenOfItsOwnTheServerTakesAnAttachWithOrWithoutOne) {
  imq::testing::FakeQuoteStoreData data;
  // No token is passed, so the session asks for none, and the one presented here is no reason to
  // refuse. The attach without a token is the one the fixture makes in its attach helper.
  RpcSession session(
      [&](const std::string&) -> std::unique_ptr<IServerObject> {
        return std::make_unique<RdmImpBovespaObject>(
            std::make_unique<imq::testing::FakeQuoteStore>(data));
      },
      [](const std::string&) {});
  // Named variables, because the parameters are passed as pointers and must live until the request
  // is encoded.
  OleVariant name(protocol::kServerObjectName), token("any");
  std::vector<const OleVariant*> params = {&name, &token};
  std::string frame = session.handle(std::string(protocol::framePayload(
      protocol::encodeRequestFrame(1, "rpc.attach", params, TextCoding::Utf8))));
  EXPECT_FALSE(protocol::parseResponse(std::string(protocol::framePayload(frame)), TextCoding::Utf8)
                   .isError);
  EXPECT_FALSE(session.closing());
}

}  // namespace
}  // namespace imq::server
