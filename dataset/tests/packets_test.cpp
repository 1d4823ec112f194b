// Data packets and change packets: what the record set writes, what it reads back, and the
// codec on its own.

#include <gtest/gtest.h>

#include "dataset/clientdataset.h"
#include "dataset/packetcodec.h"
#include "dataset/tests/quotesets.h"
#include "base/codepage.h"

namespace imq::dataset {
namespace {

using testing::addMedia;
using testing::declareImportacao;
using testing::declareMedia;
using testing::kQuoteKey;

// Matches declareMedia in order, types and sizes. Tests rely on the positions: 0 is the ticker, 1
// the count and 2 the total, and rows written with this list must follow it. Only strings carry a
// size; the others give 0.
std::vector<PacketField> mediaFields() {
  return {{"CDNEGOPAPEL", PacketFieldType::String, 12}, {"NRREG", PacketFieldType::Integer, 0},
          {"VRTOTAL", PacketFieldType::Float, 0},       {"ANETLBOV", PacketFieldType::String, 4},
          {"MEETLBOV", PacketFieldType::String, 4},     {"DIETLBOV", PacketFieldType::String, 4},
          {"VRMEDIA", PacketFieldType::Float, 0}};
}

// Splits the 256 byte values over two fields that they fill exactly. LOW begins with a zero byte,
// so a text must be carried by its length and not up to a terminator. HIGH takes more than 128
// bytes as UTF-8 and must still fit, because sizes count code page 1252 bytes.
TEST(DataPacketTest, EveryByteOfTextSurvivesDataAndSetData) {
  TClientDataSet ds("bytes");
  ds.AddField("LOW", TFieldType::ftString, 128);
  ds.AddField("HIGH", TFieldType::ftString, 128);
  ds.CreateDataSet();
  std::string low, high;
  for (int c = 0; c < 128; ++c) low.push_back(static_cast<char>(c));
  for (int c = 128; c < 256; ++c) high.push_back(static_cast<char>(c));
  ds.Insert();
  ds.FieldByName("LOW").SetAsString(low);
  ds.FieldByName("HIGH").SetAsString(high);
  ds.Post();

  const OleVariant data = ds.Data();
  ASSERT_TRUE(data.isPacket());
  EXPECT_NO_THROW(utf8ToCp1252(data.packetJson(), true));  // the JSON is UTF-8 throughout

  TClientDataSet back("copy");
  // Declared in lower case while the packet says LOW: field names are matched without regard to
  // case.
  back.AddField("low", TFieldType::ftString, 128);
  back.AddField("HIGH", TFieldType::ftString, 128);
  back.SetData(data);
  ASSERT_EQ(back.RecordCount(), 1);
  EXPECT_EQ(back.FieldByName("LOW").AsString(), low);
  EXPECT_EQ(back.FieldByName("HIGH").AsString(), high);
  // Loaded rows are the base state, not changes, so the log is empty although the source set had
  // logged an insert.
  EXPECT_EQ(back.ChangeCount(), 0);
}

TEST(DataPacketTest, TextsThatNeedEscapesRoundTrip) {
  TClientDataSet ds("escapes");
  ds.AddField("T", TFieldType::ftString, 40);
  ds.CreateDataSet();
  // The quote and the backslash stand at different places, among them the ninth and the eighth
  // byte, on either side of an eight-byte boundary. Others mix them with control characters and
  // with bytes above 0x7F, which become two bytes in the packet.
  const std::string texts[] = {"a\"b",
                               "\\",
                               "12345678\"",
                               "1234567\\x",
                               "\t\n\x01\x1F ",
                               "plain text of 23 bytes.",
                               "\xB0\"\xB0\\\xB0",
                               "\x7F~ 0123456789 !#$%&'()*+,-./"};
  for (const std::string& t : texts) {
    ds.Insert();
    ds.FieldByName("T").SetAsString(t);
    ds.Post();
  }
  TClientDataSet back("copy");
  back.AddField("T", TFieldType::ftString, 40);
  back.SetData(ds.Data());
  size_t i = 0;
  for (back.First(); !back.Eof(); back.Next(), ++i)
    EXPECT_EQ(back.FieldByName("T").AsString(), texts[i]);
  // Without this count, a set that came back with no rows would pass, as the loop would compare
  // nothing.
  EXPECT_EQ(i, std::size(texts));
}

TEST(DataPacketTest, TheDegreeSignIsUtf8InThePacket) {
  TClientDataSet ds("cdsImportacao");
  declareImportacao(ds);
  ds.CreateDataSet();
  ds.Insert();
  ds.FieldByName("CDNEGOPAPEL").SetAsString("ABCD4");
  // The literal is split because a hex escape takes in every hex digit that follows, and the B of
  // Bim is one.
  ds.FieldByName("BIETLBOV")
      .SetAsString(
          "1\xB0"
          "Bim");
  ds.FieldByName("VRMEDPAPEL").SetAsFloat(110);
  ds.FieldByName("VRULTPAPEL").SetAsFloat(0.1);
  ds.Post();
  const std::string json = ds.Data().packetJson();
  EXPECT_NE(json.find("\"1\xC2\xB0"
                      "Bim\""),
            std::string::npos)
      << json;
  EXPECT_NE(json.find("110.0"), std::string::npos) << json;  // floats keep a fraction
  EXPECT_NE(json.find("0.1"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"name\":\"BIETLBOV\",\"type\":\"string\",\"size\":6}"), std::string::npos);
  EXPECT_NE(json.find("{\"name\":\"VRMEDPAPEL\",\"type\":\"float\"}"), std::string::npos);

  const DataPacket p = parseDataPacket(json);
  ASSERT_EQ(p.rows.size(), 1u);
  // Positions follow declareImportacao: 5 is BIETLBOV, 1 is NMEMIPAPEL and 8 is VRMEDPAPEL. The
  // parser leaves texts in UTF-8, so the degree sign is two bytes here, while the record set holds
  // it as one.
  EXPECT_EQ(std::get<std::string>(p.rows[0][5]),
            "1\xC2\xB0"
            "Bim");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(p.rows[0][1]));  // NMEMIPAPEL never set
  EXPECT_EQ(std::get<double>(p.rows[0][8]), 110.0);
}

TEST(DataPacketTest, DoublesRoundTripExactly) {
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  ds.CreateDataSet();
  // Chosen to strain the number text: 1.0 / 3 needs all its digits, and 1e-300, 1e300 and 4e21 are
  // far from the range usually written without an exponent. The comparison below is exact, so one
  // lost bit fails it.
  const double values[] = {1.0, 1.0 / 3, 1e-300, 1e300, 123456789.125, -2.5, 4e21};
  for (double v : values) addMedia(ds, "X", "01", "01", "2004", 1, v);
  TClientDataSet back("copy");
  declareMedia(back);
  back.SetData(ds.Data());
  size_t i = 0;
  for (back.First(); !back.Eof(); back.Next(), ++i)
    EXPECT_EQ(back.FieldByName("VRTOTAL").AsFloat(), values[i]);
  EXPECT_EQ(i, std::size(values));
}

TEST(DataPacketTest, SetDataOpensWithTheRowsAndAnEmptyLog) {
  DataPacketWriter w({{"VRMEDIA", PacketFieldType::Float, 0},  // another order and case
                      {"cdnegopapel", PacketFieldType::String, 12},
                      {"NRREG", PacketFieldType::Integer, 0},
                      {"VRTOTAL", PacketFieldType::Float, 0},
                      {"ANETLBOV", PacketFieldType::String, 4},
                      {"MEETLBOV", PacketFieldType::String, 4},
                      {"DIETLBOV", PacketFieldType::String, 4}});
  // Values go in the order of the writer's own field list, mean first, and SetData must bring each
  // to the field of that name.
  w.addRow({110.0, std::string("ABCD4"), 3, 330.0, std::string("2004"), std::string("01"),
            std::string("02")});
  w.addRow({PacketValue{}, std::string("A\xC3\x87\xC3\x83O"), 1, 1.0, std::string("2004"),
            std::string("01"), std::string("03")});
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  // The set was only declared; SetData opens it without a CreateDataSet.
  ds.SetData(OleVariant::packet(w.finish()));
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(ds.ChangeCount(), 0);
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"abcd4", "02", "01", "2004"}, {true}));
  EXPECT_EQ(ds.FieldByName("NRREG").AsInteger(), 3);
  EXPECT_EQ(ds.FieldByName("VRMEDIA").AsFloat(), 110.0);
  // The packet carried the ticker as UTF-8, and the set is searched with 1252 bytes, so this
  // passes only if the text was converted before it was indexed.
  ASSERT_TRUE(ds.Locate(kQuoteKey, {"a\xE7\xE3o", "03", "01", "2004"}, {true}));
  EXPECT_EQ(ds.FieldByName("CDNEGOPAPEL").AsString(), "A\xC7\xC3O");
  EXPECT_TRUE(ds.FieldByName("VRMEDIA").IsNull());

  // A second packet replaces the rows, the pending row and the log.
  addMedia(ds, "NEW", "01", "01", "2004", 1, 1);
  // Leaves a row in insertion. SetData must drop it, not post it, or the counts below would not be
  // 0.
  ds.Insert();
  DataPacketWriter empty(mediaFields());
  ds.SetData(OleVariant::packet(empty.finish()));
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_EQ(ds.ChangeCount(), 0);
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

