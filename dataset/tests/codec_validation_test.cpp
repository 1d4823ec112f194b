// The packet readers refuse broken packets with a text that says what and where. Each case is
// a small packet with one fault.

#include <gtest/gtest.h>

#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"

namespace imq::dataset {
namespace {

// Feeds broken JSON packets to parseDataPacket and parseChangePacket and compares the text of the
// EDatabaseError they raise with the expected one. Two tables of Broken cases drive a single
// parameterised test; a case marked as a change also goes through FlatChangePacket, which must
// raise the same text and end up empty. The string builders wrap rows or changes in one shared
// list of three fields, so that a case shows little more than its fault. The last tests cover the
// accepting side: a field list at its limit, members in another order, and nulls.
const std::string kFields =
    R"("fields":[{"name":"CDNEGOPAPEL","type":"string","size":12},)"
    R"({"name":"NRREG","type":"integer"},{"name":"VRTOTAL","type":"float"}])";

// Takes the rows without their outer brackets and pastes them in unescaped, so a case can slip in
// malformed text. An empty argument gives a valid packet with no rows.
std::string data(const std::string& rows) {
  return "{" + kFields + ",\"rows\":[" + rows + "]}";
}
// The same wrapping for a change packet: the argument is the inside of the "changes" array, with
// several changes joined by commas.
std::string changes(const std::string& c) {
  return "{" + kFields + ",\"changes\":[" + c + "]}";
}

// Arrays nested depth deep: "[[...]]"; unclosed when told.
std::string nested(std::size_t depth, bool closed = true) {
  // nested(2) gives "[[]]" and nested(2, false) gives "[[".
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

// A field list of n integer fields F1..Fn.
std::string manyFields(std::size_t n) {
  std::string s = "{\"fields\":[";
  // The number in each name keeps the names distinct; otherwise the check for a field listed twice
  // would refuse the list before its length mattered. The comma goes in front of every entry but
  // the first, so n = 2 gives F1, a comma, then F2.
  for (std::size_t i = 1; i <= n; ++i)
    s += (i > 1 ? ",{\"name\":\"F" : "{\"name\":\"F") + std::to_string(i) +
         "\",\"type\":\"integer\"}";
  return s + "],\"rows\":[]}";
}

// Far longer than an error text may quote. The readers must show its first 64 characters followed
// by "...", which is what kLongShown spells out for the expected messages.
const std::string kLong(100000, 'x');
const std::string kLongShown = std::string(64, 'x') + "...";

struct Broken {
  // Also becomes the last part of the test's name, so it must be unique within its table and made
  // of characters googletest accepts there: letters, digits and underscores.
  const char* name;
  bool change;  // a change packet, else a data packet
  std::string json;
  std::string message;  // the error text, or the start of it when it ends with '*'
};

// googletest finds this through the namespace of Broken and uses it to print a parameter. Printing
// the name alone keeps JSON of 100000 characters and more out of the test output.
void PrintTo(const Broken& c, std::ostream* os) {
  *os << c.name;
}

// A row that fits kFields, for cases whose fault lies somewhere else.
const std::string kRow = R"(["ABCD4",1,1.5])";

class BrokenPacketTest : public ::testing::TestWithParam<Broken> {};

// Uses EXPECT, not ASSERT, so after a wrong text the caller still goes on to its remaining checks.
void expectText(const EDatabaseError& e, const std::string& want) {
  // The star itself is left out of the comparison: "data packet: not valid JSON*" compares the
  // first 27 characters. A lone "*" compares two empty strings, so any text passes and what
  // remains tested is that the packet is refused with an EDatabaseError.
  if (!want.empty() && want.back() == '*')
    EXPECT_EQ(std::string(e.what()).substr(0, want.size() - 1), want.substr(0, want.size() - 1));
  else
    EXPECT_EQ(std::string(e.what()), want);
}

// The JSON goes to the parser for its kind, and change packets then go to the flat reader as well.
// Only EDatabaseError is caught; another exception type leaves the test body and googletest
// reports it as a failure.
TEST_P(BrokenPacketTest, IsRefusedWithAPreciseText) {
  const Broken& c = GetParam();
  try {
    if (c.change)
      parseChangePacket(c.json);
    else
      parseDataPacket(c.json);
    // FAIL returns from the test at once, so a change packet that is wrongly accepted here is not
    // tried on the flat reader.
    FAIL() << "accepted: " << c.json;
  } catch (const EDatabaseError& e) {
    expectText(e, c.message);
  }
  if (!c.change) return;
  // The server's reader refuses the same with the same text, and then holds nothing.
  FlatChangePacket flat;
  // A good packet goes in first. Without it, the checks for an empty reader at the end would also
  // pass for a reader that had simply kept its previous contents, because there would be none.
  flat.read(changes(R"({"op":"insert","new":)" + kRow + "}"));
  try {
    flat.read(c.json);
    FAIL() << "accepted as a flat packet: " << c.json;
  } catch (const EDatabaseError& e) {
    expectText(e, c.message);
  }
  // A refused read must drop both the packet held before and whatever it had taken from the broken
  // one.
  EXPECT_EQ(flat.size(), 0u);
  EXPECT_TRUE(flat.fields().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Data, BrokenPacketTest,
    ::testing::Values(
        Broken{"notJson", false, "{\"fields\":", "data packet: not valid JSON*"},
        Broken{
            "notAnObject", false, "[1,2]",
            "data packet: must be a JSON object holding \"fields\" and \"rows\" and nothing else"},
        Broken{
            "noRows", false, "{" + kFields + "}",
            "data packet: must be a JSON object holding \"fields\" and \"rows\" and nothing else"},
        Broken{
            "extraMember", false, "{" + kFields + ",\"rows\":[],\"more\":1}",
            "data packet: must be a JSON object holding \"fields\" and \"rows\" and nothing else"},
        Broken{"trailingText", false, data(kRow) + "}",
               "data packet: unexpected text after the packet"},
        Broken{"rowsNotArray", false, "{" + kFields + ",\"rows\":{}}",
               "data packet: \"rows\" must be an array of rows"},
        Broken{"emptyFieldList", false, R"({"fields":[],"rows":[]})",
               "data packet: the field list is empty"},
        Broken{"unknownType", false,
               R"({"fields":[{"name":"A","type":"text","size":2}],"rows":[]})",
               "data packet: field list entry 1: unknown type \"text\" (string, integer or float)"},
        Broken{"noSize", false, R"({"fields":[{"name":"A","type":"string"}],"rows":[]})",
               "data packet: field list entry 1: field A: a string field needs a \"size\""},
        Broken{"sizeOnNumber", false,
               R"({"fields":[{"name":"A","type":"integer","size":4}],"rows":[]})",
               "data packet: field list entry 1: field A: only a string field has a \"size\""},
        Broken{"sizeTooBig", false,
               R"({"fields":[{"name":"A","type":"string","size":256}],"rows":[]})",
               "data packet: field list entry 1: \"size\" must be a whole number from 1 to 255"},
        Broken{"noName", false, R"({"fields":[{"type":"float"}],"rows":[]})",
               "data packet: field list entry 1: \"name\" is missing"},
        Broken{"unknownFieldMember", false,
               R"({"fields":[{"name":"A","type":"float","scale":2}],"rows":[]})",
               "data packet: field list entry 1: unknown member \"scale\""},
        Broken{"duplicateName", false,
               R"({"fields":[{"name":"A","type":"float"},{"name":"a","type":"float"}],"rows":[]})",
               "data packet: field list entry 2: field a is listed twice"},
        Broken{"shortRow", false, data(R"(["ABCD4",1])"),
               "row 1: holds 2 values, the field list has 3"},
        Broken{"longRow", false, data(kRow + R"(,["ABCD4",1,1.5,7])"),
               "row 2: holds more values than the 3 fields"},
        Broken{"rowNotArray", false, data(R"({"a":1})"), "row 1: must be an array of values"},
        Broken{"textTooLong", false, data(R"(["ABCDEFGHIJKLM",1,1.5])"),
               "row 1: field CDNEGOPAPEL: text longer than 12 bytes"},
        Broken{
            "textTooLongIn1252", false,
            data(
                R"(["\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1\u00c1",1,1.5])"),
            "row 1: field CDNEGOPAPEL: text longer than 12 bytes"},
        Broken{"outside1252", false, data(R"(["\u2713",1,1.5])"),
               "row 1: field CDNEGOPAPEL: text holds a character outside code page 1252"},
        Broken{"badUtf8", false, data("[\"AB\xC3(\",1,1.5]"),
               "data packet: the text is not valid UTF-8"},
        Broken{"numberForText", false, data(R"([5,1,1.5])"),
               "row 1: field CDNEGOPAPEL: expected a text, found a number"},
        Broken{"fractionForInteger", false, data(R"(["A",1.5,1.5])"),
               "row 1: field NRREG: expected a 32-bit whole number"},
        Broken{"integerOutOfRange", false, data(R"(["A",3000000000,1.5])"),
               "row 1: field NRREG: expected a 32-bit whole number"},
        Broken{"textForInteger", false, data(R"(["A","1",1.5])"),
               "row 1: field NRREG: expected a whole number, found a text"},
        Broken{"boolForFloat", false, data(R"(["A",1,true])"),
               "row 1: field VRTOTAL: expected a number, found true or false"},
        // Nesting past the packet's shape, deep enough to overflow any recursive reader.
        Broken{"deepValue", false, data("[\"A\",1," + nested(100000) + "]"),
               "row 1: field VRTOTAL: expected a number, found an array"},
        Broken{"deepRow", false, data(nested(100000)),
               "row 1: field CDNEGOPAPEL: expected a text, found an array"},
        Broken{"deepUnclosed", false, data(nested(100000, false)), "*"},
        Broken{"deepRowsBeforeFields", false, "{\"rows\":" + nested(100000) + "," + kFields + "}",
               "row 1: field CDNEGOPAPEL: expected a text, found an array"},
        Broken{"deepFieldEntry", false, "{\"fields\":" + nested(100000) + ",\"rows\":[]}",
               "data packet: field list entry 1: must be an object with name, type and size"},
        Broken{"deepExtraMember", false, "{" + kFields + ",\"more\":" + nested(100000) + "}",
               "data packet: must be a JSON object holding \"fields\" and \"rows\" and "
               "nothing else"},
        Broken{"tooManyFields", false, manyFields(kMaxPacketFields + 1),
               "data packet: the field list has more than 1024 fields"},
        // Input quoted in an error text is cut short.
        Broken{"longUnknownType", false,
               R"({"fields":[{"name":"A","type":")" + kLong + R"("}],"rows":[]})",
               ("data packet: field list entry 1: unknown type \"" + kLongShown +
                "\" (string, integer or float)")},
        Broken{"longFieldName", false,
               R"({"fields":[{"name":")" + kLong + R"(","type":"string"}],"rows":[]})",
               ("data packet: field list entry 1: field " + kLongShown +
                ": a string field needs a \"size\"")}),
    [](const auto& info) { return info.param.name; });

// Each op has its own rule for which images it carries: an insert has "new", a delete has "old", a
// modify has both. A bad value in "new" is reported as plain "change 1", while one in "old" is
// marked "change 1 (old)", since a modify holds the same field twice.
INSTANTIATE_TEST_SUITE_P(
    Changes, BrokenPacketTest,
    ::testing::Values(
        Broken{"dataPacketAsChange", true, data(kRow),
               "change packet: must be a JSON object holding \"fields\" and \"changes\" and "
               "nothing else"},
        Broken{"unknownOp", true, changes(R"({"op":"upsert","new":)" + kRow + "}"),
               "change 1: unknown op \"upsert\" (insert, modify or delete)"},
        Broken{"noOp", true, changes(R"({"new":)" + kRow + "}"), "change 1: \"op\" is missing"},
        Broken{"insertWithoutNew", true, changes(R"({"op":"insert"})"),
               "change 1: an insert needs \"new\""},
        Broken{"insertWithOld", true,
               changes(R"({"op":"insert","old":)" + kRow + R"(,"new":)" + kRow + "}"),
               "change 1: an insert carries no \"old\""},
        Broken{"modifyWithoutOld", true, changes(R"({"op":"modify","new":)" + kRow + "}"),
               "change 1: a modify needs \"old\""},
        Broken{"deleteWithNew", true,
               changes(R"({"op":"delete","old":)" + kRow + R"(,"new":)" + kRow + "}"),
               "change 1: a delete carries no \"new\""},
        Broken{"unknownMember", true, changes(R"({"op":"delete","old":)" + kRow + R"(,"why":1})"),
               "change 1: unknown member \"why\""},
        Broken{"changeNotObject", true, changes(kRow),
               "change 1: must be an object with op, old and new"},
        Broken{"longTextAt17", true, changes([] {
                 // Sixteen good inserts, each ending in a comma, then one whose text has 14
                 // letters for a field of 12. The error must name change 17, so the position has
                 // to be counted correctly across many good changes.
                 std::string s;
                 for (int i = 0; i < 16; ++i) s += R"({"op":"insert","new":["A",1,1.0]},)";
                 return s + R"({"op":"insert","new":["ABCDEFGHIJKLMN",1,1.0]})";
               }()),
               "change 17: field CDNEGOPAPEL: text longer than 12 bytes"},
        Broken{"longOp", true, changes(R"({"op":")" + kLong + R"("})"),
               ("change 1: unknown op \"" + kLongShown + "\" (insert, modify or delete)")},
        Broken{"deepChange", true, changes(nested(100000)),
               "change 1: must be an object with op, old and new"},
        Broken{"deepNew", true, changes(R"({"op":"insert","new":)" + nested(100000) + "}"),
               "change 1: field CDNEGOPAPEL: expected a text, found an array"},
        Broken{"badOldValue", true,
               changes(R"({"op":"modify","old":["A","x",1.0],"new":)" + kRow + "}"),
               "change 1 (old): field NRREG: expected a whole number, found a text"}),
    [](const auto& info) { return info.param.name; });

// The other side of the tooManyFields case: the limit itself is accepted and one field more is
// refused.
TEST(PacketReaderTest, AcceptsAFieldListAtItsLimit) {
  EXPECT_EQ(parseDataPacket(manyFields(kMaxPacketFields)).fields.size(), kMaxPacketFields);
}

// The rows stand before the fields here, so their values come by before the reader has seen what
// types they must have.
TEST(PacketReaderTest, AcceptsMembersInAnyOrderAndNulls) {
  const std::string json = R"({"rows":[[null,null,null],["x",-2147483648,2]],)" + kFields + "}";
  const DataPacket p = parseDataPacket(json);
  // ASSERT stops the test here if the count is wrong, before the lines below index into the rows.
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p.rows[0][0]));
  // The lowest 32-bit value, the edge of what an integer field accepts; integerOutOfRange covers a
  // number past the upper edge.
  EXPECT_EQ(std::get<int32_t>(p.rows[1][1]), INT32_MIN);
  EXPECT_EQ(std::get<double>(p.rows[1][2]), 2.0);  // an integer reads as a float too
  // "new" stands before "op", so the row arrives before the reader knows whether this change may
  // carry it.
  const ChangePacket c =
      parseChangePacket("{" + kFields + R"(,"changes":[{"new":["A",1,1.0],"op":"insert"}]})");
  ASSERT_EQ(c.changes.size(), 1u);
  EXPECT_EQ(c.changes[0].op, PacketChange::Op::Insert);
}

}  // namespace
}  // namespace imq::dataset
