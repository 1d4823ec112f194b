// The server's reader of change packets hands out what parseChangePacket reads, value for
// value, and one reader takes packet after packet. (Its refusals: codec_validation_test.)

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "dataset/flatchangepacket.h"
#include "dataset/packetcodec.h"

namespace imq::dataset {
namespace {

const std::string kFields =
    R"("fields":[{"name":"CDNEGOPAPEL","type":"string","size":12},)"
    R"({"name":"NRREG","type":"integer"},{"name":"VRTOTAL","type":"float"}])";

PacketRow rowOf(std::span<const PacketCell> cells) {
  PacketRow row;
  for (const PacketCell& cell : cells) {
    if (const auto* text = std::get_if<std::string_view>(&cell))
      row.emplace_back(std::string(*text));
    else if (const auto* i = std::get_if<int32_t>(&cell))
      row.emplace_back(*i);
    else if (const auto* d = std::get_if<double>(&cell))
      row.emplace_back(*d);
    else
      row.emplace_back();
  }
  return row;
}

void expectSameAsParse(const FlatChangePacket& flat, const std::string& json) {
  const ChangePacket parsed = parseChangePacket(json);
  EXPECT_EQ(flat.fields(), parsed.fields);
  ASSERT_EQ(flat.size(), parsed.changes.size());
  for (std::size_t i = 0; i < flat.size(); ++i) {
    EXPECT_EQ(flat.op(i), parsed.changes[i].op) << "change " << i;
    EXPECT_EQ(rowOf(flat.oldValues(i)), parsed.changes[i].oldValues) << "change " << i;
    EXPECT_EQ(rowOf(flat.newValues(i)), parsed.changes[i].newValues) << "change " << i;
  }
}

TEST(FlatChangePacketTest, HandsOutWhatTheParseReads) {
  const std::string packets[] = {
      "{" + kFields +
          R"(,"changes":[{"op":"insert","new":["ABCD4",1,100.0]},)"
          R"({"op":"modify","old":["ABCD4",1,100.0],"new":["abcd4",2,210.5]},)"
          R"({"op":"delete","old":["ABCD4",2,210.5]}]})",
      // Members in any order, the changes before the fields, nulls, an integer as a float,
      // escapes and the two-byte forms of code page 1252's letters.
      R"({"changes":[{"new":[null,null,null],"op":"insert"},)"
      R"({"new":["1\u00b0Bim \"x\"",-2147483648,2],"op":"insert"},)"
      R"({"old":["\u00c7\u00c3O",0,1e-300],"op":"delete"}],)" +
          kFields + "}",
      "{" + kFields + R"(,"changes":[]})",
  };
  FlatChangePacket flat;
  for (const std::string& json : packets) {
    SCOPED_TRACE(json);
    flat.read(json);
    expectSameAsParse(flat, json);
  }
}

TEST(FlatChangePacketTest, AReadReplacesThePacketHeld) {
  FlatChangePacket flat;
  flat.read("{" + kFields +
            R"(,"changes":[{"op":"insert","new":["A",1,1.0]},{"op":"insert","new":["B",2,2.0]}]})");
  ASSERT_EQ(flat.size(), 2u);
  const std::string second = "{" + kFields + R"(,"changes":[{"op":"delete","old":["C",3,3.0]}]})";
  flat.read(second);
  expectSameAsParse(flat, second);
  EXPECT_TRUE(flat.newValues(0).empty());
}

TEST(FlatChangePacketTest, ReadsTextInPlaceOrFromACopy) {
  // With room for the parser's padding after its end the text is read in place; without it,
  // from a copy: the values are the same either way.
  const std::string tight =
      "{" + kFields + R"(,"changes":[{"op":"insert","new":["PETR4",7,1.5]}]})";
  std::string roomy;
  roomy.reserve(tight.size() + 256);
  roomy = tight;
  FlatChangePacket a, b;
  a.read(std::string(tight));  // a copy of exactly its size
  b.read(roomy);
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(rowOf(a.newValues(0)), rowOf(b.newValues(0)));
  EXPECT_EQ(std::get<std::string_view>(b.newValues(0)[0]), "PETR4");
}

}  // namespace
}  // namespace imq::dataset