// The field list of a packet without rows, so that only the list can be the reason for a refusal.
// message is a part of the expected error text, and name also names the test.
struct BadFieldList {
  const char* name;
  std::vector<PacketField> fields;
  const char* message;
};

void PrintTo(const BadFieldList& c, std::ostream* os) { *os << c.name; }

class SetDataRefusesTest : public ::testing::TestWithParam<BadFieldList> {};

TEST_P(SetDataRefusesTest, AndTheSetStaysAsItWas) {
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  ds.CreateDataSet();
  addMedia(ds, "KEEP", "01", "01", "2004", 1, 1);
  DataPacketWriter w(GetParam().fields);
  try {
    ds.SetData(OleVariant::packet(w.finish()));
    // FAIL notes the failure and returns from the test, so a packet wrongly accepted never reaches
    // the handler below.
    FAIL() << "accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
  // KEEP and its logged insert are both still there, so the list is checked before the old
  // contents are given up.
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.ChangeCount(), 1);
}

// Compares names exactly. A name not in the list would return it whole, and the packet would then
// be accepted.
std::vector<PacketField> without(const char* name) {
  auto f = mediaFields();
  std::erase_if(f, [&](const PacketField& p) { return p.name == name; });
  return f;
}
// A field turned into a string gets size 8, because the writer itself refuses a string field of
// size 0 and SetData would never be reached.
std::vector<PacketField> retyped(const char* name, PacketFieldType t) {
  auto f = mediaFields();
  for (auto& p : f)
    if (p.name == name) p = {name, t, t == PacketFieldType::String ? 8 : 0};
  return f;
}
std::vector<PacketField> plus(PacketField extra) {
  auto f = mediaFields();
  f.push_back(extra);
  return f;
}

