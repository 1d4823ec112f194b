/*
 * Checks the JSON-RPC messages in both directions: the encoders' frames are unwrapped by
 * payloadOf() and read back by parseRequest() or parseResponse(), and hand-written JSON covers
 * what the encoders would not write. The module's side holds text in code page 1252 and the wire
 * carries UTF-8, so many tests encode with one TextCoding and parse with the other. Two
 * parameterized suites list the messages that must be refused, those for requests with the error
 * code and with the id that can still be answered. The limits on nesting, number of values and id
 * length are tried at the last value accepted and just past it.
 */
#include "protocol/jsonrpc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "protocol/frame.h"

namespace imq::protocol {
namespace {

// "Cotação 30°" in code page 1252, plus the euro sign (0x80) and an undefined byte (0x81).
const std::string kHighText = "Cota\xE7\xE3o 30\xB0 \x80\x81";
// The same text as it must look on the wire. 0xE7 becomes C3 A7 and the euro sign E2 82 AC; the
// undefined 0x81 becomes U+0081 (C2 81), so that it too can come back as the byte it was.
const std::string kHighTextUtf8 = "Cota\xC3\xA7\xC3\xA3o 30\xC2\xB0 \xE2\x82\xAC\xC2\x81";
// A packet's JSON is UTF-8 already and must pass untouched.
const std::string kPacket =
    "{\"fields\":[{\"name\":\"NMEMIPAPEL\",\"type\":\"string\",\"size\":12}],"
    "\"rows\":[[\"A\xC3\xA7\xC3\xA3o\"]]}";

// Strips the header after checking that its length matches the frame, so the tests that go through
// here check the framing as well.
std::string payloadOf(const std::string& frame) {
  EXPECT_EQ(frameLength(frame.data()), frame.size() - kFrameHeaderSize);
  return std::string(framePayload(frame));
}

// What the server side reads from a frame the module wrote.
Request requestFrom(const std::string& frame, TextCoding coding = TextCoding::Utf8) {
  Request r;
  parseRequest(payloadOf(frame), coding, r);
  return r;
}

// One value of each kind with its edge cases: both ends of int64, a whole number held as a double,
// an empty text and an empty array, packets alone and inside an array. The text is a parameter so
// that the expected list can be built in the other coding and compared as a whole.
std::vector<OleVariant> everyKind(const std::string& text) {
  return {OleVariant(),
          OleVariant(true),
          OleVariant(false),
          OleVariant(0),
          OleVariant(int64_t{-42}),
          OleVariant(std::numeric_limits<int64_t>::max()),
          OleVariant(std::numeric_limits<int64_t>::min()),
          OleVariant(110.0),
          OleVariant(-0.5),
          OleVariant(1e300),
          OleVariant(std::string()),
          OleVariant(text),
          VarArrayOf({}),
          VarArrayOf({1, VarArrayOf({text, 2.5}), OleVariant()}),
          OleVariant::packet(kPacket),
          VarArrayOf({OleVariant::packet(kPacket), OleVariant::packet("{}")})};
}

// The pointers lead into values, which must outlive them and must not be resized meanwhile.
std::vector<const OleVariant*> pointers(const std::vector<OleVariant>& values) {
  std::vector<const OleVariant*> out;
  for (const auto& v : values) out.push_back(&v);
  return out;
}

// Encodes as the module does, from 1252, and parses as the server does, into UTF-8. Equality of
// the lists also shows that packets, already UTF-8, were not converted a second time.
TEST(JsonRpc, RequestCarriesEveryVariantKindFromModuleToServer) {
  auto args = everyKind(kHighText);
  std::string frame = encodeRequestFrame(7, "SetDadosEtl", pointers(args), TextCoding::Cp1252);
  Request r = requestFrom(frame, TextCoding::Utf8);
  EXPECT_EQ(r.idJson, "7");
  EXPECT_EQ(r.method, "SetDadosEtl");
  // The server sees the same values with text in UTF-8.
  EXPECT_EQ(r.params, everyKind(kHighTextUtf8));
}

// The way back: the server's UTF-8 arrives at the module as 1252. The id goes in as the JSON text
// 7 and comes out as a number.
TEST(JsonRpc, ResultCarriesEveryVariantKindFromServerToModule) {
  auto byref = everyKind(kHighTextUtf8);
  OleVariant value = VarArrayOf({true, kHighTextUtf8, OleVariant::packet(kPacket)});
  std::string frame = encodeResultFrame("7", value, byref, TextCoding::Utf8);
  Response r = parseResponse(payloadOf(frame), TextCoding::Cp1252);
  EXPECT_FALSE(r.isError);
  EXPECT_EQ(r.id, 7);
  EXPECT_EQ(r.value, VarArrayOf({true, kHighText, OleVariant::packet(kPacket)}));
  EXPECT_EQ(r.byref, everyKind(kHighText));
}

TEST(JsonRpc, HighByteTextTravelsAsUtf8AndComesBackAsTheSameBytes) {
  OleVariant text(kHighText);
  const OleVariant* args[] = {&text};
  std::string frame = encodeRequestFrame(1, "m", args, TextCoding::Cp1252);
  // The round trip alone would also succeed if the raw bytes were sent unconverted, so the frame
  // itself is searched for both forms.
  EXPECT_NE(frame.find(kHighTextUtf8), std::string::npos);
  EXPECT_EQ(frame.find(kHighText), std::string::npos);

  Request r;
  parseRequest(payloadOf(frame), TextCoding::Cp1252, r);
  EXPECT_EQ(r.params.at(0).toText(), kHighText);
}

// The whole payload is compared, which fixes the order of the keys and the absence of spaces. The
// packet holds non-ASCII letters, so converting it from 1252 would encode them twice and show
// here.
TEST(JsonRpc, PacketIsSplicedAsItIsAndNeverConverted) {
  OleVariant packet = OleVariant::packet(kPacket);
  const OleVariant* args[] = {&packet};
  std::string json = payloadOf(encodeRequestFrame(3, "SetDadosEtl", args, TextCoding::Cp1252));
  EXPECT_EQ(json,
            "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"SetDadosEtl\",\"params\":[{\"$packet\":" +
                kPacket + "}]}");
  Request r;
  parseRequest(json, TextCoding::Cp1252, r);
  EXPECT_EQ(r.params.at(0).packetJson(), kPacket);
  // With room for the JSON parser's padding after it, so that it is read where it lies.
  EXPECT_GE(r.params.at(0).packetJson().capacity(), kPacket.size() + kFramePadding);
}

// Parsing a message that is moved in may hand its memory to the largest packet instead of copying
// it. Each case is parsed both ways, and the results must be equal; the addresses then tell
// whether the buffer was reused.
TEST(JsonRpc, AMessageGivenUpLendsItsBufferToItsLargestPacket) {
  // About 3000 bytes: the largest packet in its message, and too long for the string's internal
  // buffer, so that a move keeps the address of its text.
  const std::string large = "{\"rows\":[" + std::string(3000, '1') + "]}";
  struct Case {
    const char* name;
    std::string json;
  };
  // The second case puts smaller packets before and after the large one, whose text must survive
  // the reuse of the buffer. In the third the large packet stands in the first of two params, and
  // both ways of parsing must agree on the outcome.
  for (const Case& c :
       {Case{"one packet",
             "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"SetDadosEtl\","
             "\"params\":[{\"$packet\":" +
                 large + "}]}"},
        Case{"others copied",
             " { \"params\" : [ \"12\" , { \"$packet\" : {\"a\":1} } , { \"$packet\" :" + large +
                 " } , [ { \"$packet\" :{}} ] ] , \"method\":\"m\", "
                 "\"id\":1, \"jsonrpc\":\"2.0\" }"},
        Case{"params twice",
             "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\",\"params\":[{\"$packet\":" + large +
                 "}],\"params\":[1,{\"$packet\":{}}]}"},
        Case{"no packet", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\",\"params\":[1]}"}}) {
    SCOPED_TRACE(c.name);
    Request copied;
    parseRequest(c.json, TextCoding::Utf8, copied);
    // As frames come from the decoder: with room after the text, and given up.
    std::string given = c.json;
    given.reserve(given.size() + kFramePadding);
    // Taken before the move, while given still owns the memory.
    const char* buffer = given.data();
    Request lent;
    parseRequest(std::move(given), TextCoding::Utf8, lent);
    EXPECT_EQ(lent.params, copied.params);
    EXPECT_EQ(lent.method, copied.method);
    for (const OleVariant& p : lent.params)
      if (p.isPacket()) {
        EXPECT_GE(p.packetJson().capacity(), p.packetJson().size() + kFramePadding);
        // Just the large packet must lie in the old buffer; the smaller ones need no more than
        // room for the padding.
        if (p.packetJson() == large) {
          EXPECT_EQ(p.packetJson().data(), buffer);
        }
      }
  }
  // A message without the room is read from a padded copy, and its packet copied.
  const std::string tight =
      "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\",\"params\":[{\"$packet\":" + large + "}]}";
  std::string given = tight;
  // A request to shrink is not binding for std::string, so what follows checks the content and not
  // where it lies.
  given.shrink_to_fit();
  Request r;
  parseRequest(std::move(given), TextCoding::Utf8, r);
  EXPECT_EQ(r.params.at(0).packetJson(), large);
}

// The fraction is what tells the kinds apart on the wire: the double 110 is written 110.0 and the
// integer 110. Without it a whole-numbered price would arrive as an integer.
TEST(JsonRpc, DoublesKeepAFractionAndIntegersStayIntegers) {
  std::vector<OleVariant> args = {OleVariant(110.0), OleVariant(110)};
  std::string json = payloadOf(encodeRequestFrame(1, "m", pointers(args), TextCoding::Utf8));
  EXPECT_NE(json.find("[110.0,110]"), std::string::npos) << json;
  Request r = requestFrom(encodeRequestFrame(1, "m", pointers(args), TextCoding::Utf8));
  EXPECT_EQ(r.params[0].kind(), OleVariant::Kind::Double);
  EXPECT_EQ(r.params[1].kind(), OleVariant::Kind::Int);
}

TEST(JsonRpc, ReadsRequestsWrittenByOthers) {
  // Any key order, whitespace everywhere, a string id, a packet with spaces inside.
  std::string json =
      " { \"params\" : [ \"12\" , { \"$packet\" : { \"rows\" : [ [ 1 ] ] , \"x\" : { } } } ,"
      " [ { \"$packet\" :{}} ] ] ,\n \"method\":\"SetDelDtSup\", \"id\" : \"abc\" ,"
      " \"jsonrpc\" : \"2.0\", \"extra\": {\"ignored\": [1,2]} } ";
  Request r;
  parseRequest(json, TextCoding::Utf8, r);
  // The id is kept as JSON text, quotes included, so that the answer can repeat it as it came.
  EXPECT_EQ(r.idJson, "\"abc\"");
  EXPECT_EQ(r.method, "SetDelDtSup");
  ASSERT_EQ(r.params.size(), 3u);
  EXPECT_EQ(r.params[0].toText(), "12");
  // Spaces inside the packet stay and those around it go, as the packet is cut out of the message
  // and not written anew.
  EXPECT_EQ(r.params[1].packetJson(), "{ \"rows\" : [ [ 1 ] ] , \"x\" : { } }");
  EXPECT_EQ(r.params[2].toArray().at(0).packetJson(), "{}");
}

// A missing id leaves idJson empty, which sets a notification apart from a request; missing params
// are no error.
TEST(JsonRpc, RequestWithoutIdIsANotificationAndWithoutParamsHasNone) {
  Request r;
  parseRequest("{\"jsonrpc\":\"2.0\",\"method\":\"GetOpen\"}", TextCoding::Utf8, r);
  EXPECT_TRUE(r.idJson.empty());
  EXPECT_TRUE(r.params.empty());
}

// Arrays nested depth deep: "[[...]]".
std::string nested(std::size_t depth, const std::string& inner = "") {
  return std::string(depth, '[') + inner + std::string(depth, ']');
}

// n values in one array: "[0,0,...]".
std::string manyValues(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += i ? ",0" : "0";
  return s + "]";
}

// params is put in as it is, so a caller can pass JSON that is broken or too deep.
std::string requestWithParams(const std::string& params) {
  return "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\",\"params\":" + params + "}";
}

TEST(JsonRpc, RequestAtTheLimitsIsRead) {
  Request r;
  // params is the outermost of the arrays.
  parseRequest(requestWithParams(nested(kMaxNesting, "1")), TextCoding::Utf8, r);
  const OleVariant* v = &r.params.at(0);
  // params is level 1 and its first element level 2, so the loop ends with v at the innermost
  // array, level kMaxNesting, which holds the 1.
  for (int level = 2; level < kMaxNesting; ++level) v = &v->toArray().at(0);
  EXPECT_EQ(v->toArray().at(0), OleVariant(1));
  // The same Request is used again: a parse must replace the params of the one before and not add
  // to them.
  parseRequest(requestWithParams(manyValues(kMaxValues)), TextCoding::Utf8, r);
  EXPECT_EQ(r.params.size(), kMaxValues);
  // The limit counts the id's JSON text, so the two quotes leave kMaxIdSize - 2 characters.
  std::string longestId = "\"" + std::string(kMaxIdSize - 2, 'i') + "\"";
  parseRequest("{\"jsonrpc\":\"2.0\",\"id\":" + longestId + ",\"method\":\"m\"}", TextCoding::Utf8,
               r);
  EXPECT_EQ(r.idJson, longestId);
}

TEST(JsonRpc, LimitsAreNamedInTheError) {
  Request r;
  try {
    // Far past the limit, yet the message must name the limit itself and not the depth found.
    parseRequest(requestWithParams(nested(24000)), TextCoding::Utf8, r);
    FAIL() << "accepted";
  } catch (const ProtocolError& e) {
    EXPECT_EQ(std::string(e.what()), "the message nests arrays deeper than 64 levels");
  }
}

// The limit is 64 bytes by default and does not count the dots: 64 characters stay whole, 65 are
// cut to 64 and get "..." behind them.
TEST(JsonRpc, ExcerptCutsLongTextAtACharacterBoundary) {
  EXPECT_EQ(excerpt("GetOpen"), "GetOpen");
  EXPECT_EQ(excerpt(std::string(64, 'x')), std::string(64, 'x'));
  EXPECT_EQ(excerpt(std::string(65, 'x')), std::string(64, 'x') + "...");
  // "\xC3\xA7" would be split at byte 4: the whole character goes.
  EXPECT_EQ(excerpt("abc\xC3\xA7"
                    "def",
                    4),
            "abc...");
  // At 5 bytes the two-byte character just fits and stays. The literal is split before def because
  // d, e and f are hex digits and would be read as part of the escape \xA7.
  EXPECT_EQ(excerpt("abc\xC3\xA7"
                    "def",
                    5),
            "abc\xC3\xA7...");
}

// One request to refuse. The name becomes part of the test's name, where GoogleTest takes letters,
// digits and underscores.
struct BadRequest {
  const char* name;
  std::string json;
  int code;
  std::string idJson;  // what the error response can still name
};

// GoogleTest finds this by its name and prints the case with it; the json of some cases is over
// 100000 characters long.
void PrintTo(const BadRequest& c, std::ostream* os) {
  *os << c.name;
}

class JsonRpcBadRequest : public ::testing::TestWithParam<BadRequest> {};

TEST_P(JsonRpcBadRequest, IsRefusedWithItsCode) {
  const BadRequest& c = GetParam();
  // Declared outside the try block because it is read after the throw: parseRequest() leaves in it
  // the id it had come to, which the error response needs.
  Request r;
  try {
    parseRequest(c.json, TextCoding::Utf8, r);
    FAIL() << "accepted: " << c.json;
  } catch (const ProtocolError& e) {
    EXPECT_EQ(e.code(), c.code) << e.what();
    EXPECT_EQ(r.idJson, c.idJson);
  }
}

// The expected id shows how far reading got. A wrong version placed before the id leaves it empty,
// while a missing version is noticed when the id 1 is known. NestedAndUnclosed must fail for its
// depth, not as broken JSON, so the limit has to act while the text is being read. IdTooLong has
// kMaxIdSize characters and two quotes, so it is 2 over. HugeInteger is 2^64 - 1, more than the
// int64 of a variant can hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcBadRequest,
    ::testing::Values(
        BadRequest{"NotJson", "{\"jsonrpc\":\"2.0\",", kParseError, ""},
        BadRequest{"Empty", "", kParseError, ""},
        BadRequest{"TrailingText", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\"} x", kParseError,
                   ""},
        BadRequest{"InvalidUtf8", "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"m\xFF\"}",
                   kParseError, ""},
        BadRequest{"ArrayRoot", "[1]", kInvalidRequest, ""},
        BadRequest{"NoVersion", "{\"id\":1,\"method\":\"m\"}", kInvalidRequest, "1"},
        BadRequest{"OldVersion", "{\"jsonrpc\":\"1.0\",\"id\":1,\"method\":\"m\"}", kInvalidRequest,
                   ""},
        BadRequest{"NoMethod", "{\"jsonrpc\":\"2.0\",\"id\":2}", kInvalidRequest, "2"},
        BadRequest{"MethodNotString", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":5}",
                   kInvalidRequest, "2"},
        BadRequest{"IdObject", "{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"m\"}", kInvalidRequest,
                   ""},
        BadRequest{"NamedParams",
                   "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\",\"params\":{\"a\":1}}",
                   kInvalidParams, "3"},
        BadRequest{"PlainObject",
                   "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\",\"params\":[{\"a\":1}]}",
                   kInvalidParams, "3"},
        BadRequest{"PacketNotObject",
                   "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\",\"params\":[{\"$packet\":[]}]}",
                   kInvalidParams, "3"},
        BadRequest{"PacketWithMore",
                   "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\","
                   "\"params\":[{\"$packet\":{},\"b\":1}]}",
                   kInvalidParams, "3"},
        BadRequest{"NestedPastTheLimit", requestWithParams(nested(kMaxNesting + 1)), kInvalidParams,
                   "3"},
        BadRequest{"NestedFarPastTheLimit", requestWithParams(nested(100000)), kInvalidParams, "3"},
        BadRequest{"NestedAndUnclosed", requestWithParams(std::string(100000, '[')), kInvalidParams,
                   "3"},
        BadRequest{"NestedInsideAPacketWrapper",
                   requestWithParams("[{\"$packet\":{\"rows\":[]}}," + nested(100000) + "]"),
                   kInvalidParams, "3"},
        BadRequest{"TooManyValues", requestWithParams(manyValues(kMaxValues + 1)), kInvalidParams,
                   "3"},
        BadRequest{"IdTooLong",
                   "{\"jsonrpc\":\"2.0\",\"id\":\"" + std::string(kMaxIdSize, 'i') +
                       "\",\"method\":\"m\"}",
                   kInvalidRequest, ""},
        BadRequest{"HugeInteger",
                   "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"m\","
                   "\"params\":[18446744073709551615]}",
                   kInvalidParams, "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is UTF-8 on the server's side and 1252 on the module's, so C3 A7 comes back as E7.
// Its quotes also check that the writer escapes them.
TEST(JsonRpc, ErrorResponseRoundTrip) {
  std::string frame = encodeErrorFrame("4", kUnknownObject, "no object named \"X\xC3\xA7\"");
  Response r = parseResponse(payloadOf(frame), TextCoding::Cp1252);
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.id, 4);
  EXPECT_EQ(r.errorCode, kUnknownObject);
  EXPECT_EQ(r.errorMessage, "no object named \"X\xE7\"");
}

// The empty id is what parseRequest() leaves when it could not read one; it is written as null,
// which parseResponse() gives as 0.
TEST(JsonRpc, ErrorForAnUnreadableRequestHasANullId) {
  Response r = parseResponse(payloadOf(encodeErrorFrame("", kParseError, "bad")), TextCoding::Utf8);
  EXPECT_TRUE(r.isError);
  EXPECT_EQ(r.id, 0);
}

// The encoder always writes byref, but an answer without it must be read as having no by-reference
// values.
TEST(JsonRpc, ResultWithoutByrefHasNone) {
  Response r = parseResponse(
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{\"value\":[true,\"\",null]}}", TextCoding::Cp1252);
  EXPECT_EQ(r.value, VarArrayOf({true, "", OleVariant()}));
  EXPECT_TRUE(r.byref.empty());
}

// Both arguments are JSON texts put in as they are, so that either can be made too deep or too
// long.
std::string resultWithValue(const std::string& value, const std::string& byref = "[]") {
  return "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"value\":" + value + ",\"byref\":" + byref +
         "}}";
}

class JsonRpcBadResponse : public ::testing::TestWithParam<std::string> {};

TEST_P(JsonRpcBadResponse, IsRefused) {
  EXPECT_THROW(parseResponse(GetParam(), TextCoding::Cp1252), ProtocolError);
}

// In order: no JSON, neither result nor error, both at once, no id, an id that is not a number, no
// value, a byref that is no array, an error without a code and a missing version. The rest break
// the limits on nesting and on the number of values, which hold for byref as they do for the
// value.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonRpcBadResponse,
    ::testing::Values(
        "garbage", "{\"jsonrpc\":\"2.0\",\"id\":1}",
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"value\":1},\"error\":{\"code\":1}}",
        "{\"jsonrpc\":\"2.0\",\"result\":{\"value\":1}}",
        "{\"jsonrpc\":\"2.0\",\"id\":\"x\",\"result\":{\"value\":1}}",
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"byref\":[]}}",
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"value\":1,\"byref\":{}}}",
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"message\":\"m\"}}",
        "{\"id\":1,\"result\":{\"value\":1}}", resultWithValue(nested(kMaxNesting + 1)),
        resultWithValue(nested(24000)), resultWithValue(std::string(100000, '[')),
        resultWithValue("1", nested(kMaxNesting + 1)),
        resultWithValue(manyValues(kMaxValues + 1))));

// JSON has no form for NaN, so the writer's refusal must surface as an exception and not as a
// frame with a gap.
TEST(JsonRpc, NonFiniteNumberIsNotSent) {
  OleVariant nan(std::nan(""));
  const OleVariant* args[] = {&nan};
  EXPECT_THROW(encodeRequestFrame(1, "m", args, TextCoding::Cp1252), ProtocolError);
}

// A lone E7 is a letter in 1252 but in UTF-8 the start of an unfinished character. With
// TextCoding::Utf8 the text is checked and refused, not converted.
TEST(JsonRpc, ServerSideRefusesToSendTextThatIsNotUtf8) {
  std::vector<OleVariant> byref = {OleVariant(std::string("\xE7"))};
  EXPECT_THROW(encodeResultFrame("1", OleVariant(), byref, TextCoding::Utf8), ProtocolError);
}

// The first character of the packet is not an opening brace, which is enough to refuse it before
// it reaches the frame.
TEST(JsonRpc, BrokenPacketIsNotSpliced) {
  OleVariant packet = OleVariant::packet("not json");
  const OleVariant* args[] = {&packet};
  EXPECT_THROW(encodeRequestFrame(1, "m", args, TextCoding::Cp1252), ProtocolError);
}

}  // namespace
}  // namespace imq::protocol