// The last argument names each test after its case. GoogleTest needs such names to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Packets, SetDataRefusesTest,
    ::testing::Values(
        BadFieldList{"missing", without("VRTOTAL"),
                     "cdsMedia: data packet: field VRTOTAL is missing"},
        BadFieldList{"mistyped", retyped("NRREG", PacketFieldType::Float),
                     "cdsMedia: data packet: field NRREG is float, the record set holds integer"},
        BadFieldList{"textForNumber", retyped("VRMEDIA", PacketFieldType::String),
                     "field VRMEDIA is string, the record set holds float"},
        BadFieldList{"extra", plus({"EXTRA", PacketFieldType::Integer, 0}),
                     "field EXTRA is not a field of the record set"}),
    [](const auto& info) { return info.param.name; });

TEST(DataPacketTest, SetDataRefusesTextLongerThanTheSetsField) {
  auto fields = mediaFields();
  // Lets the writer accept the 15-byte ticker below, so the refusal comes from the set, whose own
  // field holds 12 bytes. Rows are counted from 1 in the message.
  fields[0].size = 20;
  DataPacketWriter w(fields);
  w.addRow({std::string("ABCDEFGHIJKLMNO"), 1, 1.0, std::string("2004"), std::string("01"),
            std::string("02"), 1.0});
  TClientDataSet ds("cdsMedia");
  declareMedia(ds);
  try {
    ds.SetData(OleVariant::packet(w.finish()));
    FAIL() << "accepted";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "cdsMedia: row 1: field CDNEGOPAPEL: text longer than 12 bytes");
  }
  // A refused packet does not open a set that was closed.
  EXPECT_FALSE(ds.Active());
  EXPECT_THROW(ds.SetData(OleVariant("not a packet")), EDatabaseError);
}

TEST(ChangePacketTest, WriteAndParseRoundTrip) {
  ChangePacket p;
  p.fields = mediaFields();
  // The literal is split after the escape because B and C are hex digits and would be read as part
  // of it.
  const PacketRow a{std::string("\xC3\x81"
                                "BC"),
                    1,
                    100.0,
                    std::string("2004"),
                    std::string("01"),
                    std::string("02"),
                    PacketValue{}};
  // The same row with the count raised to 2 and the total to 210.5, so the change has two states
  // that differ.
  PacketRow b = a;
  b[1] = 2;
  b[2] = 210.5;
  // Each operation fills only the sides it has: an insert the new values, a delete the old ones, a
  // modify both. The side left out must come back empty, which the loop at the end checks.
  p.changes.push_back({PacketChange::Op::Insert, {}, a});
  p.changes.push_back({PacketChange::Op::Modify, a, b});
  p.changes.push_back({PacketChange::Op::Delete, b, {}});
  const std::string json = writeChangePacket(p);
  EXPECT_NE(json.find("{\"op\":\"insert\",\"new\":[\"\xC3\x81"
                      "BC\",1,100.0,"),
            std::string::npos)
      << json;
  const ChangePacket back = parseChangePacket(json);
  EXPECT_EQ(back.fields, p.fields);
  ASSERT_EQ(back.changes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back.changes[i].op, p.changes[i].op);
    EXPECT_EQ(back.changes[i].oldValues, p.changes[i].oldValues);
    EXPECT_EQ(back.changes[i].newValues, p.changes[i].newValues);
  }
}

// Texts as UTF-8 in a packet, the 1252 bytes a record set holds for them, and whether they fit
// a 4-byte field: sizes count 1252 bytes, whichever UTF-8 sequences carry them.
struct PacketText {
  const char* utf8;
  std::string cp1252;  // empty: does not fit
};

class PacketTextTest : public ::testing::TestWithParam<PacketText> {};

TEST_P(PacketTextTest, ReadsAsItsBytesAndFitsByThem) {
  const PacketText& t = GetParam();
  // The JSON is put together by hand because some of the texts are malformed or use an escape, and
  // the packet must carry them exactly as given.
  const std::string json = std::string(R"({"fields":[{"name":"T","type":"string","size":4}],)") +
                           R"("rows":[[")" + t.utf8 + R"("]]})";
  const std::string change = std::string(R"({"fields":[{"name":"T","type":"string","size":4}],)") +
                             R"("changes":[{"op":"insert","new":[")" + t.utf8 + R"("]}]})";
  TClientDataSet ds("t");
  ds.AddField("T", TFieldType::ftString, 4);
  // Both readers, of data packets and of change packets, must refuse the same texts.
  if (t.cp1252.empty()) {
    EXPECT_THROW(ds.SetData(OleVariant::packet(json)), EDatabaseError);
    EXPECT_THROW(parseChangePacket(change), EDatabaseError);
    return;
  }
  ds.SetData(OleVariant::packet(json));
  EXPECT_EQ(ds.FieldByName("T").AsString(), t.cp1252);
  const ChangePacket p = parseChangePacket(change);
  ASSERT_EQ(p.changes.size(), 1u);
  EXPECT_EQ(std::get<std::string>(p.changes[0].newValues[0]), cp1252ToUtf8(t.cp1252));
}

// The fourth text is 8 bytes of UTF-8 but 4 of code page 1252, so it fits; one more letter makes
// 5. The euro text takes 7 bytes and also comes to 4. U+0081, U+008D, U+008F and U+009D keep their
// own byte values, while U+0080 has none because byte 0x80 is the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, PacketTextTest,
    ::testing::Values(PacketText{"ABCD", "ABCD"},
                      PacketText{"1\\u00b0Bi",
                                 "1\xB0"
                                 "Bi"},
                      PacketText{"1\xC2\xB0"
                                 "Bi",
                                 "1\xB0"
                                 "Bi"},  // as the writers send it
                      PacketText{"\xC3\x81\xC3\xBF\xC2\xA0\xC3\x80", "\xC1\xFF\xA0\xC0"},
                      PacketText{"\xC3\x81\xC3\xBF\xC2\xA0\xC3\x80"
                                 "A",
                                 ""},  // 5 bytes
                      PacketText{"\xE2\x82\xAC\xC3\xA9"
                                 "ab",
                                 "\x80\xE9"
                                 "ab"},  // the euro sign
                      PacketText{"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x9D", "\x81\x8D\x8F\x9D"},
                      PacketText{"\xC2\x80", ""},  // U+0080 has no byte in 1252
                      PacketText{"\xC3\x28", ""},  // not UTF-8
                      PacketText{"a\xC3", ""}));   // cut in the middle of a character

TEST(ChangePacketTest, WritersRefuseValuesThatDoNotFit) {
  DataPacketWriter w(mediaFields());
  // The rows refused here are, in turn, two values for seven fields, a ticker of 13 bytes where 12
  // fit, a number in a text field and a character that code page 1252 lacks.
  EXPECT_THROW(w.addRow({std::string("A"), 1}), EDatabaseError);  // short row
  EXPECT_THROW(w.addRow({std::string("ABCDEFGHIJKLM"), 1, 1.0, PacketValue{}, PacketValue{},
                         PacketValue{}, PacketValue{}}),
               EDatabaseError);
  EXPECT_THROW(w.addRow({1, 1, 1.0, PacketValue{}, PacketValue{}, PacketValue{}, PacketValue{}}),
               EDatabaseError);
  EXPECT_THROW(w.addRow({std::string("\xE2\x82\xAC\xE2\x9C\x93"), 1, 1.0, PacketValue{},
                         PacketValue{}, PacketValue{}, PacketValue{}}),
               EDatabaseError);  // U+2713 has no byte in 1252
  w.addRow({std::string("\xE2\x82\xAC"
                        "ABCDEFGHIJK"),
            1, 1.0, PacketValue{}, PacketValue{}, PacketValue{},
            PacketValue{}});  // the euro sign is one byte: 12 in all
  const DataPacket back = parseDataPacket(w.finish());
  // One row, although four others were offered before it: a refused row leaves nothing behind in
  // the writer.
  EXPECT_EQ(back.rows.size(), 1u);
  ChangePacket p;
  p.fields = mediaFields();
  // A delete without old values could not say which row it means, so writing it is refused.
  p.changes.push_back({PacketChange::Op::Delete, {}, {}});
  EXPECT_THROW(writeChangePacket(p), EDatabaseError);
  // A string field needs a size above 0, and a packet needs at least one field.
  EXPECT_THROW(DataPacketWriter({{"A", PacketFieldType::String, 0}}), EDatabaseError);
  EXPECT_THROW(DataPacketWriter({}), EDatabaseError);
}

}  // namespace
}  // namespace imq::dataset
